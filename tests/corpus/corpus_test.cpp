// Both tag-jump parsers over real build output: each captured log is replayed line by line with
// the folders the tag jump would use, and every jump is compared with the hand-written answer.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "core/codepage.h"
#include "core/exec_log_buffer.h"
#include "core/log_line_parser.h"
#include "core/make_directories.h"
#include "core/path_rules.h"
#include "core/tag_jump.h"
#include "lineleap/diagnostic_line.h"
#include "lineleap/editor_start.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// One jump target. Expected and found files both go through Canonical, so comparing the strings
// settles whether they are the same file.
struct Place {
  std::string file;  ///< canonical path
  int line_no = 0;
};

struct Tally {
  int right = 0, wrong = 0, no_jump = 0;
  // A jump counts as right only if file and line both match. A jump from a line that expects none
  // is wrong, just like one to another place, while no jump where none is expected counts nowhere.
  void Count(const std::optional<Place>& expected, const std::optional<Place>& got,
             std::vector<std::string>& faults, const std::string& where) {
    if (!got) {
      if (expected) {
        ++no_jump;
        faults.push_back(where + ": no jump");
      }
      return;
    }
    if (expected && got->file == expected->file && got->line_no == expected->line_no) {
      ++right;
      return;
    }
    ++wrong;
    faults.push_back(where + ": jumped to " + got->file + ":" + std::to_string(got->line_no));
  }
  int Expected() const { return right + no_jump + (wrong); }
};

std::string Canonical(const std::string& path) { return fs::weakly_canonical(path).string(); }

std::string Substitute(std::string text, const std::string& root) {
  // The search starts again from the front after each replacement, so root must not contain the
  // marker itself or this would not end. The marker is 6 characters long.
  for (size_t at; (at = text.find("@ROOT@")) != std::string::npos;) text.replace(at, 6, root);
  return text;
}

// A final line feed adds no empty line, so element i is line i + 1 of the log, the number the
// .expect files use.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class CurrentFolder {
 public:
  CurrentFolder() : saved_(fs::current_path()) {}
  ~CurrentFolder() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

TEST(CorpusTest, BothParsersJumpRightOnRealBuildOutput) {
  mrv::CodePage saved_codepage = mrv::CodePage::Current();
  mrv::CodePage::SetCurrent(mrv::CodePage::FromName("UTF-8"));
  mrv::test::TempDir dir;
  const fs::path corpus = MORVANE_CORPUS_DIR;
  fs::copy(corpus / "src", dir.path(), fs::copy_options::recursive);
  const std::string root = dir.path().string();
  // Declared after dir and therefore destroyed before it: the process leaves the temporary folder
  // before that folder's own destructor runs.
  CurrentFolder restore;

  // Today's rules alone (home folder only, the line as it stands), for comparison.
  Tally old_log, old_tool, log, tool;
  std::vector<std::string> faults;
  std::vector<fs::path> logs;
  for (const auto& entry : fs::directory_iterator(corpus / "logs"))
    if (entry.path().extension() == ".log") logs.push_back(entry.path());
  // Directory order is unspecified; sorting keeps the report the same from run to run.
  std::sort(logs.begin(), logs.end());
  ASSERT_FALSE(logs.empty());

  for (const fs::path& log_path : logs) {
    std::string name = log_path.stem().string();
    std::string home;
    std::map<size_t, Place> expected;
    fs::path expect_path = log_path;
    expect_path.replace_extension(".expect");
    for (const std::string& row : Lines(mrv::test::ReadFile(expect_path))) {
      if (row.empty() || row[0] == '#') continue;
      std::istringstream fields(row);
      std::string first, place;
      fields >> first >> place;
      if (first == "home") {
        home = mrv::ResolvePath(root + "/", place + "/");
        continue;
      }
      // The last colon splits off the line number, so a colon within the file name does no harm.
      size_t colon = place.rfind(':');
      std::string file = place.substr(0, colon);
      if (file[0] != '/') file = root + "/" + file;
      expected[std::stoul(first)] = Place{Canonical(file), std::stoi(place.substr(colon + 1))};
    }
    ASSERT_FALSE(home.empty()) << name;
    // The tool is given the home folder without its closing slash, except for the root folder,
    // which would become empty.
    std::string home_text = home.size() > 1 ? home.substr(0, home.size() - 1) : home;

    std::vector<std::string> lines = Lines(Substitute(mrv::test::ReadFile(log_path), root));
    mrv::ExecLogBuffer buffer;
    std::string text;
    // The buffer gets the same lines in the same order, so index i means the same line in both
    // when the make directories are looked up.
    for (const std::string& line : lines) text += line + "\r\n";
    buffer.SetText(text);
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      std::string where = name + ":" + std::to_string(i + 1);
      std::optional<Place> want;
      if (auto it = expected.find(i + 1); it != expected.end()) want = it->second;
      std::vector<std::string> folders =
          mrv::TagJumpFolders(mrv::OpenMakeDirectories(buffer, i, home), home);
      const std::string work_folder = mrv::TagJumpWorkFolder(line, folders);

      auto as_place = [](const std::string& file, int line_no) {
        return std::optional<Place>(Place{Canonical(file), line_no});
      };
      std::optional<Place> got;
      if (auto tag = mrv::ResolveLogLine(line, folders)) got = as_place(tag->file, tag->line_no);
      log.Count(want, got, faults, where + " (log)");

      // The tool runs in the work folder and is told the home folder; a line that parallel
      // sub-makes leave unclear starts nothing.
      fs::current_path(work_folder);
      got.reset();
      bool ambiguous = false;
      // Only the flag matters here; the place found is dropped. The question is put only when
      // there are more than two folders to choose from.
      if (folders.size() > 2) mrv::ResolveLogLine(line, folders, &ambiguous);
      // The empty branch leaves got unset, so an unclear line counts as no jump, and as a miss if
      // the log expects one.
      if (ambiguous) {
      } else if (auto place = mrv::lineleap::FindJumpPlace(line, home_text.c_str())) {
        // The names are joined without a separator, so work_folder has to end in a slash.
        std::string file = place->file[0] == '/' ? place->file : work_folder + place->file;
        got = as_place(file, place->line_no);
      }
      tool.Count(want, got, faults, where + " (lineleap)");

      std::vector<std::string> faults_before;  // the old rules' misses are expected
      got.reset();
      if (auto tag = mrv::ParseLogLine(line)) {
        std::string file = mrv::ResolveLogFileName(home, tag->file_name);
        if (mrv::FileExists(file)) got = as_place(file, tag->line_no);
      }
      old_log.Count(want, got, faults_before, where);
      // The old rules know only the home folder, so it becomes the current folder and relative
      // names are joined to it. A result of 0 from the parser means that a place was read.
      fs::current_path(home);
      got.reset();
      char file[mrv::lineleap::kFileBufferSize];
      int line_no = 0;
      if (mrv::lineleap::parseDiagnosticLine(line, file, sizeof file, line_no) == 0 &&
          mrv::lineleap::FindJumpFile(file))
        got = as_place(file[0] == '/' ? file : home + file, line_no);
      old_tool.Count(want, got, faults_before, where);
    }
  }
  mrv::CodePage::SetCurrent(saved_codepage);

  // The expected rows are counted from the files and not from the tallies, where jumps from lines
  // that expect none would be counted too.
  size_t diagnostics = 0;
  for (const fs::path& log_path : logs) {
    fs::path expect_path = log_path;
    expect_path.replace_extension(".expect");
    for (const std::string& row : Lines(mrv::test::ReadFile(expect_path)))
      if (!row.empty() && row[0] != '#' && row.rfind("home ", 0) != 0) ++diagnostics;
  }
  auto report = [&](const char* what, const Tally& t) {
    std::printf(
        "corpus %-22s right %3d  wrong %3d  no jump %3d  of %zu diagnostics (%.1f%% right)\n", what,
        t.right, t.wrong, t.no_jump, diagnostics,
        100.0 * t.right / static_cast<double>(diagnostics));
  };
  std::printf("corpus: %zu logs\n", logs.size());
  report("log parser", log);
  report("lineleap", tool);
  report("log parser, old rules", old_log);
  report("lineleap, old rules", old_tool);
  for (const std::string& fault : faults) std::printf("  %s\n", fault.c_str());

  // A wrong jump is never accepted, but a missing one is, up to 5 percent. The products avoid
  // rounding: of 200 diagnostics at least 190 must be right, as 190 * 100 = 200 * 95.
  EXPECT_EQ(log.wrong, 0);
  EXPECT_EQ(tool.wrong, 0);
  EXPECT_GE(log.right * 100, static_cast<int>(diagnostics) * 95);
  EXPECT_GE(tool.right * 100, static_cast<int>(diagnostics) * 95);
}

}  // namespace
