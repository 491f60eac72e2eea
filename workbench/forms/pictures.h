#pragma once
// The workbench's own pictures (tool bar, picture buttons, tree nodes), drawn at run time so
// the program folder needs no image files and no icon theme.

#include <QIcon>
#include <QImage>
#include <vector>

namespace mrv {

enum class Picture {
  Make,     ///< tool bar: run the make command
  Rebuild,  ///< tool bar: run the rebuild command
  Console,  ///< tool bar: start the console
  Filer,    ///< tool bar: start the file manager
  Tool,     ///< tool bar: start tool 1
  Edit,     ///< picture button: edit the project
  Apply,    ///< picture button: apply the edit
  Cancel,   ///< picture button: discard the edit
  Viewer,   ///< picture button: log to the viewer
  Paste,    ///< picture button: paste the clipboard
  EnvRoot,  ///< tree: an environment root
  Project,  ///< tree: a project
  Program,  ///< the program's own icon
};

/// The PNG files of the program's icon under program_folder/icons/hicolor (as the build stages
/// them), read on any thread; none when there are none.
std::vector<QImage> ProgramIconImages(const QString& program_folder);
/// The program's icon from those files; a null icon when there are none.
QIcon ProgramIconFiles(const QString& program_folder);
/// The program's icon from images of ProgramIconImages, or drawn when there are none.
QIcon ProgramIcon(std::vector<QImage> images);

/// The picture as an icon (16 and 32 pixels). The program's own icon comes from the icon files
/// of the program folder when they are there.
QIcon PictureIcon(Picture picture);

}  // namespace mrv
