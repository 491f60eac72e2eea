// The settings dialog's environment text for large files: creation (opens the file), the first
// showing (reads it into the memo), reading the text back, one key typed at its end, and OK
// (writes it). A file of 50 MB in short lines and one with a 200 MB line; the peak memory is
// the whole run's.
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/settings.h"
#include "forms/EnvSetup.h"
#include "platform/dialog_service.h"
#include "platform/file_association.h"
#include "platform/registry_settings_key.h"

namespace {

// Writes each case's bytes to an environment file, takes a new settings form through opening,
// showing, reading back, one key and OK, and prints the time of each step. Two checks go with the
// times: the text must equal the bytes written, and the saved file must have grown by the typed
// key. Their results are only printed; the exit code stays 0. The steps depend on their order,
// since OK saves the text that the key has changed.
double Ms(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// On failure file_size returns the largest value instead of throwing, which cannot equal the
// expected size, so a missing file shows up as not written.
size_t FileSize(const std::string& path) {
  std::error_code ec;
  return static_cast<size_t>(std::filesystem::file_size(path, ec));
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  // The process id in the name keeps the folders of two simultaneous runs apart.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("env_text_bench." + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  mrv::ScriptedDialogService dialogs;
  mrv::RecordingFileAssociation association;

  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases;
  {
    std::string b;
    // The size is tested before each set is added, so the text passes 50 MiB by less than one set
    // of about 50 bytes.
    for (int i = 0; b.size() < 50u * 1024 * 1024; ++i)
      b += "[SET" + std::to_string(i) + "]\r\nPATH=%PATH%;/opt/tool" + std::to_string(i) +
           "/bin\r\nCC=gcc-12\r\n";
    cases.push_back({"50 MB file", std::move(b)});
  }
  cases.push_back(
      {"200 MB line", "[COMMON]\r\nBIG=" + std::string(200u * 1024 * 1024, 'x') + "\r\n"});

  for (Case& c : cases) {
    const std::string env = (dir / "Morvane.env").string();
    Write(env, c.bytes);
    // The context below holds only a raw pointer to this key. As key is declared before the form,
    // it is destroyed after it.
    auto key = mrv::MakeRegistrySettingsKey((dir / "Morvane.reg").string());
    EnvSetupContext context;
    context.env_definition_path = env;
    context.settings_key = key.get();
    context.program_lookup = mrv::PathLookup("");
    context.file_association = &association;

    auto t = std::chrono::steady_clock::now();
    TEnvSetupForm form(context);
    const double create = Ms(t);
    t = std::chrono::steady_clock::now();
    form.show();
    QApplication::processEvents();
    const double show = Ms(t);
    t = std::chrono::steady_clock::now();
    // The comparison with the original bytes is part of the time reported for reading the text
    // back.
    const bool same = form.EnvFileText() == c.bytes;
    const double text = Ms(t);
    // Moved before the clock starts, so the key time covers only the insertion and its repaint.
    form.EnvFile->moveCursor(QTextCursor::End);
    t = std::chrono::steady_clock::now();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
    QApplication::sendEvent(form.EnvFile, &press);
    QApplication::processEvents();
    const double key_ms = Ms(t);
    // click() runs the button's handlers before it returns, so the answer has to be set
    // beforehand.
    dialogs.AnswerBox(mrv::MsgResult::Ok);
    t = std::chrono::steady_clock::now();
    form.BitBtn1->click();
    QApplication::processEvents();
    const double ok = Ms(t);
    // The typed z adds one byte: the long-line case has 209,715,216 bytes and must come back as
    // 209,715,217. Only the size is compared, not the content.
    const bool written = FileSize(env) == c.bytes.size() + 1;
    std::printf(
        "env text %-12s create %6.1f ms, first show %8.1f ms, text %7.1f ms (%s), key %7.1f ms, "
        "OK %7.1f ms (%s)\n",
        c.what, create, show, text, same ? "as read" : "DIFFERS", key_ms, ok,
        written ? "written" : "NOT WRITTEN");
    dialogs.Clear();
  }
  // The peak covers the whole process, including the bytes of both cases, which stay in memory
  // throughout.
  std::printf("env text peak memory %.0f MB\n",
              static_cast<double>(mrv::bench::PeakRssKb()) / 1024);
  std::filesystem::remove_all(dir);
  return 0;
}
