#include "platform/ui/key_state.h"

#include <QGuiApplication>
#include <utility>

namespace {
ModifierSource g_modifierSource = nullptr;
}  // namespace

Qt::KeyboardModifiers HeldModifiers() {
  return g_modifierSource ? g_modifierSource() : QGuiApplication::queryKeyboardModifiers();
}

bool ShiftHeld() { return HeldModifiers() & Qt::ShiftModifier; }

bool ShiftAndCtrlHeld() {
  const Qt::KeyboardModifiers held = HeldModifiers();
  return (held & Qt::ShiftModifier) && (held & Qt::ControlModifier);
}

ModifierSource SetModifierSource(ModifierSource source) { return std::exchange(g_modifierSource, source); }
