// Colour and visibility of the records a staff draws.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/win_types.h"
#include "score/engine/draw_options.h"

// The colours and flags of the view settings that drawing reads.
struct ViewColors {
  static constexpr uint32_t kColorModeMask = 0x3;  // 0 plain, 1 voice colours, 2 part colours
  static constexpr uint32_t kGreyInactive = 0x40;
  static constexpr uint32_t kPrintInBlack = 0x200;
  static constexpr uint32_t kShowExtents = 0x2000;

  uint32_t flags = 0x000282F0;
  COLORREF normal = 0x000000;
  COLORREF greyed = 0xDCDCDC;
  COLORREF hidden = 0x0080C0;
  COLORREF noVoice = 0x000000;
  COLORREF voice[4] = {0x000000, 0x0000FF, 0x00C000, 0xFF0000};
  COLORREF hiddenVoice[4] = {0x808080, 0x800080, 0x00FFFF, 0xFFFF00};
  uint8_t controllerMode = 0x10;  // low four bits: graphical-controller display mode

  // From the stored 176-byte view settings record.
  static ViewColors FromSettings(const uint8_t* settings);

  int ColorMode() const { return static_cast<int>(flags & kColorModeMask); }
  // Filled View and Line View draw the whole score greyed.
  bool ControllerGreys() const { return (controllerMode & 0x0F) == 2 || (controllerMode & 0x0F) == 3; }
};

constexpr COLORREF kEditShapeColor = 0x466AB5;
constexpr COLORREF kInactiveStaffColor = 0xC0C0C0;

// What else decides a record's colour.
struct ColorContext {
  bool showHidden = false;        // palette flag 0x10000
  bool activeStaff = true;        // the painted staff is row 0's staff
  bool systemSelected = false;    // bit 7 of the system's first byte
  int row = 0;
  bool controllerBackground = false;
  std::function<bool(const uint8_t* tag)> isShapeEditable;  // null: nothing is
  std::function<COLORREF(int voice)> instrumentColor;       // part colours; null: the colour passed in
};

// A record without its hidden bit is visible; a hidden one only on screen, and only when selected
// or when hidden symbols are shown.
bool IsRecordVisible(bool printing, uint8_t flags, bool showHidden);

COLORREF GetVoiceColor(const ViewColors& view, const ColorContext& ctx, int voice, COLORREF color);

// The voice a record's colour follows: "all8" and "cres" at byte 24, "dyna", "tieb", "tril" and
// "slur" at byte 20; false for other tags.
bool RecordVoice(const uint8_t* record, int* voice);

COLORREF GetObjectColor(const ViewColors& view, const ColorContext& ctx, const uint8_t* record);
// The same rules for a stem, whose voice is the low six bits of byte 19.
COLORREF GetStemColor(const ViewColors& view, const ColorContext& ctx, const uint8_t* stem);
