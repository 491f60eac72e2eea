// The README's account of the settings holds for the program: the default hot keys it lists
// are the settings' defaults, and it says when the changes that are not in force at once are.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/atomic_file.h"
#include "core/settings.h"
#include "core/shortcut_text.h"

namespace mrv {
namespace {

std::string Readme() {
  std::string text;
  ReadWholeFile(
      (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "README.md")
          .string(),
      text);
  return text;
}

TEST(Readme, SettingsSectionTellsWhatTakesEffectWhen) {
  const std::string readme = Readme();
  ASSERT_FALSE(readme.empty());
  EXPECT_EQ(readme.find("Every change is in force at once"), std::string::npos);
  for (const char* said :
       {"\"適用\"", "captions", "next start", "x-terminal-emulator", "`$TERMINAL`", "COMSPEC"})
    EXPECT_NE(readme.find(said), std::string::npos) << said;
  AppSettings defaults;
  for (int n = 1; n <= 5; ++n) {
    const std::string key = ShortcutText(defaults.HotKey(n));
    EXPECT_NE(readme.find(key), std::string::npos) << key;
  }
}

}  // namespace
}  // namespace mrv
