// The pictures of the toolbar buttons: the desktop's icon for a standard action (freedesktop icon
// names; Debian's Adwaita theme when the desktop's own theme lacks one), the music font's glyphs
// for the music buttons, the palette's picture for the palette tools on the bars, the program's
// own mode cursors for the edit modes, and a small drawing for the rest. None is a placeholder
// text.
#pragma once

#include <QIcon>
#include <QSize>

// How a command's button is pictured.
enum class ButtonFaceKind { kNone, kTheme, kMusic, kPalette, kCursor, kDrawing };
ButtonFaceKind ButtonFaceOf(unsigned command);

// The button picture of `command` at `size`; a null icon for a command the table does not know
// (the caller keeps its own picture).
QIcon ButtonIcon(unsigned command, QSize size);

// The icon theme the desktop names, with Adwaita behind it; set once before the first icon.
void UseDesktopIconTheme();
