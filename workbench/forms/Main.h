#pragma once
// The main window TMainForm: tool bar, three pages and a status bar under one main menu. The
// controls keep the names the form gives them (objectName too, so tests find them by name).
// Handlers of other parts of the workbench live in their own files (Main_run.cpp,
// Main_log.cpp) and declare themselves in the marked blocks below.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The control classes are included, not declared, so that handlers in other files and tests
// can use the controls directly.
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "core/catalogue.h"
#include "core/ini_file.h"
#include "core/make_directories.h"
#include "widgets/ApListView.h"

class QProgressBar;

namespace mrv {
class ExecLogView;       // widgets/ExecLogView.h
class ProblemsView;      // widgets/ProblemsView.h
class LogFindBar;        // widgets/LogFindBar.h
struct InstanceMessage;  // platform/single_instance.h
}  // namespace mrv

class TMainForm;

/// What FormCreate reads from its two files: the environment file, then the catalogue that it
/// and the command line name, with the catalogue's sections ranked for the project list and
/// laid out for the tree. Made apart from any window, so that the program block can have the
/// files read on another thread while Qt starts. A file's error is kept, to be reported where
/// FormCreate reads that file.
struct StartUpFiles {
  mrv::IniFile env_definition;
  std::exception_ptr env_error;
  std::string catalogue_path;
  mrv::IniFile catalogue;
  std::exception_ptr catalogue_error;
  /// Made only when both files were read: the catalogue's sections, their order in the list
  /// and the tree's layout.
  bool laid_out = false;
  mrv::SectionNames sections;
  std::vector<uint32_t> order;
  mrv::ApTreeLayout tree;
};

/// Reads the files for the program at program_path started with args (after its name).
StartUpFiles ReadStartUpFiles(const std::string& program_path,
                              const std::vector<std::string>& args);

/// What the main window takes from the outside world; every field can be given by tests.
struct MainFormOptions {
  /// Full path of the executable (code-page bytes). The program folder, the catalogue, the
  /// environment file and the document file are derived from it.
  std::string program_path;
  /// The command-line arguments after the program name, as typed.
  std::vector<std::string> args;
  /// The registry store file; empty means the user's ($XDG_CONFIG_HOME/Fenwarde/Morvane.reg).
  std::string registry_file;
  /// The temporary folder; empty means the platform's ($TMPDIR, else /tmp).
  std::string temp_folder;
  /// Work that the first frame does not need (the program block makes the settings dialog
  /// and the folder picker here). When given, it runs once right after the window's first
  /// frame, and FormShow leaves the hot keys to be registered after it (CompleteStartUp).
  std::function<void(TMainForm&)> after_first_frame;
  /// When given, FormCreate takes its files from here (ReadStartUpFiles for program_path and
  /// args, which the program block has read ahead) instead of reading them itself.
  std::function<StartUpFiles()> start_up_files;
};

class TMainForm : public QMainWindow {
  Q_OBJECT

 public:
  /// Builds the window and runs FormCreate. Does not show it.
  explicit TMainForm(MainFormOptions options, QWidget* parent = nullptr);
  ~TMainForm() override;

  // ---------------------------------------------------------------------------------------
  // Controls, named as the form names them. Owned by the window.
  // ---------------------------------------------------------------------------------------

  // Main menu MainMenu1 (the menu bar) and its items.
  QMenu* ProjectMenu = nullptr;  ///< "プロジェクト(&P)"
  QAction* NewAp = nullptr;
  QAction* EditAp = nullptr;
  QAction* DeleteAp = nullptr;
  QAction* N2 = nullptr;
  QAction* Exit1 = nullptr;
  QMenu* RunMenu = nullptr;           ///< "実行(&X)"
  QAction* MakeCmdMenu = nullptr;     ///< Tag 1, F8
  QAction* BuildCmdMenu = nullptr;    ///< Tag 2, Ctrl+F8
  QAction* EtcCommandMenu = nullptr;  ///< Tag 3, Shift+F8
  QAction* StopCmdMenu = nullptr;  ///< "コマンド中止(&S)", Ctrl+Break; enabled while a command runs
  QMenu* ToolMenu = nullptr;       ///< "ツール(&T)"
  QAction* CommandExec = nullptr;  ///< F9
  QAction* FilerExec = nullptr;    ///< F10
  QAction* N6 = nullptr;
  QAction* ToolExec1 = nullptr;  ///< Tag 1, F11
  QAction* ToolExec2 = nullptr;  ///< Tag 2
  QAction* ToolExec3 = nullptr;  ///< Tag 3
  QMenu* EnvMenu = nullptr;      ///< "環境(&E)"
  QAction* EnvSetup = nullptr;
  QMenu* HelpMenu = nullptr;            ///< "ヘルプ(&H)"
  QAction* Contents1 = nullptr;         ///< hidden
  QAction* SearchforHelpOn1 = nullptr;  ///< hidden
  QAction* HowtoUseHelp1 = nullptr;     ///< hidden
  QAction* About1 = nullptr;
  QAction* N3 = nullptr;
  QAction* ReadmeR1 = nullptr;

  // Tool bar ToolBar1.
  QToolBar* ToolBar1 = nullptr;
  QToolButton* MakeBtn = nullptr;     ///< Tag 1
  QToolButton* ReBuildBtn = nullptr;  ///< Tag 2
  QToolButton* ConsoleBtn = nullptr;
  QToolButton* FilerBtn = nullptr;
  QToolButton* ToolBtn = nullptr;
  QToolButton* StopBtn = nullptr;  ///< "中止": StopCmdMenu's action, enabled with it

  // Pages.
  QTabWidget* PageControl1 = nullptr;
  QWidget* TabSheet1 = nullptr;  ///< "ＡＰ選択"
  QWidget* TabSheet2 = nullptr;  ///< "実行結果"
  QWidget* TabSheet3 = nullptr;  ///< "環境確認"

  // Page TabSheet1: project browser and editor.
  QWidget* Panel2 = nullptr;
  QSplitter* Splitter1 = nullptr;
  QTreeWidget* ApTree = nullptr;
  mrv::ApListView* ApView = nullptr;  ///< each row carries its tree index (Qt::UserRole)
  QLabel* ApDefIniPath = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QLineEdit* ProjectName = nullptr;
  QComboBox* EnvSelect = nullptr;
  QLineEdit* WorkFolder = nullptr;
  QPushButton* WorkFolderBtn = nullptr;
  QLineEdit* MakeFile = nullptr;
  QPushButton* MakeEditBtn = nullptr;
  QPushButton* MakeRefBtn = nullptr;
  QLineEdit* MakeCmd = nullptr;
  QLineEdit* BuildCmd = nullptr;
  QLabel* Label7 = nullptr;              ///< the note on the "%s" position
  QToolButton* ApInfoEditBtn = nullptr;  ///< disabled exactly while editing
  QToolButton* ApInfoApplyBtn = nullptr;
  QToolButton* ApInfoCanBtn = nullptr;

  // Page TabSheet2: execution log and the any-command strip.
  // The page's QVBoxLayout holds ExecLog, then the build pane's find bar and problems list
  // (each inserted by its own file: the find bar right after ExecLog, the list before Panel1),
  // then Panel1.
  mrv::ExecLogView* ExecLog = nullptr;
  QWidget* Panel1 = nullptr;
  QComboBox* EtcCmd = nullptr;        ///< Tag 3
  QPushButton* EtcExecBtn = nullptr;  ///< Tag 3
  QToolButton* ViewerBtn = nullptr;
  QToolButton* SpeedButton1 = nullptr;

  // Page TabSheet3: environment check.
  QListWidget* Environment = nullptr;
  QPlainTextEdit* EnvDetail = nullptr;
  QLabel* EnvTotalSize = nullptr;
  QLabel* EnvSizeLimit = nullptr;  ///< the limit of the size rule, beside the size

  QStatusBar* StatusBar1 = nullptr;
  QLabel* ProblemCountPanel = nullptr;  ///< status panel: errors and warnings of the run
  QWidget* ProgressPanel = nullptr;     ///< status panel: elapsed time and progress (QHBoxLayout)
  QTimer* Timer1 = nullptr;             ///< 200 ms, disabled unless a make file was given

  /// Text of status bar panel 0 or 1 (code-page bytes).
  std::string StatusText(int panel) const;
  void SetStatusText(int panel, const std::string& text);
  /// Window caption (code-page bytes).
  std::string Caption() const;
  void SetCaption(const std::string& text);
  /// Text of an edit or combo box of the window (code-page bytes).
  static std::string TextOf(const QWidget* control);
  static void SetTextOf(QWidget* control, const std::string& text);

  // ---------------------------------------------------------------------------------------
  // Start-up state (code-page bytes).
  // ---------------------------------------------------------------------------------------
  std::string ProgramFolder;           ///< folder of the executable, no trailing "/"
  std::string ToolsFolder;             ///< ProgramFolder + "/tools"
  std::string TempFolder;              ///< the temporary folder in use
  std::string ReservedTempFile;        ///< the empty "MRV" file reserved at start-up
  std::string EnvDefinitionPath;       ///< executable path + ".env"
  std::string CataloguePath;           ///< the catalogue in use
  int32_t LastApTreeIndex = 0;         ///< tree index read from the registry store at start-up
  int PendingArgIndex = 0;             ///< 1-based argument to hand over as an open request; 0 none
  QTreeWidgetItem* AllNode = nullptr;  ///< the root "全て"; null until the tree is built
  /// The environment definition file, read once at start-up, never written by this window.
  mrv::IniFile EnvDefinitionFile;
  /// The catalogue, read at start-up; written whole at each apply and delete.
  mrv::IniFile ProjectCatalogue;
  /// Section names of the catalogue in file order; refilled after every apply.
  mrv::SectionNames SectionList;
  const MainFormOptions& Options() const { return options_; }

  /// The home folder of the project shown in the editor: the WorkFolder field resolved
  /// against ProgramFolder.
  std::string GetHomeFolder() const;

  // ---------------------------------------------------------------------------------------
  // Start-up, shutdown and menu handlers.
  // ---------------------------------------------------------------------------------------
  void FormCreate();
  void FormShow();
  /// True when the window may close (the user answered Yes).
  bool FormCloseQuery();
  void FormClose();
  void ReadLastApTreeIndex();
  void WriteLastApTreeIndex(int32_t value);
  void EraseRegistryInfo();
  void Exit1Click();
  void About1Click();
  void ReadmeR1Click();
  void EnvSetupClick();
  void Contents1Click();
  /// The start-up left for after the first frame: after_first_frame, then RegisterHotKeys.
  /// Runs once; called by the first frame, and by whatever needs the settings before it.
  void CompleteStartUp();
  /// Always false: the window is shown maximised and never resized.
  bool FormCanResize() const { return false; }

  // ---------------------------------------------------------------------------------------
  // Project browser and editor.
  // ---------------------------------------------------------------------------------------
  void BuildApTree();
  void ApTreeClick();
  void ApViewClick();
  void ShowApInfo();
  void SetApEditMode(bool editing);
  bool Editing() const { return editing_; }
  void NewApClick();
  void EditApClick();
  void ApInfoApplyBtnClick();
  void ApInfoCanBtnClick();
  void DeleteApClick();
  void WorkFolderBtnClick();
  void MakeRefBtnClick();
  /// Key tables of the tree and the list. key is a Qt key code; returns true when the key is
  /// consumed, or sets key to Qt::Key_Down / Qt::Key_Up when it acts as that arrow.
  bool ApTreeKeyDown(int& key, Qt::KeyboardModifiers shift);
  bool ApViewKeyDown(int& key, Qt::KeyboardModifiers shift);
  /// Tree index of a node: its position in display order, counted from 0.
  int TreeIndexOf(const QTreeWidgetItem* node) const;
  /// The node with the given tree index, or null.
  QTreeWidgetItem* NodeAtTreeIndex(int index) const;

  // ---------------------------------------------------------------------------------------
  // Command runner and environment page (Main_run.cpp).
  // ---------------------------------------------------------------------------------------
  /// Connects the six run controls, the any-command box, the paste button and the
  /// environment list to their handlers.
  void ConnectRunHandlers();
  /// The shared click handler of MakeBtn, ReBuildBtn, EtcExecBtn, MakeCmdMenu, BuildCmdMenu
  /// and EtcCommandMenu: RunCommand with the "Tag" of the control that was used.
  void MakeBtnClick(QObject* sender);
  /// Runs the make (1), rebuild (2) or any (3) command through runhost in the home folder with
  /// the composed environment, the output streaming into ExecLog; returns once the driver has
  /// ended and the completion steps are done, or at once when refused or cancelled. Throws
  /// mrv::MrvError for a format error in the make or rebuild template.
  void RunCommand(int kind);
  /// Empties the log and resets the line assembler.
  void ClearExecLog();
  /// One byte of relayed output through the line assembler; completed lines reach the log.
  void AppendOutputChar(unsigned char byte);
  /// Appends the line being assembled with CR LF to the log.
  void FlushLogLine();
  /// Key handler of EtcCmd: Enter is swallowed and moves the focus to EtcExecBtn. Returns
  /// true when the key was consumed.
  bool EtcCmdKeyPress(int key);
  /// The paste button: the clipboard's text appended to the log as a line of its own.
  void SpeedButton1Click();
  /// The environment list's click: the selected entry becomes EnvDetail's only line.
  void EnvironmentClick();
  /// Rebuilds the composed environment for the environment set env_set_name (the EnvSelect
  /// text), fills the environment page and returns the block size in bytes.
  size_t ComposeEnvironment(const std::string& env_set_name);
  /// The size rule over the last composition: false when a started program could not be given
  /// it (an entry of mrv::kEnvEntryLimit bytes or more, a block over mrv::EnvBlockLimit()); the
  /// caller then shows mrv::kEnvTooLargeMessage and starts nothing.
  bool EnvironmentFits() const;
  /// The block of the last composition (throws mrv::MrvError when it does not fit the limit).
  std::string MakeEnvironmentBlock() const;
  /// text with its %NAME% references replaced by the values of the last composition.
  std::string ExpandEnvRefs(const std::string& text) const;
  /// Applies one NAME=VALUE line to the composed environment.
  void PutEnvEntry(const std::string& entry);
  /// The entries of the last composition, in the page's order.
  std::vector<std::string> ComposedEntries() const;
  /// The process environment that every composition starts from; tests replace it.
  std::function<std::vector<std::string>()> ProcessEnvironmentSource;
  /// State of the runner: composed environment, line assembler, relay pipes (Main_run.cpp).
  class RunState;
  RunState* run_state_ = nullptr;

  /// Stops the running command: the driver is asked to end the command's whole process group.
  /// Nothing when no command runs.
  void StopCmdMenuClick();

  // ---------------------------------------------------------------------------------------
  // Open requests (Main_open.cpp).
  // ---------------------------------------------------------------------------------------
  /// Connects Timer1 to its tick. Called once by the constructor.
  void ConnectOpenHandlers();
  /// A message of the instance channel: tag 4660 runs RunAssociatedMakeFile with the path of
  /// its payload; any other tag does nothing.
  void WMCopyData(const mrv::InstanceMessage& message);
  /// The one tick of Timer1: the make file given at start-up goes to WMCopyData as an open
  /// request of the window itself.
  void Timer1Timer();
  /// Selects the project whose home folder and make file are those of path and runs its make
  /// command; without one, the box "該当するプロジェクト定義がありません".
  void RunAssociatedMakeFile(const std::string& path);

  // ---------------------------------------------------------------------------------------
  // External tool launchers (Main_tools.cpp).
  // ---------------------------------------------------------------------------------------
  /// Connects the launchers' buttons, menu items and the project list's request. Called once
  /// by the constructor.
  void ConnectToolHandlers();
  /// The console in the home folder with the composed environment.
  void ConsoleExecClick();
  /// The file manager on the home folder.
  void FilerExecClick();
  /// Tool 1, 2 or 3 by the "Tag" of sender.
  void ToolExec1Click(QObject* sender);
  /// Tool 1.
  void ToolBtnClick();
  /// The editor on the make file of the project shown.
  void MakeEditBtnClick();

  // ---------------------------------------------------------------------------------------
  // Global hot keys (Main_hotkeys.cpp).
  // ---------------------------------------------------------------------------------------
  /// Registers the enabled hot keys 1 to 5 as identifiers 1000 to 1004; one box names every
  /// key that could not be registered.
  void RegisterHotKeys();
  /// Releases identifiers 1000 to 1004, whether registered or not.
  void UnregisterHotKeys();
  /// A press of hot key id (1000 to 1004): the window to the front, then its action.
  void WMHotKey(int id);
  /// For a moment after the hot keys are grabbed at the end of the start-up, a press of one of
  /// them that reached the window as a plain key (it was made before its grab) is taken as that
  /// hot key. Called from RegisterHotKeys' caller at the end of the start-up.
  void TakeEarlyHotKeyPresses();

  // ---------------------------------------------------------------------------------------
  // Execution log (Main_log.cpp).
  // ---------------------------------------------------------------------------------------
  /// Connects the log's handlers (double-click, keys, ViewerBtn). Called once by the
  /// constructor, after the layout.
  void ConnectExecLog();
  /// The tag jump on the caret line of ExecLog: through tools/lineleap when it exists, else
  /// the workbench's own parse straight to the editor. Throws MrvError on a format error.
  void ExecLogDblClick();
  /// Keys of the log (key: Qt key code). Enter, Ctrl+O and Shift+F10 jump and are consumed
  /// (true); Ctrl+N / Ctrl+P step the caret a line down / up and are not consumed.
  bool ExecLogKeyDown(int key, Qt::KeyboardModifiers shift);
  /// The viewer: the log saved to LogExportFile() in the home folder and shown by ViewerProg;
  /// ViewerBtn is disabled until the viewer ends. Throws MrvError on a format or write error.
  void ViewerBtnClick();
  /// HomeFolder followed by "$Morvane.tmp".
  std::string LogExportFile() const;
  /// The tag-jump tool: ToolsFolder + "/lineleap" (empty when ToolsFolder is).
  std::string TagJumpToolPath() const;
  /// The make folders and other contexts of ExecLog's lines, fed as its lines arrive.
  std::unique_ptr<mrv::LogContextIndex> LogContexts;

  // ---------------------------------------------------------------------------------------
  // Build pane: the problems list and next / previous diagnostic (Main_problems.cpp).
  // ---------------------------------------------------------------------------------------
  QAction* NextDiagMenu = nullptr;  ///< F4, in RunMenu
  QAction* PrevDiagMenu = nullptr;  ///< Shift+F4, in RunMenu
  QAction* ProblemsMenu = nullptr;  ///< shows or hides the problems list (checkable), in RunMenu
  /// Creates the problems list (resizable against the log) and connects it, the two menu items, the
  /// count panel and the log's linesAdded / logReset. Called once by the constructor.
  void ConnectProblems();
  /// The problems list, in TabSheet2's layout right before Panel1; hidden until the first
  /// diagnostic of a run.
  mrv::ProblemsView* ProblemsList = nullptr;
  /// Next (F4) or previous (Shift+F4) diagnostic of the kinds the list shows: the list's
  /// selection and the log's caret go there, then the tag jump; round an end with a beep.
  void NextDiagMenuClick(bool forward);
  /// A row of the list activated: the log's caret to the start of its line, then the tag jump.
  void ProblemsListActivate(size_t line);

  // ---------------------------------------------------------------------------------------
  // Build pane: find in the log, copy and save (Main_find.cpp).
  // ---------------------------------------------------------------------------------------
  QAction* FindMenu = nullptr;     ///< Ctrl+F: the find bar, in RunMenu
  QAction* SaveLogMenu = nullptr;  ///< "実行結果の保存(&A)...", Ctrl+S, in ProjectMenu above N2
  mrv::LogFindBar* FindBar = nullptr;  ///< under ExecLog, hidden until Ctrl+F
  /// Creates the find bar under ExecLog and connects it and the two menu items.
  /// Called once by the constructor.
  void ConnectFind();
  /// FindMenu: brings the page "実行結果" to the front and opens the find bar.
  void FindMenuClick();
  /// SaveLogMenu: the log, in the form that a copy gives, as UTF-8 text to a file that the
  /// user chooses, written whole and atomically.
  void SaveLogMenuClick();

  // ---------------------------------------------------------------------------------------
  // Build pane: elapsed time, progress and the notice when a run ends (Main_progress.cpp).
  // ---------------------------------------------------------------------------------------
  /// Fills ProgressPanel and connects the log's lines to the progress reading. Called once by
  /// the constructor.
  void ConnectProgress();
  /// RunCommand's driver is about to start (label: the command's kind as the confirmation
  /// names it; command: the command line).
  void BuildRunStarted(const std::string& label, const std::string& command);
  /// That driver has ended with exit_code and its output has reached the log.
  void BuildRunEnded(uint32_t exit_code);
  QLabel* ProgressTime = nullptr;       ///< in ProgressPanel: "経過 m:ss" of the run shown
  QProgressBar* ProgressBar = nullptr;  ///< in ProgressPanel: shown while a run reports progress
  /// Runs under way (innermost last), the line being read and the clock (Main_progress.cpp).
  class ProgressState;
  ProgressState* progress_state_ = nullptr;

 signals:
  /// The project list asked for the console (Enter or M in ApView, a double-click); the
  /// console launcher answers it.
  void ConsoleExecRequested();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void CreateLayout();
  void CreateMenu();
  void CreateToolBar();
  void CreatePage1();
  void CreatePage2();
  void CreatePage3();
  void CreateStatusBar();
  void ConnectHandlers();
  /// The handlers of the run, the problems list, the find bar and the progress: the pages
  /// "実行結果" and "環境確認" must exist.
  void ConnectPageHandlers();
  /// The pages "実行結果" and "環境確認" in place of the stand-ins of a start-up that left them
  /// for after the first frame, with their handlers.
  void CreateOtherPages();
  /// The refusal of every resize: under a window manager the window is kept in its maximised
  /// state; without one it keeps the size it was maximised to.
  void HoldMaximisedSize();
  /// Ranks SectionList in the list's order (ap_order_); after an apply that only appended
  /// sections, only those are placed.
  void RankSections(const mrv::SectionNames& previous);
  /// Replaces ApView's rows with keys given in the list's order, each a row through resolve.
  void FillApView(std::vector<uint32_t> keys, mrv::ApListModel::Resolver resolve);
  /// ApTree's roots from ap_tree_.
  void MakeApTreeRoots();
  /// Gives a root its project nodes, which are made only when first needed.
  void PopulateRoot(QTreeWidgetItem* root);
  /// The text ApView shows for SectionList[section].
  QString ApViewCaption(uint32_t section) const;
  /// The text of an ApView row as code-page bytes (the name as the list gives it back).
  std::string ApViewRowName(int row) const;
  /// The first ApView row whose text equals name without regard to case, or -1.
  int FindApViewRow(const std::string& name) const;
  /// The selected ApView row, or -1.
  int SelectedApViewRow() const;
  /// Makes row current and selected without showing its project (-1: none).
  void SelectApViewRow(int row);
  void ClearApFields();

  MainFormOptions options_;
  bool editing_ = false;
  bool shown_once_ = false;
  unsigned held_hot_keys_ = 0;         ///< bit n - 1: hot key n was registered
  bool start_up_pending_ = false;      ///< CompleteStartUp has yet to run
  QObject* start_up_input_ = nullptr;  ///< runs it at the first input before it ran
  bool size_locked_ = false;
  bool wm_maximised_ = false;       ///< the window manager has held the window maximised
  QSize locked_size_;               ///< the size kept where no window manager holds it
  bool filling_ap_view_ = false;    ///< programmatic changes of ApView do not show a project
  mrv::ApTreeLayout ap_tree_;       ///< what ApTree shows; project nodes are made on demand
  std::vector<uint32_t> ap_order_;  ///< SectionList positions in the list's order
  std::vector<uint32_t> ap_rank_;   ///< the place of each position in ap_order_; made on demand
  QLabel* status_panels_[2] = {nullptr, nullptr};
  int viewers_running_ = 0;  ///< viewers started by ViewerBtnClick that have not ended
};

/// The main window of the running program (set by its constructor, cleared by its destructor).
extern TMainForm* MainForm;
