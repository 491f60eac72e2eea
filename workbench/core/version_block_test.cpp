/*
 * Checks that the block built from the version header answers queries by full key, and that the
 * header's own version constants agree with one another.
 */
#include "core/version_block.h"

#include <gtest/gtest.h>

#include "morvane_version.h"

namespace mrv {
namespace {

TEST(VersionBlock, QueriesByName) {
  const std::string block = ProgramVersionBlock();
  // The row productversion shows the case-blind match. The last three rows show that the whole key
  // counts: another block number, an unknown name or the bare prefix finds nothing.
  struct Row {
    const char* sub_block;
    std::optional<std::string> value;
  } rows[] = {
      {"\\StringFileInfo\\041103A4\\ProductName", "Velquist"},
      {"\\StringFileInfo\\041103A4\\productversion", "1.01a"},
      {"\\StringFileInfo\\041103A4\\FileVersion", "1.0.1.1"},
      {"\\StringFileInfo\\041103A4\\Comments", "2006/10/15"},
      {"\\StringFileInfo\\041103A4\\LegalTradeMarks", ""},
      {"\\StringFileInfo\\041103A4\\OriginalFileName", "Morvane"},
      {"\\StringFileInfo\\040904E4\\ProductVersion", std::nullopt},
      {"\\StringFileInfo\\041103A4\\Nothing", std::nullopt},
      {"\\StringFileInfo\\041103A4\\", std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.sub_block);
    EXPECT_EQ(QueryVersionBlock(block, r.sub_block), r.value);
    EXPECT_EQ(QueryVersionBlock(std::string(block.size(), '\0'), r.sub_block), std::nullopt);
  }
}

TEST(VersionBlock, OneVersionForTheProgramsAndTheBuild) {
  EXPECT_STREQ(MORVANE_LINELEAP_VERSION_LINE, "lineleap.exe Ver1.01a 2006/10/14");
  EXPECT_EQ(std::string(MORVANE_FILE_VERSION), std::to_string(MORVANE_VERSION_MAJOR) + "." +
                                                   std::to_string(MORVANE_VERSION_MINOR) + "." +
                                                   std::to_string(MORVANE_VERSION_PATCH) + "." +
                                                   std::to_string(MORVANE_VERSION_TWEAK));
}

}  // namespace
}  // namespace mrv
