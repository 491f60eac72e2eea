// Path rules in both styles and both code pages: no crash, split and join agree, normalising
// twice changes nothing, resolving an absolute result again only adds a trailing separator.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/path_rules.h"

namespace {

// A text whose last byte is a lone lead byte: a separator appended to it would be taken as
// its trail byte, so the properties of well-formed text do not hold for it.
bool EndsInLoneLead(const std::string& s, const mrv::CodePage& cp) {
  if (s.empty()) return false;
  size_t last = s.size() - 1;
  return cp.IsLeadByte(static_cast<unsigned char>(s[last])) && cp.IsCharStart(s, last);
}

void Check(const std::string& base, const std::string& path, mrv::PathStyle style,
           const mrv::CodePage& cp) {
  using namespace mrv;
  char sep = PathSeparator(style);

  auto parts = SplitPath(path, style, cp);
  size_t seps = 0, first = std::string::npos;
  for (size_t i = 0; i < path.size(); i += cp.CharLength(path, i)) {
    if (path[i] == sep) {
      ++seps;
      if (first == std::string::npos) first = i;
    }
  }
  if (parts.size() != seps) std::abort();
  std::string joined;
  for (const auto& p : parts) joined += sep + p;
  if (seps > 0 && joined != path.substr(first)) std::abort();

  std::string drive = DrivePart(path, style, cp);
  if (path.compare(0, drive.size(), drive) != 0) std::abort();
  std::string folder = FolderPart(path, style, cp);
  if (path.compare(0, folder.size(), folder) != 0) std::abort();

  std::string norm = NormalizePath(path, style, cp);
  if (norm.compare(0, drive.size() + 1, drive + sep) != 0) std::abort();
  bool well_formed = !EndsInLoneLead(path, cp) && !EndsInLoneLead(drive, cp);
  if (well_formed && DrivePart(norm, style, cp) == drive && NormalizePath(norm, style, cp) != norm)
    std::abort();

  std::string resolved = ResolvePath(base, path, style, cp);
  std::string home = HomeFolderFor(base, path, style, cp);
  if (home != resolved) std::abort();
  if (style == PathStyle::Posix && !base.empty() && base[0] == '/' && resolved[0] != '/')
    std::abort();
  if (well_formed && !EndsInLoneLead(base, cp) &&
      DrivePart(resolved, style, cp) == DrivePart(NormalizePath(resolved, style, cp), style, cp)) {
    bool absolute =
        style == PathStyle::Posix ? resolved[0] == '/' : !DrivePart(resolved, style, cp).empty();
    if (absolute && NormalizePath(resolved, style, cp) == resolved &&
        ResolvePath(base, resolved, style, cp) != AddTrailingBackslash(resolved, style, cp))
      std::abort();
  }

  std::string trailed = AddTrailingBackslash(path, style, cp);
  if (!path.empty() && !EndsInLoneLead(path, cp) && !cp.EndsWithChar(trailed, sep)) std::abort();
  if (StripLeadingBackslash(AddLeadingBackslash(path, style, cp), style, cp) !=
      (path.empty() || path[0] != sep ? path : path.substr(1)))
    std::abort();
  ProgramPathWithExtension(path, ".ini", style, cp);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const mrv::CodePage sjis = mrv::CodePage::FromName("CP932");
  static const mrv::CodePage utf8 = mrv::CodePage::FromName("UTF-8");
  std::string in(reinterpret_cast<const char*>(data), size);
  // The base folder, a NUL, the path; without a NUL the base is a fixed program folder.
  size_t nul = in.find('\0');
  std::string base = nul == std::string::npos ? std::string() : in.substr(0, nul);
  std::string path = nul == std::string::npos ? in : in.substr(nul + 1);
  Check(base.empty() ? "C:\\Tools\\Wb" : base, path, mrv::PathStyle::Windows, sjis);
  Check(base.empty() ? "C:\\Tools\\Wb" : base, path, mrv::PathStyle::Windows, utf8);
  Check(base.empty() ? "/opt/wb" : base, path, mrv::PathStyle::Posix, utf8);
  Check(base.empty() ? "/opt/wb" : base, path, mrv::PathStyle::Posix, sjis);
  return 0;
}
