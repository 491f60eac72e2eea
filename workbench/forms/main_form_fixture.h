#pragma once
// For the forms tests only: a program folder with an environment file and a catalogue, a
// registry store file of its own, and the real main window over them, offscreen, with boxes
// answered by the scripted dialog service.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <memory>
#include <string>

#include "core/codepage.h"
#include "forms/Main.h"
#include "tests/support/qt_test_app.h"
#include "platform/desktop_services.h"
#include "platform/dialog_service.h"
#include "platform/hot_keys.h"
#include "platform/registry_store.h"
#include "tests/support/test_support.h"

namespace mrv::test {

/// Environments X and Y; projects A, B (EnvSelect X) and C, each with an existing home folder.
inline const char kSampleEnv[] = "[COMMON]\r\nFOO=1\r\n[X]\r\nBAR=2\r\n[Y]\r\nBAZ=3\r\n";
inline const char kSampleCatalogue[] =
    "[A]\r\nEnvSelect=\r\nWorkFolder=a/\r\nMakeFile=makefile\r\nMakeCmd=make -f%s\r\n"
    "BuildCmd=make -f%s -B\r\n\r\n"
    "[B]\r\nEnvSelect=X\r\nWorkFolder=b\r\nMakeFile=b.mak\r\nMakeCmd=make -f%s\r\n"
    "BuildCmd=make -f%s -B\r\n\r\n"
    "[C]\r\nEnvSelect=\r\nWorkFolder=c/\r\nMakeFile=makefile\r\nMakeCmd=make -f%s\r\n"
    "BuildCmd=make -f%s -B\r\n\r\n";

class MainFormFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApplication();
    ApplicationTitle() = "MorvaneW";
    prog_ = dir_.path() / "prog";
    for (const char* sub : {"a", "b", "c", "tmp"}) std::filesystem::create_directories(prog_ / sub);
    WriteFile(prog_ / "Morvane.env", kSampleEnv);
    WriteFile(prog_ / "Morvane.ini", kSampleCatalogue);
  }
  void TearDown() override {
    form_.reset();
    ApplicationTitle() = "MorvaneW";
  }

  std::string ProgramPath() const { return (prog_ / "Morvane").string(); }
  std::string RegistryFile() const { return dir_ / "Morvane.reg"; }

  /// Creates the window (FormCreate runs) without showing it.
  TMainForm& Create(std::vector<std::string> args = {}) {
    MainFormOptions options;
    options.program_path = ProgramPath();
    options.args = std::move(args);
    options.registry_file = RegistryFile();
    options.temp_folder = (prog_ / "tmp").string();
    form_ = std::make_unique<TMainForm>(options);
    return *form_;
  }
  /// Creates and shows the window (FormShow runs).
  TMainForm& Start(std::vector<std::string> args = {}) {
    Create(std::move(args));
    form_->show();
    QApplication::setActiveWindow(form_.get());
    QApplication::processEvents();
    return *form_;
  }

  /// Writes Last_ApTreeIndex into the registry store as the previous run would have.
  void StoreLastIndex(int32_t value) {
    RegistryStore store(RegistryFile());
    ASSERT_TRUE(store.OpenKey("\\SOFTWARE\\Fenwarde\\Morvane", true));
    store.WriteInteger("Last_ApTreeIndex", value);
  }
  /// The stored Last_ApTreeIndex, or -1 when there is none.
  int32_t StoredLastIndex() {
    RegistryStore store(RegistryFile());
    if (!store.OpenKey("\\SOFTWARE\\Fenwarde\\Morvane", false) ||
        !store.ValueExists("Last_ApTreeIndex"))
      return -1;
    return store.ReadInteger("Last_ApTreeIndex");
  }

  /// The texts of the list, top to bottom.
  std::vector<std::string> ListItems() const {
    std::vector<std::string> out;
    for (int i = 0; i < form_->ApView->count(); ++i)
      out.push_back(form_->ApView->item(i)->text().toStdString());
    return out;
  }
  std::string SelectedItem() const {
    auto selected = form_->ApView->selectedItems();
    return selected.isEmpty() ? std::string("<none>") : selected.front()->text().toStdString();
  }
  std::string SelectedNode() const {
    QTreeWidgetItem* n = form_->ApTree->currentItem();
    return n && n->isSelected() ? n->text(0).toStdString() : std::string("<none>");
  }
  /// Selects a list item as a mouse click does.
  void ClickItem(const std::string& text) {
    auto found = form_->ApView->findItems(QString::fromStdString(text), Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty()) << text;
    form_->ApView->setCurrentItem(found.front());
    form_->ApViewClick();
  }
  /// Selects a tree node as a mouse click does.
  void ClickNode(int tree_index) {
    QTreeWidgetItem* node = form_->NodeAtTreeIndex(tree_index);
    ASSERT_NE(node, nullptr);
    form_->ApTree->setCurrentItem(node);
    form_->ApTreeClick();
  }
  void Key(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(target, &release);
  }
  static std::string Text(const QWidget* w) { return TMainForm::TextOf(w); }

  TempDir dir_;
  std::filesystem::path prog_;
  ScriptedDialogService dialogs_;
  RecordingDesktopServices desktop_;
  RecordingHotKeys hot_keys_;  // offscreen has no hot keys: registrations are recorded
  std::unique_ptr<TMainForm> form_;
};

}  // namespace mrv::test
