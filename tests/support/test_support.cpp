/*
 * Gives tests a scratch folder that lives as long as its object, whole-file reading and writing,
 * paths taken from the environment, and a parser for the recorder's log. ReadRecordings turns the
 * log text into one Recording per finished record, undoing the escapes on the way.
 * WaitForRecordings calls it repeatedly, parsing the file from the start each time, until enough
 * records have arrived or time runs out.
 */
#include "tests/support/test_support.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace mrv::test {

TempDir::TempDir() {
  std::string templ = (std::filesystem::temp_directory_path() / "mrvtest.XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so templ then holds the real folder name.
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  // The error_code overloads report failures here instead of throwing out of the destructor.
  std::error_code ec;
  // Tests may leave read-only folders behind; make them writable so removal succeeds.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Links are skipped because changing permissions follows them and would alter the target. A
    // folder gains its rights before the increment tries to enter it.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const std::filesystem::path& path) {
  // A file that can't be opened reads as an empty string, so polling may begin before the recorder
  // has created its log.
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::filesystem::path StageDir() {
  const char* dir = std::getenv("MORVANE_STAGE_DIR");
  return dir ? std::filesystem::path(dir) : std::filesystem::path();
}

std::filesystem::path RecorderPath() {
  const char* dir = std::getenv("MORVANE_TEST_BIN_DIR");
  return dir ? std::filesystem::path(dir) / "mrv_recorder" : std::filesystem::path("mrv_recorder");
}

// Record format (see recorder.cpp): lines "KEY=" followed by the value with \ and newline
// escaped as \\ and \n; a record ends with the line "END".
static std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      ++i;
      // Both characters of an escape are consumed together, so two backslashes followed by n give
      // one backslash and an n, not a newline. A lone backslash at the end is kept.
      out += s[i] == 'n' ? '\n' : s[i] == 'r' ? '\r' : s[i];
    } else {
      out += s[i];
    }
  }
  return out;
}

std::vector<Recording> ReadRecordings(const std::filesystem::path& record_file) {
  std::vector<Recording> out;
  std::istringstream in(ReadFile(record_file));
  std::string line;
  Recording cur;
  while (std::getline(in, line)) {
    // Only END publishes a record, so a partly written one is left out until a later read.
    if (line == "END") {
      out.push_back(std::move(cur));
      cur = Recording();
      continue;
    }
    // Only the first = separates key from value: "env=A=b" gives the key env and the value "A=b".
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    std::string value = Unescape(line.substr(eq + 1));
    if (key == "argv0") {
      cur.program = value;
    } else if (key == "arg") {
      cur.args.push_back(value);
    } else if (key == "cwd") {
      cur.cwd = value;
    } else if (key == "env") {
      cur.env_lines.push_back(value);
      auto e = value.find('=');
      if (e != std::string::npos) cur.env[value.substr(0, e)] = value.substr(e + 1);
    }
  }
  return out;
}

std::vector<Recording> WaitForRecordings(const std::filesystem::path& record_file, size_t count,
                                         int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    auto recs = ReadRecordings(record_file);
    // The file is read before the clock is checked, so even a zero timeout gets one look. On
    // timeout the result can hold fewer than count records.
    if (recs.size() >= count || std::chrono::steady_clock::now() > deadline) return recs;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace mrv::test
