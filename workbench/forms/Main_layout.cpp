// The layout of the main window: every control with its name, caption, hint, tag, colour and
// font. Behaviour is in Main.cpp and the other Main_*.cpp files.
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenuBar>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <future>
#include <vector>

#include "core/environment.h"
#include "forms/Main.h"
#include "forms/pictures.h"
#include "widgets/ExecLogView.h"
#include "widgets/TextListModel.h"
#include "widgets/form_fonts.h"

using mrv::Picture;
using mrv::PictureIcon;

namespace {

// Given as red, green and blue numbers, these colours need no application object, so they can be
// built before main runs. Teal marks the information labels, the definition path and the two
// environment sizes, and maroon the note under the command boxes.
const QColor kTeal(0x00, 0x80, 0x80);
const QColor kMaroon(0x80, 0x00, 0x00);
const QColor kSilver(0xC0, 0xC0, 0xC0);

// Hands back the pointer it was given, with its own type, so that a control is made, named and
// assigned to its member in one expression. The names go through Latin-1, so they have to stay
// plain ASCII. Code that looks a control up by object name depends on these strings.
template <typename T>
T* Named(T* object, const char* name) {
  object->setObjectName(QString::fromLatin1(name));
  return object;
}

// Works on a copy of the widget's palette and sets it back. Three roles are set because labels,
// item views and buttons or tabs do not all draw their text with the same one. Without a colour
// group, setColor changes the active, inactive and disabled groups alike, so a disabled widget
// keeps this colour and does not turn grey.
void SetTextColour(QWidget* w, const QColor& colour) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::WindowText, colour);
  pal.setColor(QPalette::Text, colour);
  pal.setColor(QPalette::ButtonText, colour);
  w->setPalette(pal);
}

QLabel* NewLabel(const QString& text, QWidget* parent) { return new QLabel(text, parent); }

}  // namespace

// Makes the menus and their actions but connects none of them. It has to run before CreatePage2,
// which uses FindMenu.
void TMainForm::CreateMenu() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu1"));
  auto item = [this](QMenu* menu, const char* name, const QString& caption, int tag,
                     const QKeySequence& shortcut) {
    // The window owns the action, not the menu, so it is found by name as a direct child of the
    // window.
    QAction* a = Named(new QAction(caption, this), name);
    // Zero means no tag, and the property is then left unset; reading it gives an invalid value,
    // which converts to 0. In the run menu 1 is make, 2 is rebuild and 3 is the free command, and
    // the buttons and the box for the same commands carry the same numbers.
    if (tag) a->setProperty("Tag", tag);
    if (!shortcut.isEmpty()) {
      a->setShortcut(shortcut);
      a->setShortcutContext(Qt::WindowShortcut);
    }
    menu->addAction(a);
    return a;
  };
  // addSeparator makes the action as a child of the menu, so it is moved to the window here to be
  // owned and found like the items.
  auto separator = [this](QMenu* menu, const char* name) {
    QAction* a = menu->addSeparator();
    a->setParent(this);
    a->setObjectName(QString::fromLatin1(name));
    return a;
  };
  const QKeySequence none;

  ProjectMenu = Named(bar->addMenu(QStringLiteral("プロジェクト(&P)")), "ProjectMenu");
  NewAp = item(ProjectMenu, "NewAp", QStringLiteral("新規作成(&N)"), 0, none);
  EditAp = item(ProjectMenu, "EditAp", QStringLiteral("編集(&E)"), 0, none);
  DeleteAp = item(ProjectMenu, "DeleteAp", QStringLiteral("削除(&D)"), 0, none);
  SaveLogMenu = item(ProjectMenu, "SaveLogMenu", QStringLiteral("実行結果の保存(&A)..."), 0,
                     QKeySequence(Qt::CTRL | Qt::Key_S));
  N2 = separator(ProjectMenu, "N2");
  Exit1 = item(ProjectMenu, "Exit1", QStringLiteral("終了(&X)"), 0, QKeySequence(Qt::Key_F12));

  RunMenu = Named(bar->addMenu(QStringLiteral("実行(&X)")), "RunMenu");
  MakeCmdMenu = item(RunMenu, "MakeCmdMenu", QStringLiteral("メイクコマンド(&M)"), 1,
                     QKeySequence(Qt::Key_F8));
  BuildCmdMenu = item(RunMenu, "BuildCmdMenu", QStringLiteral("再構築コマンド(&B)"), 2,
                      QKeySequence(Qt::CTRL | Qt::Key_F8));
  EtcCommandMenu = item(RunMenu, "EtcCommandMenu", QStringLiteral("任意コマンド(&E)"), 3,
                        QKeySequence(Qt::SHIFT | Qt::Key_F8));
  // The build pane's items: between the run commands and the stop, which stays last.
  separator(RunMenu, "N7");
  NextDiagMenu =
      item(RunMenu, "NextDiagMenu", QStringLiteral("次の問題へ(&N)"), 0, QKeySequence(Qt::Key_F4));
  PrevDiagMenu = item(RunMenu, "PrevDiagMenu", QStringLiteral("前の問題へ(&V)"), 0,
                      QKeySequence(Qt::SHIFT | Qt::Key_F4));
  ProblemsMenu = item(RunMenu, "ProblemsMenu", QStringLiteral("問題一覧の表示(&L)"), 0, none);
  // Triggering a checkable action flips its check mark before the triggered signal goes out, so a
  // handler already sees the new state.
  ProblemsMenu->setCheckable(true);
  FindMenu = item(RunMenu, "FindMenu", QStringLiteral("実行結果の検索(&F)..."), 0,
                  QKeySequence(Qt::CTRL | Qt::Key_F));
  // The pointer is not kept, but the separator belongs to the window and can still be found under
  // its name.
  separator(RunMenu, "N8");
  // Ctrl+Break: the keyboard's Pause key with Ctrl.
  StopCmdMenu = item(RunMenu, "StopCmdMenu", QStringLiteral("コマンド中止(&S)"), 0,
                     QKeySequence(Qt::CTRL | Qt::Key_Pause));
  // A second key that keyboards without a Pause key have, beside the run keys.
  StopCmdMenu->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::Key_Pause), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F8)});
  // A disabled action ignores its shortcuts too, so neither stop key does anything until the item
  // is enabled.
  StopCmdMenu->setEnabled(false);  // while a command runs

  ToolMenu = Named(bar->addMenu(QStringLiteral("ツール(&T)")), "ToolMenu");
  CommandExec =
      item(ToolMenu, "CommandExec", QStringLiteral("ｺﾝｿｰﾙ起動(&C)"), 0, QKeySequence(Qt::Key_F9));
  FilerExec =
      item(ToolMenu, "FilerExec", QStringLiteral("ファイラ起動(&F)"), 0, QKeySequence(Qt::Key_F10));
  N6 = separator(ToolMenu, "N6");
  // In this menu the tags 1 to 3 number the tools. They overlap with the command numbers of the
  // run menu, so the same tag means something else here.
  ToolExec1 =
      item(ToolMenu, "ToolExec1", QStringLiteral("ツール１起動(&X)"), 1, QKeySequence(Qt::Key_F11));
  ToolExec2 = item(ToolMenu, "ToolExec2", QStringLiteral("ツール２起動(&Y)"), 2, none);
  ToolExec3 = item(ToolMenu, "ToolExec3", QStringLiteral("ツール３起動(&Z)"), 3, none);

  EnvMenu = Named(bar->addMenu(QStringLiteral("環境(&E)")), "EnvMenu");
  EnvSetup = item(EnvMenu, "EnvSetup", QStringLiteral("環境設定...(&S)"), 0, none);

  HelpMenu = Named(bar->addMenu(QStringLiteral("ヘルプ(&H)")), "HelpMenu");
  Contents1 = item(HelpMenu, "Contents1", QStringLiteral("目次(&C)"), 0, none);
  SearchforHelpOn1 =
      item(HelpMenu, "SearchforHelpOn1", QStringLiteral("トピックの検索(&S)..."), 0, none);
  HowtoUseHelp1 = item(HelpMenu, "HowtoUseHelp1", QStringLiteral("ヘルプの使い方(&H)"), 0, none);
  // The three help items are made and then hidden, so their members still point to real actions
  // while the menu shows only the version item, a separator and the document item.
  Contents1->setVisible(false);
  SearchforHelpOn1->setVisible(false);
  HowtoUseHelp1->setVisible(false);
  About1 = item(HelpMenu, "About1", QStringLiteral("バージョン情報(&A)..."), 0, none);
  N3 = separator(HelpMenu, "N3");
  ReadmeR1 = item(HelpMenu, "ReadmeR1", QStringLiteral("ドキュメント表示(&R)"), 0, none);
}

void TMainForm::CreateToolBar() {
  ToolBar1 = Named(new QToolBar(this), "ToolBar1");
  ToolBar1->setMovable(false);
  ToolBar1->setFloatable(false);
  ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  ToolBar1->setIconSize(QSize(16, 16));
  // With its toggle action hidden, the tool bar is not offered in a list of bars to switch off.
  ToolBar1->toggleViewAction()->setVisible(false);
  addToolBar(Qt::TopToolBarArea, ToolBar1);
  // QMainWindow by default answers a right click on its bars with a menu for showing and hiding
  // them. This policy turns that off.
  setContextMenuPolicy(Qt::NoContextMenu);

  auto button = [this](const char* name, const QString& caption, const QString& hint,
                       Picture picture, int tag) {
    QToolButton* b = Named(new QToolButton(ToolBar1), name);
    b->setText(caption);
    b->setToolTip(hint);
    b->setIcon(PictureIcon(picture));
    b->setAutoRaise(true);
    // A QToolButton put into a tool bar with addWidget does not follow the bar's own button style,
    // so each button has to be given it again.
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // A minimum and not a fixed size: a caption wider than 46 pixels makes its button grow instead
    // of being cut.
    b->setMinimumSize(46, 35);
    // The make and rebuild buttons get 1 and 2, as their menu items do. The other buttons pass 0
    // and get no tag.
    if (tag) b->setProperty("Tag", tag);
    ToolBar1->addWidget(b);
    return b;
  };
  // Each hint names the key of the menu item that runs the same command.
  MakeBtn = button("MakeBtn", QStringLiteral("メイク"), QStringLiteral("メイクコマンドの実行(F8)"),
                   Picture::Make, 1);
  ReBuildBtn = button("ReBuildBtn", QStringLiteral("再構築"),
                      QStringLiteral("再構築コマンドの実行(Ctrl+F8)"), Picture::Rebuild, 2);
  // An empty widget of fixed width serves as the gap between groups, which leaves 8 blank pixels
  // and no separator line.
  QWidget* gap = Named(new QWidget(ToolBar1), "ToolButton3");
  gap->setFixedWidth(8);
  ToolBar1->addWidget(gap);
  ConsoleBtn = button("ConsoleBtn", QStringLiteral("ｺﾝｿｰﾙ"),
                      QStringLiteral("コマンドプロンプト起動(F9)"), Picture::Console, 0);
  FilerBtn = button("FilerBtn", QStringLiteral("ファイラ"), QStringLiteral("ファイラ起動(F10)"),
                    Picture::Filer, 0);
  ToolBtn =
      button("ToolBtn", QStringLiteral("ツール"), QStringLiteral("ツール起動"), Picture::Tool, 0);
  QWidget* stop_gap = Named(new QWidget(ToolBar1), "ToolButton6");
  stop_gap->setFixedWidth(8);
  ToolBar1->addWidget(stop_gap);
  StopBtn = button("StopBtn", QStringLiteral("中止"),
                   QStringLiteral("コマンド中止(Ctrl+Pause, Ctrl+Shift+F8)"), Picture::Cancel, 0);
  StopBtn->setEnabled(false);  // while a command runs
}

// Builds the first page from top to bottom: the tree and list strip, the path label, then the
// project box. PageControl1 has to exist already. The page is made without a parent, and addTab
// gives it to the tab widget.
void TMainForm::CreatePage1() {
  TabSheet1 = Named(new QWidget, "TabSheet1");
  PageControl1->addTab(TabSheet1, QStringLiteral("ＡＰ選択"));
  auto* page = new QVBoxLayout(TabSheet1);
  page->setContentsMargins(4, 4, 4, 4);
  page->setSpacing(2);

  // The top strip: tree, splitter, list.
  Panel2 = Named(new QWidget(TabSheet1), "Panel2");
  Panel2->setFixedHeight(153);
  auto* strip = new QHBoxLayout(Panel2);
  strip->setContentsMargins(0, 0, 0, 0);
  Splitter1 = Named(new QSplitter(Qt::Horizontal, Panel2), "Splitter1");
  Splitter1->setHandleWidth(4);
  // Keeps the user from dragging the tree or the list down to nothing, from where it would be hard
  // to get back.
  Splitter1->setChildrenCollapsible(false);
  strip->addWidget(Splitter1);

  ApTree = Named(new QTreeWidget(Splitter1), "ApTree");
  ApTree->setHeaderHidden(true);
  ApTree->setColumnCount(1);
  ApTree->setRootIsDecorated(false);
  ApTree->setItemsExpandable(true);
  ApTree->setExpandsOnDoubleClick(true);
  ApTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ApTree->setFont(mrv::ProportionalFont(15));
  ApTree->setIconSize(QSize(16, 16));
  SetTextColour(ApTree, Qt::black);

  // Single selection and uniform item sizes are the list's own; its rows come sorted.
  ApView = Named(new mrv::ApListView(Splitter1), "ApView");
  ApView->setFont(mrv::ProportionalFont(16));
  // The list is given a function that asks the window for the caption of a section number, so the
  // wording of the rows is decided in ApViewCaption.
  ApView->SetCaption([this](uint32_t section) { return ApViewCaption(section); });
  SetTextColour(ApView, Qt::black);
  // Both views already have the splitter as their parent. Adding them explicitly fixes the order,
  // tree on the left and list on the right, on which the indices of the stretch factors and sizes
  // below depend.
  Splitter1->addWidget(ApTree);
  Splitter1->addWidget(ApView);
  // Factor 0 for the tree and 1 for the list: when the window gets wider, the list takes the extra
  // width.
  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);
  // These add up to 480, the starting width of the window, while the page margins alone take 8 of
  // it. The splitter treats them as proportions and fits them to the width it really has.
  Splitter1->setSizes({150, 330});
  page->addWidget(Panel2);

  ApDefIniPath = Named(new QLabel(TabSheet1), "ApDefIniPath");
  ApDefIniPath->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  SetTextColour(ApDefIniPath, kTeal);
  page->addWidget(ApDefIniPath);

  // The project editor.
  GroupBox1 = Named(new QGroupBox(QStringLiteral("プロジェクト情報"), TabSheet1), "GroupBox1");
  // The starting window is 480 wide and the page margins take 4 on each side, which leaves at most
  // 472 for this box of 465.
  GroupBox1->setFixedSize(465, 185);
  auto* grid = new QVBoxLayout(GroupBox1);
  grid->setContentsMargins(6, 4, 6, 4);
  grid->setSpacing(4);
  // Makes the box but does not place it. Each one still has to be put into a row, or it would lie
  // unplaced in the corner of the group box.
  auto edit = [this](const char* name, int width) {
    QLineEdit* e = Named(new QLineEdit(GroupBox1), name);
    e->setFixedWidth(width);
    return e;
  };
  // The stretch at the end takes the spare width, so the controls stay together at the left. The
  // layout has no parent until grid->addLayout takes it over, so every result has to be passed on.
  auto row = [](std::initializer_list<QWidget*> widgets) {
    auto* h = new QHBoxLayout;
    h->setSpacing(4);
    for (QWidget* w : widgets) h->addWidget(w);
    h->addStretch(1);
    return h;
  };

  ProjectName = edit("ProjectName", 273);
  EnvSelect = Named(new QComboBox(GroupBox1), "EnvSelect");
  EnvSelect->setEditable(true);
  // Text typed by the user and confirmed with Enter is not added to the choices.
  EnvSelect->setInsertPolicy(QComboBox::NoInsert);
  EnvSelect->setFixedWidth(105);
  // The choices come from the environment file, which may hold any number of sections: a
  // compact model of their bytes, a width that never measures them all, rows of one height.
  EnvSelect->setModel(new mrv::TextListModel(EnvSelect));
  // The width comes from a minimum length and not from the longest entry, so no pass over the
  // whole model is needed.
  EnvSelect->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // Uniform row heights are a property of QListView only, while view() returns the general base
  // class. If the view is of another kind, the step is skipped.
  if (auto* list = qobject_cast<QListView*>(EnvSelect->view())) list->setUniformItemSizes(true);
  // The box is 465 wide with margins of 6, so a row has at most 453. The name (273), the
  // environment (105) and three gaps of 4 take 390, which leaves at most 63 for the two labels.
  // Widen either box only with that in mind.
  grid->addLayout(row({Named(NewLabel(QStringLiteral("名称："), GroupBox1), "Label1"), ProjectName,
                       Named(NewLabel(QStringLiteral("環境："), GroupBox1), "Label2"), EnvSelect}));

  // The folder box takes what its label and button leave of the row (at most 321 pixels), so
  // that it never runs under the button whatever the label's font makes of its width.
  WorkFolder = Named(new QLineEdit(GroupBox1), "WorkFolder");
  WorkFolder->setMaximumWidth(321);
  WorkFolderBtn = Named(new QPushButton(QStringLiteral("参照"), GroupBox1), "WorkFolderBtn");
  WorkFolderBtn->setToolTip(QStringLiteral("作業フォルダの選択"));
  WorkFolderBtn->setFixedWidth(50);
  {
    auto* h = new QHBoxLayout;
    h->setSpacing(4);
    h->addWidget(Named(NewLabel(QStringLiteral("Homeフォルダ："), GroupBox1), "Label3"));
    // Of at most 453 pixels the button takes 50 and the two gaps 8, so a label of up to 74 leaves
    // the box its full 321. A label of 84 leaves it 311.
    h->addWidget(WorkFolder, 1);
    h->addWidget(WorkFolderBtn);
    h->addStretch(0);
    grid->addLayout(h);
  }

  MakeFile = edit("MakeFile", 185);
  MakeEditBtn = Named(new QPushButton(QStringLiteral("編集"), GroupBox1), "MakeEditBtn");
  MakeRefBtn = Named(new QPushButton(QStringLiteral("参照"), GroupBox1), "MakeRefBtn");
  MakeEditBtn->setFixedWidth(50);
  MakeRefBtn->setFixedWidth(50);
  grid->addLayout(row({Named(NewLabel(QStringLiteral("メイクファイル："), GroupBox1), "Label4"),
                       MakeFile, MakeEditBtn, MakeRefBtn}));

  // The %s is text for the user to read and is shown as it stands: no arg() is applied to this
  // string. Both command boxes share the hint.
  const QString cmd_hint = QStringLiteral("メイクコマンドの%s位置には、メイクファイル名が挿入");
  MakeCmd = edit("MakeCmd", 273);
  MakeCmd->setToolTip(cmd_hint);
  grid->addLayout(
      row({Named(NewLabel(QStringLiteral("メイクコマンド："), GroupBox1), "Label5"), MakeCmd}));

  BuildCmd = edit("BuildCmd", 273);
  BuildCmd->setToolTip(cmd_hint);
  grid->addLayout(
      row({Named(NewLabel(QStringLiteral("再構築コマンド："), GroupBox1), "Label9"), BuildCmd}));

  Label7 = Named(
      NewLabel(
          QStringLiteral("※メイクコマンドと再構築コマンドの%s位置には、メイクファイル名が挿入"),
          GroupBox1),
      "Label7");
  SetTextColour(Label7, kMaroon);
  // These buttons show a picture and no caption, so the hint is the only text that tells them
  // apart.
  auto picture_button = [this](const char* name, const QString& hint, Picture picture) {
    QToolButton* b = Named(new QToolButton(GroupBox1), name);
    b->setToolTip(hint);
    b->setIcon(PictureIcon(picture));
    b->setFixedSize(23, 22);
    b->setAutoRaise(true);
    return b;
  };
  ApInfoEditBtn =
      picture_button("ApInfoEditBtn", QStringLiteral("プロジェクト情報の編集"), Picture::Edit);
  ApInfoApplyBtn = picture_button("ApInfoApplyBtn", QStringLiteral("編集の適用"), Picture::Apply);
  ApInfoCanBtn = picture_button("ApInfoCanBtn", QStringLiteral("編集の破棄"), Picture::Cancel);
  auto* last = new QHBoxLayout;
  last->setSpacing(2);
  last->addWidget(Label7);
  last->addStretch(1);
  last->addWidget(ApInfoEditBtn);
  last->addWidget(ApInfoApplyBtn);
  last->addWidget(ApInfoCanBtn);
  grid->addLayout(last);
  page->addWidget(GroupBox1);
  // Takes the height left below the project box, so the page's parts stay at the top when the
  // window grows.
  page->addStretch(1);
}

// Runs from CreateLayout, or later when the page is left out of the first frame. Until it has run,
// the log, the command box and their buttons do not exist. It needs FindMenu from CreateMenu, and
// since addTab appends, page 2 has to be made before page 3.
void TMainForm::CreatePage2() {
  TabSheet2 = Named(new QWidget, "TabSheet2");
  PageControl1->addTab(TabSheet2, QStringLiteral("実行結果"));
  auto* page = new QVBoxLayout(TabSheet2);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  ExecLog = Named(new mrv::ExecLogView(TabSheet2), "ExecLog");
  page->addWidget(ExecLog, 1);
  // The build pane's parts go between the log and the strip: the find bar right under the
  // log, the problems list above the strip (Main_find.cpp, Main_problems.cpp).
  // Ctrl+F is the tree's key on the first page, so the find's shortcut holds on this page only.
  FindMenu->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  // A widget shortcut works only for the widgets its action was added to. Being in the menu would
  // not make Ctrl+F work while the focus is in the log, so the page gets the action as well. This
  // shows nothing on the page.
  TabSheet2->addAction(FindMenu);

  Panel1 = Named(new QWidget(TabSheet2), "Panel1");
  Panel1->setFixedHeight(35);
  auto* strip = new QHBoxLayout(Panel1);
  strip->setContentsMargins(4, 2, 4, 2);
  strip->setSpacing(4);
  strip->addWidget(Named(NewLabel(QStringLiteral("コマンド："), Panel1), "Label8"));
  EtcCmd = Named(new QComboBox(Panel1), "EtcCmd");
  EtcCmd->setEditable(true);
  EtcCmd->setInsertPolicy(QComboBox::NoInsert);
  EtcCmd->setFixedWidth(337);
  // The same number as the free command's menu item and the run button beside this box.
  EtcCmd->setProperty("Tag", 3);
  EtcCmd->addItems({QStringLiteral("post.bat"), QStringLiteral("backup.bat")});
  // Adding the first entry to an empty combo box selects it. The selection and the text are
  // cleared, so the box starts empty and the two batch files are only offered in its list.
  EtcCmd->setCurrentIndex(-1);
  EtcCmd->setEditText(QString());
  strip->addWidget(EtcCmd);
  EtcExecBtn = Named(new QPushButton(QStringLiteral("実行"), Panel1), "EtcExecBtn");
  EtcExecBtn->setToolTip(QStringLiteral("任意コマンドの実行"));
  EtcExecBtn->setProperty("Tag", 3);
  strip->addWidget(EtcExecBtn);
  auto flat = [this](const char* name, const QString& hint, Picture picture) {
    QToolButton* b = Named(new QToolButton(Panel1), name);
    b->setToolTip(hint);
    b->setIcon(PictureIcon(picture));
    b->setAutoRaise(true);
    b->setFixedSize(25, 25);
    return b;
  };
  ViewerBtn = flat("ViewerBtn", QStringLiteral("実行結果のビューワへ取込み"), Picture::Viewer);
  SpeedButton1 = flat("SpeedButton1", QStringLiteral("クリップボードを貼り付け"), Picture::Paste);
  strip->addWidget(ViewerBtn);
  strip->addWidget(SpeedButton1);
  strip->addStretch(1);
  page->addWidget(Panel1);
}

// Builds the environment page: the sorted list of variables, the read-only detail box and the row
// of sizes. All three are 433 wide, so their edges line up.
void TMainForm::CreatePage3() {
  TabSheet3 = Named(new QWidget, "TabSheet3");
  PageControl1->addTab(TabSheet3, QStringLiteral("環境確認"));
  auto* page = new QVBoxLayout(TabSheet3);
  page->setContentsMargins(8, 6, 8, 6);
  page->setSpacing(4);
  page->addWidget(Named(NewLabel(QStringLiteral("環境変数："), TabSheet3), "Label6"));
  Environment = Named(new QListWidget(TabSheet3), "Environment");
  Environment->setFixedSize(433, 201);
  // Items go to their sorted place as they are added, so a row number does not tell the order of
  // insertion and can change with a later insertion.
  Environment->setSortingEnabled(true);
  page->addWidget(Environment);
  EnvDetail = Named(new QPlainTextEdit(TabSheet3), "EnvDetail");
  EnvDetail->setFixedSize(433, 105);
  EnvDetail->setReadOnly(true);
  // A long value stays on one line and is read by scrolling. Both scroll bars are always on, so
  // the text area keeps its size whatever the value.
  EnvDetail->setLineWrapMode(QPlainTextEdit::NoWrap);
  EnvDetail->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  EnvDetail->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  page->addWidget(EnvDetail);
  // The size, and beside it the limit a started program's environment has on this system.
  auto* sizes = new QHBoxLayout;
  sizes->setSpacing(8);
  EnvSizeLimit = Named(new QLabel(TabSheet3), "EnvSizeLimit");
  // The cast settles on one overload of arg, whatever integer type the limit has. The text is set
  // once here, when the page is made.
  EnvSizeLimit->setText(
      QStringLiteral("上限： %1").arg(static_cast<qulonglong>(mrv::EnvBlockLimit())));
  // The hint says less than the limit, so by its wording an entry of exactly that many bytes is
  // already too long.
  EnvSizeLimit->setToolTip(QStringLiteral("1つの変数は %1 バイト未満")
                               .arg(static_cast<qulonglong>(mrv::kEnvEntryLimit)));
  EnvSizeLimit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  SetTextColour(EnvSizeLimit, kTeal);
  EnvTotalSize = Named(new QLabel(QStringLiteral("合計サイズ："), TabSheet3), "EnvTotalSize");
  EnvTotalSize->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  SetTextColour(EnvTotalSize, kTeal);
  sizes->addWidget(EnvSizeLimit);
  // The stretch gives this label all the width the limit leaves, so its right-aligned text ends at
  // the right edge of the row.
  sizes->addWidget(EnvTotalSize, 1);
  // A layout cannot be given a fixed width, so the two labels sit in a plain widget that can.
  auto* size_row = new QWidget(TabSheet3);
  size_row->setFixedWidth(433);
  size_row->setLayout(sizes);
  // The default margins would move the labels in from the edges of the boxes above.
  sizes->setContentsMargins(0, 0, 0, 0);
  page->addWidget(size_row);
  page->addStretch(1);
}

void TMainForm::CreateStatusBar() {
  StatusBar1 = Named(new QStatusBar(this), "StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  setStatusBar(StatusBar1);
  // The panels are named StatusPanel0 and StatusPanel1, after their index in status_panels_.
  for (int i = 0; i < 2; ++i) {
    status_panels_[i] = new QLabel(StatusBar1);
    status_panels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    status_panels_[i]->setFrameShape(QFrame::StyledPanel);
    status_panels_[i]->setFrameShadow(QFrame::Sunken);
  }
  status_panels_[0]->setMinimumWidth(55);
  status_panels_[1]->setMinimumWidth(50);
  StatusBar1->addWidget(status_panels_[0], 0);
  // With stretch 1 against 0, the second panel takes the free width and the first stays near its
  // minimum of 55.
  StatusBar1->addWidget(status_panels_[1], 1);
  // The build pane's panels, after the two of the design.
  ProblemCountPanel = Named(new QLabel(StatusBar1), "ProblemCountPanel");
  ProblemCountPanel->setFrameShape(QFrame::StyledPanel);
  ProblemCountPanel->setFrameShadow(QFrame::Sunken);
  // Permanent widgets sit at the right end, and a temporary status message does not hide them as
  // it does the two panels on the left. The order of adding puts the count to the left of the
  // progress panel.
  StatusBar1->addPermanentWidget(ProblemCountPanel, 0);
  ProgressPanel = Named(new QWidget(StatusBar1), "ProgressPanel");
  auto* progress = new QHBoxLayout(ProgressPanel);
  progress->setContentsMargins(0, 0, 0, 0);
  progress->setSpacing(4);
  StatusBar1->addPermanentWidget(ProgressPanel, 0);
}

// The order matters: the font comes first so that the controls inherit it, the menu before page 2,
// which needs FindMenu, and the tab widget before any page.
void TMainForm::CreateLayout() {
  setObjectName(QStringLiteral("MainForm"));
  setFont(mrv::ProportionalFont(12));
  // The program's icon is read meanwhile, and set once the rest of the window is made.
  std::future<std::vector<QImage>> icon_images = std::async(
      std::launch::async,
      [folder = QCoreApplication::applicationDirPath()] { return mrv::ProgramIconImages(folder); });
  resize(480, 451);
  CreateMenu();
  CreateToolBar();
  PageControl1 = Named(new QTabWidget(this), "PageControl1");
  // The palette passes to child widgets, so the pages get black text too, except where a control
  // sets its own colour, as the teal and maroon labels do.
  SetTextColour(PageControl1, Qt::black);
  setCentralWidget(PageControl1);
  CreatePage1();
  if (options_.after_first_frame) {
    // The other pages are not in the first frame: stand-ins hold their tabs until
    // CompleteStartUp makes them.
    PageControl1->addTab(new QWidget, QStringLiteral("実行結果"));
    PageControl1->addTab(new QWidget, QStringLiteral("環境確認"));
  } else {
    CreatePage2();
    CreatePage3();
  }
  CreateStatusBar();
  Timer1 = Named(new QTimer(this), "Timer1");
  // In milliseconds, so five ticks a second once it runs. Nothing here starts the timer.
  Timer1->setInterval(200);
  // get() waits for the reading thread if it is not done yet, and throws here whatever was thrown
  // there. The thread delivers only QImage objects, which may be made outside the GUI thread. The
  // icon itself is made here, because pixmaps belong to the GUI thread.
  setWindowIcon(mrv::ProgramIcon(icon_images.get()));
}
