#pragma once
// The page "ホットキー" of the settings dialog: five key fields with their "有効" boxes, and the
// buttons 変更 and 適用 that release and register the hot keys.

#include <QWidget>
#include <array>
#include <functional>

#include "core/settings.h"

class QCheckBox;
class QGroupBox;
class QPushButton;

namespace mrv {
class HotKeyField;  // widgets/HotKeyField.h
}  // namespace mrv

class THotKeyPage : public QWidget {
  Q_OBJECT

 public:
  /// settings: the one AppSettings, edited at once. The hooks are the main window's
  /// RegisterHotKeys and UnregisterHotKeys; either may be empty. The page starts locked.
  THotKeyPage(mrv::AppSettings& settings, std::function<void()> register_hot_keys,
              std::function<void()> unregister_hot_keys, QWidget* parent = nullptr);
  ~THotKeyPage() override;

  /// Shows the values of the settings in the fields (after each load); registers nothing.
  void SettingsLoaded();

  /// Locked to editing: the hot keys are released, the fields, boxes and 適用 enabled, 変更
  /// disabled.
  void HotKeyChangeBtnClick();
  /// Editing to locked: the fields, boxes and 適用 disabled, 変更 enabled, then the hot keys
  /// registered with the values now in the settings. Nothing is saved.
  void HotKeyApplyBtnClick();
  /// True between 変更 and 適用.
  bool Editing() const { return editing_; }

  /// Controls, named as the page names them (objectName too). Index n - 1 is hot key n.
  std::array<QGroupBox*, 5> Groups{};
  std::array<mrv::HotKeyField*, 5> HotKey{};  ///< HotKey1 to HotKey5
  std::array<QCheckBox*, 5> HotKeyEnable{};   ///< HotKey1Enable to HotKey5Enable, "有効"
  QPushButton* HotKeyChangeBtn = nullptr;     ///< "変更"
  QPushButton* HotKeyApplyBtn = nullptr;      ///< "適用"

 private:
  void SetEditing(bool editing);

  mrv::AppSettings& settings_;
  std::function<void()> register_hot_keys_;
  std::function<void()> unregister_hot_keys_;
  bool editing_ = false;
};
