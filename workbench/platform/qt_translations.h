#pragma once
// Qt's own texts (file dialogs, standard buttons, context menus of edit boxes) in Japanese, as
// the rest of the workbench.

#include <QString>

namespace mrv {

/// Loads Qt's Japanese translations (qtbase_ja) from folder, or from Qt's own translations
/// folder when folder is empty, and installs them in the running application. False when
/// there is no application or the file cannot be loaded; Qt's texts then stay English.
bool InstallQtTranslations(const QString& folder = {});

}  // namespace mrv
