#pragma once
// A system icon as plain pixels for the window's side.
#include <windows.h>

#include "app/file_icon_source.h"

namespace tallowin::app::win32 {

// The icon's picture at its own size. Alpha comes from the colour bitmap when it carries
// any, else from the mask; a monochrome icon becomes black and white. Not valid() for a
// null or unreadable icon. The icon stays the caller's.
[[nodiscard]] IconPixels pixelsOfIcon(HICON icon);

}  // namespace tallowin::app::win32
