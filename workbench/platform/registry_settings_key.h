#pragma once
// The settings key of the user's registry store as the settings load and save see it.

#include <memory>
#include <string>

#include "core/settings.h"

namespace mrv {

/// The settings key (kSettingsKeyPath) of the registry store file at store_path; an empty
/// path means the user's store.
std::unique_ptr<SettingsKey> MakeRegistrySettingsKey(const std::string& store_path = {});

}  // namespace mrv
