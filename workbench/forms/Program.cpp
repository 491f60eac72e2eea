#include "forms/Program.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/codepage.h"
#include "forms/About.h"
#include "forms/EnvSetup.h"
#include "forms/FolderSel.h"
#include "forms/Main.h"
#include "forms/handler_guard.h"
#include "platform/dialog_service.h"
#include "platform/font_warmup.h"
#include "platform/process_launch.h"
#include "platform/qt_translations.h"
#include "platform/registry_settings_key.h"
#include "platform/single_instance.h"
#include "platform/window_front.h"
#include "platform/window_state.h"
#include "widgets/form_fonts.h"
#include "widgets/qt_text.h"

namespace {

// A second start: the running window comes to the front, then the first argument goes over
// as an open request; the reply comes once the first instance has handled it. A request that
// got no reply is said on standard error and ends the start with 1. No window is created here.
int HandOver(const std::string& folder, int argc, char** argv) {
  std::vector<mrv::InstanceMessage> messages{{mrv::kBringToFrontTag, {}}};
  if (argc > 1) messages.push_back(mrv::MakeOpenRequest(argv[1]));
  const mrv::HandOverResult result = mrv::SendToRunningInstance(folder, messages);
  if (result == mrv::HandOverResult::Answered) return 0;
  std::string text = result == mrv::HandOverResult::NoInstance
                         ? mrv::CpText("起動中のMorvaneWに接続できません")
                         : mrv::CpText("起動中のMorvaneWから応答がありません");
  if (argc > 1) text += mrv::CpText("。要求は処理されていません: ") + argv[1];
  text = "Morvane: " + text + "\n";
  (void)!::write(STDERR_FILENO, text.data(), text.size());
  return 1;
}

// The executable's path as the system gives it (bytes, not re-encoded through Qt's text);
// empty when that cannot be read.
std::string LinkedExecutablePath() {
  std::string path(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n > 0 && static_cast<size_t>(n) < path.size()) return path.substr(0, static_cast<size_t>(n));
  return {};
}

// The same, else as Qt has it.
std::string ExecutablePath() {
  std::string path = LinkedExecutablePath();
  if (!path.empty()) return path;
  return QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
}

}  // namespace

void HandleInstanceMessage(TMainForm& main_form, const mrv::InstanceMessage& message) {
  main_form.CompleteStartUp();  // an open request runs a make, which reads the settings
  if (message.tag == mrv::kBringToFrontTag)
    mrv::BringWindowToFront(&main_form);
  else
    main_form.WMCopyData(message);
}

std::string UnguardedMessage(const std::string& detail) {
  std::string text =
      mrv::CpText("二重起動防止用のフォルダが使えません。二重起動を防止せずに起動します。");
  if (!detail.empty()) text += "\r" + detail;
  return text;
}

int RunProgram(int argc, char** argv, const ProgramOptions& options) {
  std::optional<std::string> folder =
      options.instance_folder.empty() ? mrv::InstanceFolder() : options.instance_folder;
  std::unique_ptr<mrv::SingleInstance> guard;
  mrv::InstanceRole role = mrv::InstanceRole::Unguarded;
  std::string unguarded_detail;
  if (folder) {
    guard = std::make_unique<mrv::SingleInstance>(*folder);
    role = guard->TryAcquire();
    if (role == mrv::InstanceRole::Second) return HandOver(*folder, argc, argv);
    if (role == mrv::InstanceRole::Unguarded)
      unguarded_detail = *folder + ": " + mrv::SysErrorMessage(guard->last_error());
  }
  // Unguarded (no safe private folder): this instance runs alone and cannot be found; the
  // user is told, since a second start would open a second window.

  // While Qt starts, other threads load the font configuration and read the window's two
  // files. The code page is found first, here: finding it sets the locale for a moment.
  (void)mrv::CodePage::Current();
  mrv::FontConfigWarmUp fonts;
  std::string program_path =
      options.program_path.empty() ? LinkedExecutablePath() : options.program_path;
  const std::vector<std::string> args_ahead(argv + std::min(argc, 1), argv + argc);
  std::future<StartUpFiles> files_ahead;
  if (!program_path.empty())
    files_ahead = std::async(std::launch::async, [program_path, args_ahead] {
      return ReadStartUpFiles(program_path, args_ahead);
    });

  mrv::MorvaneApplication app(argc, argv);
  mrv::InstallQtTranslations();  // without the file Qt's own texts stay English
  mrv::ApplicationTitle() = "MorvaneW";
  // Qt's font database is filled on another thread while the window is made, once the font
  // configuration is there (else both threads would load it).
  fonts.Wait();
  std::jthread form_fonts(mrv::WarmUpFormFonts);

  MainFormOptions main_options;
  main_options.program_path = program_path.empty() ? ExecutablePath() : program_path;
  // Qt has taken its own options (-style, -session, -display and their values) out of argv:
  // the window gets the rest, and the files read ahead serve only when read for the same.
  main_options.args.assign(argv + std::min(argc, 1), argv + argc);
  main_options.registry_file = options.registry_file;
  main_options.start_up_files = [&files_ahead, &args_ahead, &main_options] {
    if (files_ahead.valid()) {
      StartUpFiles files = files_ahead.get();
      if (args_ahead == main_options.args) return files;
    }
    return ReadStartUpFiles(main_options.program_path, main_options.args);
  };

  // The four windows; they live until the message loop has ended. The main window comes
  // first; the settings dialog (with the settings, which name the hot keys), the About box and
  // the folder picker are not in the first frame: they are made, in this order, right after
  // it, and the hot keys are registered then.
  std::unique_ptr<mrv::SettingsKey> settings_key =
      mrv::MakeRegistrySettingsKey(options.registry_file);
  std::unique_ptr<TEnvSetupForm> env_setup;
  std::unique_ptr<TAboutBox> about;
  std::unique_ptr<TFolderSelBox> folder_sel;
  main_options.after_first_frame = [&](TMainForm& form) {
    EnvSetupContext setup_context;
    setup_context.main_form = &form;
    setup_context.env_definition_path = form.EnvDefinitionPath;
    setup_context.settings_key = settings_key.get();
    setup_context.program_path = main_options.program_path;
    setup_context.register_hot_keys = [&form] { form.RegisterHotKeys(); };
    setup_context.unregister_hot_keys = [&form] { form.UnregisterHotKeys(); };
    env_setup = std::make_unique<TEnvSetupForm>(setup_context);
    about = std::make_unique<TAboutBox>(main_options.program_path);
    folder_sel = std::make_unique<TFolderSelBox>();
  };
  auto main_form = std::make_unique<TMainForm>(main_options);

  if (role == mrv::InstanceRole::First) {
    const bool listening = guard->Listen([&main_form](const mrv::InstanceMessage& message) {
      mrv::RunHandler([&] { HandleInstanceMessage(*main_form, message); });
    });
    if (!listening) {
      // The lock still keeps a second window away; second starts say that nobody answers.
      const std::string text = "Morvane: " + guard->socket_path() + ": " +
                               mrv::SysErrorMessage(guard->last_error()) + "\n";
      (void)!::write(STDERR_FILENO, text.data(), text.size());
    }
  }

  // Shown maximised as the window manager understands it (its state, its work area); with no
  // window manager the window takes the available screen itself.
  if (QScreen* screen = QGuiApplication::primaryScreen();
      screen && mrv::WindowManagerStateOf(main_form.get()) == mrv::WindowManagerState::None)
    main_form->setGeometry(screen->availableGeometry());
  main_form->showMaximized();
  if (role == mrv::InstanceRole::Unguarded) {
    const std::string text = UnguardedMessage(unguarded_detail);
    std::string line = "Morvane: " + text + "\n";
    std::replace(line.begin(), line.end(), '\r', ' ');
    (void)!::write(STDERR_FILENO, line.data(), line.size());
    mrv::DialogService::Current().ShowMessage(text);
  }
  const int code = app.exec();

  folder_sel.reset();
  about.reset();
  env_setup.reset();
  main_form.reset();
  guard.reset();  // releases the instance lock
  return code;
}
