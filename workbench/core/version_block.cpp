/*
 * Packs the build's version strings into one flat run of NUL-ended keys and values, and finds a
 * value by walking those pairs from the start. Writer and reader share nothing but this layout, so
 * a change to one needs the same change in the other.
 */
#include "core/version_block.h"

#include "core/text_case.h"
#include "morvane_version.h"

namespace mrv {

namespace {

constexpr std::string_view kStringBlock = "\\StringFileInfo\\041103A4\\";

struct VersionString {
  const char* name;
  const char* value;
};

// Translation 0x0411 (Japanese) / 0x03A4 (code page 932).
constexpr VersionString kStrings[] = {
    {"CompanyName", MORVANE_COMPANY_NAME},           {"FileDescription", MORVANE_FILE_DESCRIPTION},
    {"FileVersion", MORVANE_FILE_VERSION},           {"InternalName", MORVANE_INTERNAL_NAME},
    {"LegalCopyright", MORVANE_LEGAL_COPYRIGHT},     {"LegalTrademarks", MORVANE_LEGAL_TRADEMARKS},
    {"OriginalFilename", MORVANE_ORIGINAL_FILENAME}, {"ProductName", MORVANE_PRODUCT_NAME},
    {"ProductVersion", MORVANE_PRODUCT_VERSION},     {"Comments", MORVANE_RELEASE_DATE},
};

}  // namespace

std::string ProgramVersionBlock() {
  std::string block;
  for (const VersionString& s : kStrings) {
    block += kStringBlock;
    block += s.name;
    block += '\0';
    block += s.value;
    block += '\0';
  }
  return block;
}

std::optional<std::string> QueryVersionBlock(std::string_view block, std::string_view sub_block) {
  size_t pos = 0;
  while (pos < block.size()) {
    const size_t key_end = block.find('\0', pos);
    if (key_end == std::string_view::npos) break;
    const size_t value_end = block.find('\0', key_end + 1);
    // A pair cut off before its closing NUL ends the search rather than giving a partial value.
    if (value_end == std::string_view::npos) break;
    const std::string_view key = block.substr(pos, key_end - pos);
    // Zeros read as pairs of empty strings; skipping empty keys keeps them from matching an empty
    // sub_block.
    if (!key.empty() && SameText(key, sub_block))
      return std::string(block.substr(key_end + 1, value_end - key_end - 1));
    pos = value_end + 1;
  }
  return std::nullopt;
}

}  // namespace mrv
