#pragma once
// What the windows tell the desktop dialog service: the window that owns its boxes and the
// folder picker of the workbench's own.

#include <functional>
#include <optional>
#include <string>

#include <QStringList>

class QWidget;

namespace mrv {

/// The window that owns the boxes when no window of the application is active (the main
/// window); nullptr for none. Not owned. A modal window that is open owns them first.
void SetDialogOwner(QWidget* owner);

/// A folder picker: title and initial folder in, the chosen folder or nothing out.
using FolderChooser = std::function<std::optional<std::string>(const std::string& title,
                                                               const std::string& initial_folder)>;
/// Routes the desktop service's ChooseFolder to chooser (the folder picker window); an empty
/// function restores Qt's folder dialog.
void SetFolderChooser(FolderChooser chooser);

/// Qt's name filters for "description|pattern|description|pattern...": each description keeps
/// its text, patterns separated by ";" become one list, and "*.*" matches every file, as it
/// does on the original platform.
QStringList QtNameFilters(const std::string& filter);

/// What the file dialog shows for each filter: the description as written when it names its
/// patterns itself ("全て(*.*)"), else Qt's "description (patterns)".
QStringList FilterCaptions(const std::string& filter);

}  // namespace mrv
