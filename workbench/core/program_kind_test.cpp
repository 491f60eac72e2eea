/*
 * Checks the classification of program images against ELF files built in memory. MakeElf turns an
 * ElfShape into bytes through Writer, which hides word size and byte order, and the tests hand the
 * result to ClassifyProgramBytes. Other tests feed in scripts, cut or damaged images, files on
 * disk and bare library names. The test of files on disk needs the built programs in their places.
 */
#include "core/program_kind.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace mrv {
namespace {

// A small ELF image: one loaded segment over the whole file, and a dynamic segment naming
// the given libraries (none: a static program, without a dynamic segment).
struct ElfShape {
  // The test tables fill these fields by position, so a new field belongs at the end or every row
  // changes its meaning.
  bool wide = true;
  bool big = false;
  std::vector<std::string> needed;
  bool dynamic = true;
  int64_t strtab_shift = 0;  // moves DT_STRTAB off its table
};

class Writer {
 public:
  Writer(bool wide, bool big) : wide_(wide), big_(big) {}
  // Writes the low n bytes of v. For n = 2 and v = 0x0102, big-endian order shifts by 8 and then
  // 0, giving 01 02; little-endian order gives 02 01.
  void Put(uint64_t v, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      const size_t shift = 8 * (big_ ? n - 1 - i : i);
      bytes += static_cast<char>((v >> shift) & 0xFF);
    }
  }
  // An address, offset or size field: 8 bytes in a 64-bit image, 4 in a 32-bit one.
  void Word(uint64_t v) { Put(v, wide_ ? 8 : 4); }
  std::string bytes;

 private:
  bool wide_, big_;
};

std::string MakeElf(const ElfShape& shape) {
  const bool w = shape.wide;
  const size_t ehsize = w ? 64 : 52, phentsize = w ? 56 : 32, dynsize = w ? 16 : 8;
  const size_t phnum = shape.dynamic ? 2 : 1;
  // Offset 0 of the string table is the empty string, so names start at 1: libc.so.6 takes 1 to 10
  // with its NUL, and the next name starts at 11.
  std::string strtab(1, '\0');
  std::vector<size_t> offsets;
  for (const std::string& n : shape.needed) {
    offsets.push_back(strtab.size());
    strtab += n + '\0';
  }
  const size_t dyn_off = ehsize + phnum * phentsize;
  // The 3 extra entries are the string table's address, its size and the terminator. Two libraries
  // in a 64-bit image make 5 entries of 16 bytes, 80 in all.
  const size_t dyn_len = (offsets.size() + 3) * dynsize;
  const size_t str_off = dyn_off + dyn_len;
  const size_t total = str_off + strtab.size();
  const uint64_t base = 0x10000;

  Writer out(w, shape.big);
  // The literal is split because a hex escape takes every hex digit that follows, and the E would
  // be read as part of it.
  out.bytes = std::string(
      "\x7f"
      "ELF",
      4);
  out.bytes += static_cast<char>(w ? 2 : 1);
  out.bytes += static_cast<char>(shape.big ? 2 : 1);
  out.bytes += '\1';
  out.bytes.resize(16, '\0');
  out.Put(2, 2);     // e_type: executable
  out.Put(62, 2);    // e_machine
  out.Put(1, 4);     // e_version
  out.Word(base);    // e_entry
  out.Word(ehsize);  // e_phoff
  out.Word(0);       // e_shoff
  out.Put(0, 4);     // e_flags
  out.Put(ehsize, 2);
  out.Put(phentsize, 2);
  out.Put(phnum, 2);
  out.Put(0, 2);
  out.Put(0, 2);
  out.Put(0, 2);
  auto segment = [&](uint32_t type, uint64_t off, uint64_t len) {
    out.Put(type, 4);
    // The flags follow the type in a 64-bit program header but come near the end of a 32-bit one,
    // hence the second test below.
    if (w) out.Put(5, 4);  // p_flags
    out.Word(off);
    out.Word(base + off);
    out.Word(base + off);
    out.Word(len);
    out.Word(len);
    if (!w) out.Put(5, 4);
    out.Word(8);
  };
  segment(1, 0, total);
  if (shape.dynamic) segment(2, dyn_off, dyn_len);
  for (size_t o : offsets) {
    out.Word(1);
    out.Word(o);
  }
  out.Word(5);
  // The entry holds a virtual address, not a file offset, so a reader has to map it back through
  // the loaded segment. A shift of 1 << 20 puts it past that segment's end.
  out.Word(static_cast<uint64_t>(static_cast<int64_t>(base + str_off) + shape.strtab_shift));
  out.Word(10);
  out.Word(strtab.size());
  out.Word(0);
  out.Word(0);
  // The dynamic entries were written in either case; a static image drops them here and ends right
  // after its program headers.
  if (!shape.dynamic) out.bytes.resize(dyn_off);
  out.bytes += shape.dynamic ? strtab : std::string();
  return out.bytes;
}

TEST(ProgramKind, ImagesOfEachClassAndByteOrder) {
  struct Case {
    const char* what;
    ElfShape shape;
    ProgramKind kind;
  };
  const Case cases[] = {
      {"64-bit console", {true, false, {"libc.so.6", "libm.so.6"}}, ProgramKind::Console},
      {"64-bit X11", {true, false, {"libc.so.6", "libX11.so.6"}}, ProgramKind::Graphical},
      {"32-bit big-endian Qt", {false, true, {"libQt5Gui.so.5"}}, ProgramKind::Graphical},
      {"32-bit big-endian console", {false, true, {"libstdc++.so.6"}}, ProgramKind::Console},
      {"64-bit big-endian GTK", {true, true, {"libgtk-3.so.0"}}, ProgramKind::Graphical},
      {"32-bit little-endian SDL", {false, false, {"libSDL2-2.0.so.0"}}, ProgramKind::Graphical},
      {"no needed libraries", {true, false, {}}, ProgramKind::Console},
      {"static", {true, false, {}, false}, ProgramKind::Console},
      {"string table outside every segment",
       {true, false, {"libX11.so.6"}, true, 1 << 20},
       ProgramKind::Unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ClassifyProgramBytes(MakeElf(c.shape)), c.kind);
  }
}

TEST(ProgramKind, ScriptsAndBrokenImages) {
  EXPECT_EQ(ClassifyProgramBytes("#!/bin/sh\necho hi\n"), ProgramKind::Console);
  EXPECT_EQ(ClassifyProgramBytes(""), ProgramKind::Unknown);
  // The conversion to string_view stops at the NUL, so three bytes are passed.
  EXPECT_EQ(ClassifyProgramBytes("MZ\x90\0"), ProgramKind::Unknown);
  const std::string gui = MakeElf({true, false, {"libxcb.so.1"}});
  // Cut anywhere, an image reads as unknown or as what its whole says, never past its end.
  for (size_t n = 0; n < gui.size(); ++n) {
    // Console would be the wrong answer for a cut image: it would mean that a lost library name
    // was taken for a library not needed.
    const ProgramKind k = ClassifyProgramBytes(gui.substr(0, n));
    EXPECT_NE(k, ProgramKind::Console) << n;
  }
  std::string huge = gui;
  // In a 64-bit header this count lies at offset 56. The two bytes, low one first, make 0x7FFF, or
  // 32767 headers.
  huge[56] = '\xff';  // e_phnum: far more headers than the file holds
  huge[57] = '\x7f';
  EXPECT_EQ(ClassifyProgramBytes(huge), ProgramKind::Unknown);
}

TEST(ProgramKind, RealProgramsOnDisk) {
  test::TempDir dir;
  test::WriteFile(dir.path() / "tool.sh", "#!/bin/sh\n");
  EXPECT_EQ(ClassifyProgramFile(dir / "tool.sh"), ProgramKind::Console);
  EXPECT_EQ(ClassifyProgramFile(test::RecorderPath()), ProgramKind::Console);
  EXPECT_EQ(ClassifyProgramFile(test::RecorderPath().parent_path() / "mrv_gui_recorder"),
            ProgramKind::Graphical);
  EXPECT_EQ(ClassifyProgramFile(test::StageDir() / "Morvane"), ProgramKind::Graphical);
  EXPECT_EQ(ClassifyProgramFile(test::StageDir() / "runhost"), ProgramKind::Console);
  EXPECT_EQ(ClassifyProgramFile(dir / "missing"), ProgramKind::Unknown);
  // A directory can be named but has no image to read, so it is expected to be Unknown like a
  // missing file.
  EXPECT_EQ(ClassifyProgramFile(dir.path().string()), ProgramKind::Unknown);
}

TEST(ProgramKind, GuiLibraryNames) {
  for (const char* gui : {"libX11.so.6", "libX11-xcb.so.1", "libxcb.so.1", "libxcb-xkb.so.1",
                          "libwayland-client.so.0", "libgtk-3.so.0", "libgtk-x11-2.0.so.0",
                          "libQt6Gui.so.6", "libQt5Gui.so.5", "libSDL2-2.0.so.0"})
    EXPECT_TRUE(IsGuiLibrary(gui)) << gui;
  // Near misses: names that share a beginning with a GUI library, such as libgtkmm or
  // libwayland-server, must not match.
  for (const char* plain : {"libc.so.6", "libQt6Core.so.6", "libQt6Network.so.6", "libxml2.so.2",
                            "libXYZ.so", "libgtkmm-3.0.so.1", "libwayland-server.so.0"})
    EXPECT_FALSE(IsGuiLibrary(plain)) << plain;
}

}  // namespace
}  // namespace mrv
