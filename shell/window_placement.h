// Window rectangles and control-bar layouts kept in the profile.
#pragma once

#include "settings/settings_profile.h"
#include "platform/win_types.h"

class QMainWindow;
class QWidget;

// The usable screen area in screen coordinates (the primary screen less panels and task bars).
RECT GetWorkArea();
// Stores the window's screen rectangle; false (nothing stored) while it is maximised or minimised.
bool SaveWindowRect(SettingId id, const QWidget& window);
// Moves the window to the stored rectangle clipped to the work area (converted to the parent's
// coordinates first for a child window); false, window unmoved, when nothing is stored.
bool RestoreWindowRect(SettingId id, QWidget& window);
// The dock layout of a frame under the profile section named by the string `sectionId`.
bool SaveBarStateById(unsigned sectionId, const QMainWindow& frame);
bool LoadBarStateById(unsigned sectionId, QMainWindow& frame);
