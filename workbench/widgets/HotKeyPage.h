#pragma once
// The page "ホットキー" of the settings dialog: five key fields with their "有効" boxes, and the
// buttons 変更 and 適用 that release and register the hot keys.

#include <QWidget>
#include <functional>

#include "core/settings.h"

class THotKeyPage : public QWidget {
  Q_OBJECT

 public:
  /// settings: the one AppSettings, edited at once. The hooks are the main window's
  /// RegisterHotKeys and UnregisterHotKeys; either may be empty.
  THotKeyPage(mrv::AppSettings& settings, std::function<void()> register_hot_keys,
              std::function<void()> unregister_hot_keys, QWidget* parent = nullptr);
  ~THotKeyPage() override;

  /// Shows the values of the settings in the fields (after each load).
  void SettingsLoaded();

 private:
  mrv::AppSettings& settings_;
  std::function<void()> register_hot_keys_;
  std::function<void()> unregister_hot_keys_;
};
