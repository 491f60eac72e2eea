// Both tag-jump parsers over the reports of test runners, debuggers, sanitizers and linters:
// each captured log of tools/ is replayed line by line with the contexts the workbench keeps
// while the log arrives, and every jump is compared with the hand-written answer, by family.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "core/codepage.h"
#include "core/control_sequences.h"
#include "core/diagnostic_forms.h"
#include "core/exec_log_buffer.h"
#include "core/make_directories.h"
#include "core/path_rules.h"
#include "core/tag_jump.h"
#include "lineleap/editor_start.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Checks tag jumps against the .expect file beside each captured .log. The first test copies the
// sources to a temporary folder, puts its path in place of @ROOT@, asks mrv::ResolveLogLine and
// mrv::lineleap::FindJumpPlace about each line, and tallies both by family. Disagreements are
// gathered and printed before the final checks, so one run shows them together. The second test
// feeds logs to LogContextIndex in pieces and compares its folders with those of
// OpenMakeDirectories. Both tests set the code page to UTF-8 first and put the old one back at the
// end.
struct Place {
  std::string file;  ///< canonical path
  int line_no = 0;
};

struct Expected {
  std::optional<Place> place;  ///< none: outside the tree, not counted
  std::string family;
};

// A jump counts as wrong when it lands elsewhere or when the line has no expectation at all;
// no_jump needs an expected place. A line with neither expectation nor jump adds nothing.
struct Tally {
  int right = 0, wrong = 0, no_jump = 0;
  int Total() const { return right + wrong + no_jump; }
};

// Places are compared as strings, so both sides go through here. The weak form also accepts a path
// that does not exist, so a jump to a missing file is counted as wrong instead of throwing.
std::string Canonical(const std::string& path) { return fs::weakly_canonical(path).string(); }

// Each search restarts at the beginning of the text, so root must not itself contain the marker,
// or the loop would not end.
std::string Substitute(std::string text, const std::string& root) {
  for (size_t at; (at = text.find("@ROOT@")) != std::string::npos;) text.replace(at, 6, root);
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Puts the working folder back and clears MRVFILE on every way out of the test, including the
// early return of a failed ASSERT.
class CurrentFolder {
 public:
  CurrentFolder() : saved_(fs::current_path()) {}
  ~CurrentFolder() {
    fs::current_path(saved_);
    unsetenv("MRVFILE");
  }

 private:
  fs::path saved_;
};

std::vector<fs::path> LogsIn(const fs::path& folder) {
  std::vector<fs::path> logs;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".log") logs.push_back(entry.path());
  // Directory iteration has no set order; sorting keeps the printed faults, and the random cuts of
  // the second test, the same from run to run.
  std::sort(logs.begin(), logs.end());
  return logs;
}

// True when the line's readings include a report row that names no file (its header does).
bool IsHeaderRow(const std::string& line) {
  for (const mrv::DiagnosticPlace& p : mrv::ToolReportPlaces(mrv::StripControlSequences(line)))
    if (p.lookup == mrv::PlaceLookup::kHeaderFile) return true;
  return false;
}

TEST(ToolReportCorpusTest, BothParsersJumpRightOnRealToolReports) {
  mrv::CodePage saved_codepage = mrv::CodePage::Current();
  mrv::CodePage::SetCurrent(mrv::CodePage::FromName("UTF-8"));
  mrv::test::TempDir dir;
  const fs::path corpus = fs::path(MORVANE_CORPUS_DIR) / "tools";
  // Work on a copy, because the compile_commands.json files are rewritten below.
  fs::copy(corpus / "src", dir.path(), fs::copy_options::recursive);
  const std::string root = dir.path().string();
  // The build folders' compile_commands.json name where they were captured.
  for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
    if (entry.path().filename() == "compile_commands.json")
      mrv::test::WriteFile(entry.path(), Substitute(mrv::test::ReadFile(entry.path()), root));
  // Declared after dir, so it is destroyed first and the process has left the temporary folder by
  // then.
  CurrentFolder restore;

  std::map<std::string, Tally> log_tally, tool_tally;
  std::vector<std::string> faults;
  const std::vector<fs::path> logs = LogsIn(corpus / "logs");
  ASSERT_FALSE(logs.empty());
  for (const fs::path& log_path : logs) {
    const std::string name = log_path.stem().string();
    std::string home;
    std::map<size_t, Expected> expected;
    fs::path expect_path = log_path;
    expect_path.replace_extension(".expect");
    for (const std::string& row : Lines(mrv::test::ReadFile(expect_path))) {
      if (row.empty() || row[0] == '#') continue;
      std::istringstream fields(row);
      std::string first, place, family;
      fields >> first >> place >> family;
      if (first == "home") {
        home = mrv::ResolvePath(root + "/", place + "/");
        continue;
      }
      Expected want{std::nullopt, family};
      if (place != "-") {
        // The last colon is taken, so a path may contain colons itself.
        size_t colon = place.rfind(':');
        want.place = Place{Canonical(root + "/" + place.substr(0, colon)),
                           std::stoi(place.substr(colon + 1))};
      }
      expected[std::stoul(first)] = want;
    }
    ASSERT_FALSE(home.empty()) << name;
    const std::string home_text = home.substr(0, home.size() - 1);

    std::vector<std::string> lines = Lines(Substitute(mrv::test::ReadFile(log_path), root));
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    mrv::ExecLogBuffer buffer;
    buffer.SetText(text);
    mrv::LogContextIndex index;
    index.Add(buffer, 0, buffer.LineCount() - 1);

    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      const std::string where = name + ":" + std::to_string(i + 1);
      std::optional<Expected> want;
      if (auto it = expected.find(i + 1); it != expected.end()) want = it->second;
      const std::string family = want ? want->family : "(none)";

      mrv::LogLineContext found = index.Context(buffer, i, home);
      std::vector<std::string> folders = mrv::TagJumpFolders(found.make_folders, home);
      mrv::TagJumpContext context{found.extra_folders, found.header_file, home};
      // The header's file belongs to report rows alone; for other lines it is cleared, which also
      // leaves MRVFILE unset below.
      if (!IsHeaderRow(line)) context.header_file.clear();

      // Shared by both parsers. The order matters: lines outside the tree leave first, whatever
      // the parser answered, and a missing jump is a fault only where one was expected.
      auto count = [&](Tally& tally, const std::optional<Place>& got, const std::string& who) {
        if (want && !want->place) return;  // outside the tree
        if (!got) {
          if (want) {
            ++tally.no_jump;
            faults.push_back(where + " (" + who + "): no jump");
          }
          return;
        }
        if (want && got->file == want->place->file && got->line_no == want->place->line_no) {
          ++tally.right;
          return;
        }
        ++tally.wrong;
        faults.push_back(where + " (" + who + "): jumped to " + got->file + ":" +
                         std::to_string(got->line_no));
      };

      std::optional<Place> got;
      if (auto tag = mrv::ResolveLogLine(line, folders, context))
        got = Place{Canonical(tag->file), tag->line_no};
      count(log_tally[family], got, "log");

      // The tool, as the workbench starts it: in the work folder, told the home folder and,
      // for a report row, the header's file.
      const std::string work_folder = mrv::TagJumpWorkFolder(line, folders, context);
      fs::current_path(work_folder);
      if (!context.header_file.empty())
        setenv("MRVFILE", context.header_file.c_str(), 1);
      else
        unsetenv("MRVFILE");
      got.reset();
      bool ambiguous = false;
      // With more than two folders the log parser is asked whether the line is ambiguous. If so,
      // the tool is not asked, and an expected place then counts as no jump.
      if (folders.size() > 2) mrv::ResolveLogLine(line, folders, &ambiguous);
      if (!ambiguous) {
        if (auto place = mrv::lineleap::FindJumpPlace(line, home_text.c_str())) {
          // A relative answer is joined without a separator, so work_folder has to end in a slash.
          std::string file = place->file[0] == '/' ? place->file : work_folder + place->file;
          got = Place{Canonical(file), place->line_no};
        }
      }
      count(tool_tally[family], got, ("lineleap in " + work_folder).c_str());
    }
  }
  mrv::CodePage::SetCurrent(saved_codepage);

  std::printf("tool reports: %zu logs\n", logs.size());
  Tally all_log, all_tool;
  for (const auto& [family, t] : log_tally) {
    const Tally& u = tool_tally[family];
    std::printf(
        "  %-15s log parser right %3d wrong %d no jump %d | lineleap right %3d wrong %d no jump "
        "%d\n",
        family.c_str(), t.right, t.wrong, t.no_jump, u.right, u.wrong, u.no_jump);
    for (Tally* sum : {&all_log, &all_tool}) {
      const Tally& s = sum == &all_log ? t : u;
      sum->right += s.right;
      sum->wrong += s.wrong;
      sum->no_jump += s.no_jump;
    }
  }
  std::printf("  %-15s log parser right %3d of %d (%.1f%%) | lineleap right %3d of %d (%.1f%%)\n",
              "all", all_log.right, all_log.Total(), 100.0 * all_log.right / all_log.Total(),
              all_tool.right, all_tool.Total(), 100.0 * all_tool.right / all_tool.Total());
  for (const std::string& fault : faults) std::printf("  %s\n", fault.c_str());

  EXPECT_EQ(all_log.wrong, 0);
  EXPECT_EQ(all_tool.wrong, 0);
  for (const auto& [family, t] : log_tally) {
    if (family == "(none)") continue;
    // Whole-number form of 98%: 49 right of 50 gives 4900 >= 4900 and passes, 48 of 49 gives 4800
    // >= 4802 and fails. A family with fewer than 50 counted lines therefore allows no miss.
    EXPECT_GE(t.right * 100, t.Total() * 98) << family;
    EXPECT_GE(tool_tally[family].right * 100, tool_tally[family].Total() * 98) << family;
  }
}

// The index kept while lines arrive gives the folders that reading the log above each line
// gives, over every corpus log, fed in pieces of any size (a line cut by the assembly too).
TEST(ToolReportCorpusTest, TheIndexGivesTheFoldersOfTheScanAbove) {
  mrv::CodePage saved_codepage = mrv::CodePage::Current();
  mrv::CodePage::SetCurrent(mrv::CodePage::FromName("UTF-8"));
  const fs::path corpus = MORVANE_CORPUS_DIR;
  std::vector<fs::path> logs = LogsIn(corpus / "logs");
  for (const fs::path& p : LogsIn(corpus / "tools" / "logs")) logs.push_back(p);
  // The fixed seed makes the pieces repeatable.
  std::mt19937 random(7);
  const std::string home = "/home/p/";
  for (const fs::path& log_path : logs) {
    SCOPED_TRACE(log_path.filename().string());
    std::vector<std::string> lines = Lines(mrv::test::ReadFile(log_path));
    // Long lines arrive cut, as the 80-byte assembly cuts them.
    mrv::ExecLogBuffer buffer;
    mrv::LogContextIndex index;
    size_t reported = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
      std::string_view rest = lines[k];
      std::string bytes;
      std::vector<size_t> cuts;
      // Each cut is the offset in bytes of a piece that goes on in the next one. A line of 200
      // bytes becomes 80, 80 and 40 with cuts 0 and 82, the line break adding two; a line of
      // exactly 80 stays whole.
      while (rest.size() > 80) {
        cuts.push_back(bytes.size());
        bytes += std::string(rest.substr(0, 80)) + "\r\n";
        rest.remove_prefix(80);
      }
      bytes += std::string(rest) + "\r\n";
      buffer.Append(mrv::LogBatch{bytes, {}, cuts});
      // Lines reach the index in runs of random length, each starting at the bound where the last
      // stopped. The final line forces a call, so nothing is left unreported.
      if (random() % 3 == 0 || k + 1 == lines.size()) {
        index.Add(buffer, reported, buffer.LineCount() - 1);
        reported = buffer.LineCount() - 1;
      }
    }
    for (size_t i = 0; i < buffer.LineCount(); ++i)
      ASSERT_EQ(index.MakeFolders(buffer, i, home), mrv::OpenMakeDirectories(buffer, i, home))
          << "line " << i;
    // Nothing is added again after the reset, so the index must still find the folders of the last
    // line from the buffer.
    index.Reset();
    ASSERT_EQ(index.MakeFolders(buffer, buffer.LineCount() - 1, home),
              mrv::OpenMakeDirectories(buffer, buffer.LineCount() - 1, home));
  }
  mrv::CodePage::SetCurrent(saved_codepage);
}

}  // namespace
