#include "widgets/HotKeyPage.h"

#include <utility>

// The page's controls come with the hot-key service; until then it is an empty page.
THotKeyPage::THotKeyPage(mrv::AppSettings& settings, std::function<void()> register_hot_keys,
                         std::function<void()> unregister_hot_keys, QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      register_hot_keys_(std::move(register_hot_keys)),
      unregister_hot_keys_(std::move(unregister_hot_keys)) {
  setObjectName("HotKeyPage");
}

THotKeyPage::~THotKeyPage() = default;

void THotKeyPage::SettingsLoaded() {}
