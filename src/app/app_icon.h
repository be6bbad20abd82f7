#pragma once
// The program's icon: the one the desktop's icon theme installs under the
// program's id (data/io.github.tolvane.Tolvane.svg), else the same picture
// drawn here, at the sizes a window system asks for (Qt reads no SVG without
// its SVG module).
#include <QIcon>

namespace tolvane::gui {

// The desktop entry's name, the id the icon theme knows the icon by, and the
// window's app id on Wayland.
inline constexpr const char* kDesktopId = "io.github.tolvane.Tolvane";

QIcon AppIcon();

}  // namespace tolvane::gui
