#include "forms/Program.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "forms/About.h"
#include "forms/EnvSetup.h"
#include "forms/FolderSel.h"
#include "forms/Main.h"
#include "forms/handler_guard.h"
#include "widgets/qt_text.h"
#include "platform/dialog_service.h"
#include "platform/registry_settings_key.h"
#include "platform/single_instance.h"
#include "platform/window_front.h"

namespace {

// A second start: the running window comes to the front, then the first argument goes over
// as an open request; the reply comes once the first instance has handled it. Without a
// running window the argument is dropped silently. No window is created here.
int HandOver(const std::string& folder, int argc, char** argv) {
  std::vector<mrv::InstanceMessage> messages{{mrv::kBringToFrontTag, {}}};
  if (argc > 1) messages.push_back(mrv::MakeOpenRequest(argv[1]));
  mrv::SendToRunningInstance(folder, messages);
  return 0;
}

// The executable's path as the system gives it (bytes, not re-encoded through Qt's text).
std::string ExecutablePath() {
  std::string path(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n > 0 && static_cast<size_t>(n) < path.size()) return path.substr(0, static_cast<size_t>(n));
  return QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
}

}  // namespace

void HandleInstanceMessage(TMainForm& main_form, const mrv::InstanceMessage& message) {
  if (message.tag == mrv::kBringToFrontTag) mrv::BringWindowToFront(&main_form);
  // The open request (tag 4660) is acted on once it has a handler; until then the sender
  // gets its reply and the path is dropped.
}

int RunProgram(int argc, char** argv, const ProgramOptions& options) {
  std::optional<std::string> folder =
      options.instance_folder.empty() ? mrv::InstanceFolder() : options.instance_folder;
  std::unique_ptr<mrv::SingleInstance> guard;
  mrv::InstanceRole role = mrv::InstanceRole::Unguarded;
  if (folder) {
    guard = std::make_unique<mrv::SingleInstance>(*folder);
    role = guard->TryAcquire();
    if (role == mrv::InstanceRole::Second) return HandOver(*folder, argc, argv);
  }
  // Unguarded (no usable private folder): this instance runs alone and cannot be found.

  mrv::MorvaneApplication app(argc, argv);
  mrv::ApplicationTitle() = "MorvaneW";

  MainFormOptions main_options;
  main_options.program_path =
      options.program_path.empty() ? ExecutablePath() : options.program_path;
  for (int i = 1; i < argc; ++i) main_options.args.emplace_back(argv[i]);
  main_options.registry_file = options.registry_file;

  // The four windows, in this order; they live until the message loop has ended.
  auto main_form = std::make_unique<TMainForm>(main_options);
  std::unique_ptr<mrv::SettingsKey> settings_key =
      mrv::MakeRegistrySettingsKey(options.registry_file);
  EnvSetupContext setup_context;
  setup_context.main_form = main_form.get();
  setup_context.env_definition_path = main_form->EnvDefinitionPath;
  setup_context.settings_key = settings_key.get();
  setup_context.register_hot_keys = [form = main_form.get()] { form->RegisterHotKeys(); };
  setup_context.unregister_hot_keys = [form = main_form.get()] { form->UnregisterHotKeys(); };
  auto env_setup = std::make_unique<TEnvSetupForm>(setup_context);
  auto about = std::make_unique<TAboutBox>(main_options.program_path);
  auto folder_sel = std::make_unique<TFolderSelBox>();

  if (role == mrv::InstanceRole::First) {
    guard->Listen([&main_form](const mrv::InstanceMessage& message) {
      mrv::RunHandler([&] { HandleInstanceMessage(*main_form, message); });
    });
  }

  // Shown maximised: the whole available screen, also where no window manager maximises.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    main_form->setGeometry(screen->availableGeometry());
  main_form->showMaximized();
  const int code = app.exec();

  folder_sel.reset();
  about.reset();
  env_setup.reset();
  main_form.reset();
  guard.reset();  // releases the instance lock
  return code;
}
