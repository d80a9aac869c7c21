/*
 * Stores window rectangles in screen coordinates and puts them back clipped to the primary
 * screen's available area, and keeps dock layouts as Qt's opaque state bytes. Saving and restoring
 * must agree on the rectangle's meaning: the outer frame for a top-level window, the plain widget
 * area for a child.
 */
#include "shell/window_placement.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QWidget>

#include "platform/profile.h"
#include "platform/resources.h"

namespace {

const QString kBarStateEntry = QStringLiteral("State");

// Adds the width to x because QRect::right() is x + width - 1, while a RECT's right and bottom lie
// one past the last pixel.
RECT ToRect(const QRect& r) { return MakeRect(r.x(), r.y(), r.x() + r.width(), r.y() + r.height()); }

}  // namespace

RECT GetWorkArea() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return MakeRect(0, 0, 0, 0);
  return ToRect(screen->availableGeometry());
}

bool SaveWindowRect(SettingId id, const QWidget& window) {
  if (window.isMaximized() || window.isMinimized()) return false;
  const QRect r = window.isWindow() ? window.frameGeometry()
                                    : QRect(window.mapToGlobal(QPoint(0, 0)), window.size());
  return WriteSettingRect(id, ToRect(r));
}

bool RestoreWindowRect(SettingId id, QWidget& window) {
  const RECT work = GetWorkArea();
  RECT r;
  if (!GetSettingRect(id, &r)) return false;
  if (QWidget* parent = window.isWindow() ? nullptr : window.parentWidget()) {
    const QPoint origin = parent->mapFromGlobal(QPoint(r.left, r.top));
    // Shifts both corners by the same amount, so the size survives the change to the parent's
    // coordinates.
    OffsetRect(&r, origin.x() - r.left, origin.y() - r.top);
  }
  RECT clipped;
  IntersectRect(&clipped, r, work);
  const QRect target(clipped.left, clipped.top, clipped.right - clipped.left, clipped.bottom - clipped.top);
  if (window.isWindow()) {
    // The stored rectangle includes the frame; the geometry excludes it.
    const QRect frame = window.frameGeometry(), inner = window.geometry();
    // Shrinks the target by the frame's borders: with a 30 pixel title bar the inner top is set 30
    // below the stored top.
    window.setGeometry(target.adjusted(inner.left() - frame.left(), inner.top() - frame.top(),
                                       inner.right() - frame.right(), inner.bottom() - frame.bottom()));
  } else {
    window.setGeometry(target);
  }
  return true;
}

bool SaveBarStateById(unsigned sectionId, const QMainWindow& frame) {
  const QString section = LoadResString(sectionId);
  if (section.isEmpty()) return false;
  return ProfileWriteBinary(section, kBarStateEntry, frame.saveState());
}

bool LoadBarStateById(unsigned sectionId, QMainWindow& frame) {
  const QString section = LoadResString(sectionId);
  QByteArray state;
  if (section.isEmpty() || !ProfileGetBinary(section, kBarStateEntry, &state)) return false;
  return frame.restoreState(state);
}
