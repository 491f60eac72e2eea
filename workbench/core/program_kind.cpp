/*
 * Tells graphical programs from console ones by the shared libraries an ELF executable asks for.
 * ClassifyProgramImage goes from the header to the segment table, then to the dynamic segment and
 * the library names it lists, and tests those with IsGuiLibrary. Bytes come through an ImageReader
 * callback, so a file and a memory buffer share the same logic; a reader returns fewer bytes than
 * asked for when the data ends. An ELF image that cannot be read whole at some step gives Unknown,
 * not a guess.
 */
#include "core/program_kind.h"

#include <fstream>
#include <optional>
#include <vector>

namespace mrv {

namespace {

constexpr uint32_t kPtLoad = 1;
constexpr uint32_t kPtDynamic = 2;
constexpr int64_t kDtNull = 0;
constexpr int64_t kDtNeeded = 1;
constexpr int64_t kDtStrtab = 5;
constexpr int64_t kDtStrsz = 10;
// Far above what any real executable holds; a header claiming more is not trusted.
constexpr uint64_t kMaxTableBytes = 1 << 20;
// Upper limit for one library name including its terminating zero byte; Needed gives up on a
// longer one.
constexpr size_t kMaxSonameBytes = 256;

// The fields of one image, read in its own class and byte order.
class Image {
 public:
  // The reader is kept by reference and must outlive this object.
  explicit Image(const ImageReader& read) : read_(read) {}

  // Must succeed before the other methods are called: it sets the class and byte order that Get
  // and the field offsets depend on.
  bool ReadHeader() {
    const std::string h = read_(0, 64);
    // Sixteen bytes are the identification block, so h[4] and h[5] exist below. The literal is in
    // two parts because "E" would otherwise be read as another digit of the hex escape.
    if (h.size() < 16 || h.compare(0, 4,
                                   "\x7f"
                                   "ELF") != 0)
      return false;
    wide_ = h[4] == 2;
    big_ = h[5] == 2;
    if ((h[4] != 1 && h[4] != 2) || (h[5] != 1 && h[5] != 2)) return false;
    if (h.size() < (wide_ ? 64u : 52u)) return false;
    phoff_ = wide_ ? Get(h, 32, 8) : Get(h, 28, 4);
    phentsize_ = Get(h, wide_ ? 54 : 42, 2);
    phnum_ = Get(h, wide_ ? 56 : 44, 2);
    // Entries may be larger than the standard size but not smaller, so the field reads in Segments
    // stay inside their entry.
    return phentsize_ >= (wide_ ? 56u : 32u);
  }

  struct Segment {
    uint32_t type;
    uint64_t offset, vaddr, filesz;
  };

  std::optional<std::vector<Segment>> Segments() {
    // 0xFFFF is the ELF marker for a segment count stored elsewhere, which is not followed here.
    // Both factors are 16-bit values, so the product cannot overflow.
    if (phnum_ == 0xFFFF || phnum_ * phentsize_ > kMaxTableBytes) return std::nullopt;
    const std::string t = read_(phoff_, static_cast<size_t>(phnum_ * phentsize_));
    if (t.size() < phnum_ * phentsize_) return std::nullopt;
    std::vector<Segment> out;
    for (uint64_t i = 0; i < phnum_; ++i) {
      const size_t p = static_cast<size_t>(i * phentsize_);
      Segment s{};
      s.type = static_cast<uint32_t>(Get(t, p, 4));
      // The offsets differ by more than field width: the 64-bit layout has the flags right after
      // the type, the 32-bit one has them after the sizes.
      s.offset = wide_ ? Get(t, p + 8, 8) : Get(t, p + 4, 4);
      s.vaddr = wide_ ? Get(t, p + 16, 8) : Get(t, p + 8, 4);
      s.filesz = wide_ ? Get(t, p + 32, 8) : Get(t, p + 16, 4);
      out.push_back(s);
    }
    return out;
  }

  // The needed names of the dynamic segment; nullopt when it cannot be read whole.
  std::optional<std::vector<std::string>> Needed(const Segment& dynamic,
                                                 const std::vector<Segment>& segments) {
    // Checked before the read, so a huge claimed size never reaches the reader as a request.
    if (dynamic.filesz > kMaxTableBytes) return std::nullopt;
    const std::string d = read_(dynamic.offset, static_cast<size_t>(dynamic.filesz));
    if (d.size() < dynamic.filesz) return std::nullopt;
    const size_t entry = wide_ ? 16 : 8;
    std::vector<uint64_t> needed;
    std::optional<uint64_t> strtab;
    std::optional<uint64_t> strsz;
    for (size_t p = 0; p + entry <= d.size(); p += entry) {
      const uint64_t raw_tag = wide_ ? Get(d, p, 8) : Get(d, p, 4);
      // Tags are signed, so a 32-bit tag is widened through int32_t: 0xFFFFFFFF becomes -1, as it
      // would be in a 64-bit image.
      const int64_t tag = wide_ ? static_cast<int64_t>(raw_tag)
                                : static_cast<int64_t>(static_cast<int32_t>(raw_tag));
      const uint64_t value = wide_ ? Get(d, p + 8, 8) : Get(d, p + 4, 4);
      if (tag == kDtNull) break;
      // The value is an offset into the string table, whose entry may come later in the segment,
      // so names are resolved after the loop.
      if (tag == kDtNeeded) needed.push_back(value);
      if (tag == kDtStrtab) strtab = value;
      if (tag == kDtStrsz) strsz = value;
    }
    std::vector<std::string> names;
    if (needed.empty()) return names;
    if (!strtab) return std::nullopt;
    // The string table is named by its address: the loaded segment holding it gives its place
    // in the file.
    std::optional<uint64_t> table_offset;
    for (const Segment& s : segments) {
      // The first comparison keeps the unsigned subtraction from wrapping. With vaddr 0x401000,
      // file offset 0x1000 and a table at 0x401200, the table lies at 0x1200 in the file.
      if (s.type == kPtLoad && *strtab >= s.vaddr && *strtab - s.vaddr < s.filesz) {
        table_offset = s.offset + (*strtab - s.vaddr);
        break;
      }
    }
    if (!table_offset) return std::nullopt;
    for (uint64_t name_offset : needed) {
      if (strsz && name_offset >= *strsz) return std::nullopt;
      if (name_offset > UINT64_MAX - *table_offset) return std::nullopt;
      // Near the end of the data fewer bytes may come back, which is fine as long as the
      // terminating zero is among them.
      const std::string bytes = read_(*table_offset + name_offset, kMaxSonameBytes);
      const size_t end = bytes.find('\0');
      if (end == std::string::npos) return std::nullopt;
      names.push_back(bytes.substr(0, end));
    }
    return names;
  }

 private:
  // Reads n bytes from at, most significant first; the caller makes sure they exist. Little-endian
  // 34 12 is taken from the back, 0x12 and then 0x34, giving 0x1234. The unsigned cast stops bytes
  // from 0x80 up being sign-extended.
  uint64_t Get(const std::string& s, size_t at, size_t n) const {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) {
      const auto byte = static_cast<unsigned char>(s[at + (big_ ? i : n - 1 - i)]);
      v = (v << 8) | byte;
    }
    return v;
  }

  const ImageReader& read_;
  bool wide_ = false;
  bool big_ = false;
  uint64_t phoff_ = 0;
  uint64_t phentsize_ = 0;
  uint64_t phnum_ = 0;
};

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

bool IsGuiLibrary(std::string_view soname) {
  // The "." or "-" closing most prefixes ends the library name, so "libX11." matches libX11.so.6
  // but not a longer name that merely starts alike. "libSDL" is left open and takes in names such
  // as libSDL2.
  for (std::string_view prefix : {"libX11.", "libX11-", "libxcb.", "libxcb-", "libwayland-client.",
                                  "libgtk-", "libgtk.", "libSDL"}) {
    if (StartsWith(soname, prefix)) return true;
  }
  // libQt5Gui.so.5, libQt6Gui.so.6, libQt6Widgets needs Gui itself and names it as well.
  if (StartsWith(soname, "libQt")) {
    // Without a full stop, find returns npos and substr takes the whole name.
    const size_t dot = soname.find('.');
    const std::string_view stem = soname.substr(0, dot);
    return stem.size() >= 3 && stem.substr(stem.size() - 3) == "Gui";
  }
  return false;
}

ProgramKind ClassifyProgramImage(const ImageReader& read) {
  const std::string start = read(0, 2);
  if (start == "#!") return ProgramKind::Console;
  Image image(read);
  if (!image.ReadHeader()) return ProgramKind::Unknown;
  std::optional<std::vector<Image::Segment>> segments = image.Segments();
  if (!segments) return ProgramKind::Unknown;
  const Image::Segment* dynamic = nullptr;
  for (const Image::Segment& s : *segments) {
    if (s.type == kPtDynamic) {
      // Points into the segments vector, which must stay unchanged until Needed has run.
      dynamic = &s;
      break;
    }
  }
  if (!dynamic) return ProgramKind::Console;  // linked statically
  std::optional<std::vector<std::string>> needed = image.Needed(*dynamic, *segments);
  if (!needed) return ProgramKind::Unknown;
  for (const std::string& name : *needed) {
    if (IsGuiLibrary(name)) return ProgramKind::Graphical;
  }
  return ProgramKind::Console;
}

ProgramKind ClassifyProgramFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return ProgramKind::Unknown;
  return ClassifyProgramImage([&in](uint64_t offset, size_t size) {
    std::string buf(size, '\0');
    // An earlier read past the end, such as the 64-byte header request on a short file, leaves
    // failure bits set that would make the next read fail too.
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    if (!in) return std::string();
    in.read(buf.data(), static_cast<std::streamsize>(size));
    // Cutting to the count actually read is how callers notice a short read.
    buf.resize(static_cast<size_t>(in.gcount()));
    return buf;
  });
}

ProgramKind ClassifyProgramBytes(std::string_view bytes) {
  return ClassifyProgramImage([bytes](uint64_t offset, size_t size) {
    // Tested before substr, which throws when the offset lies beyond the end.
    if (offset >= bytes.size()) return std::string();
    return std::string(bytes.substr(static_cast<size_t>(offset), size));
  });
}

}  // namespace mrv
