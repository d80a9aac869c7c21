/*
 * Checks which records are visible and which colour each one is drawn in. Tables of cases feed
 * small hand-made records, together with view settings and a drawing context, to the colour
 * functions. Many cases meet two conditions at once, so they fix which rule wins as well as what
 * each rule gives. The last test checks that the same settings are read from the right offsets of
 * a raw settings block.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "score/engine/record_colors.h"
#include "score/model/score_blocks.h"

namespace {

using Record = std::array<uint8_t, 32>;

// Builds a zeroed 32-byte record with just the fields the colour rules read. The voice is a 16-bit
// value at offset 24 for "cres" and "all8" and at 20 for the other tags; -1 stands for no voice.
// Stems keep theirs elsewhere, so the stem test sets it by hand.
Record Make(const char* tag, uint8_t flags, int voice = 0) {
  Record r{};
  std::memcpy(r.data(), tag, 4);
  r[record::kLength] = 32;
  r[record::kFlags] = flags;
  Put16(r.data(), std::strcmp(tag, "cres") == 0 || std::strcmp(tag, "all8") == 0 ? 24 : 20, voice);
  return r;
}

}  // namespace

TEST(RecordColors, Visibility) {
  // Selection reveals a hidden record on screen even when showHidden is off, but printing
  // overrides both.
  const struct {
    bool printing;
    uint8_t flags;
    bool showHidden, visible;
  } cases[] = {
      {false, 0, false, true},
      {true, record::kSelected, false, true},
      {false, record::kHidden, false, false},
      {false, record::kHidden | record::kSelected, false, true},
      {false, record::kHidden, true, true},
      {true, record::kHidden | record::kSelected, true, false},  // hidden records never print
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsRecordVisible(c.printing, c.flags, c.showHidden), c.visible)
        << c.printing << " " << int(c.flags) << " " << c.showHidden;
}

TEST(RecordColors, RulesInOrder) {
  auto editable = [](const uint8_t*) { return true; };
  // View flag 1 turns voice colours on, and voices wrap at four: voice 5 takes the colour of voice
  // 1, 0x0000FF. COLORREF keeps red in the low byte, so that is red.
  const struct {
    const char* name;
    const char* tag;
    uint8_t flags;
    int voice;
    uint32_t viewFlags;
    uint8_t controllerMode;
    bool showHidden, shapeEditable, activeStaff, systemSelected;
    int row;
    bool background;
    COLORREF color;
  } cases[] = {
      {"plain", "clef", 0, 0, 0, 0, false, false, true, false, 0, false, 0x000000},
      {"voice colour", "slur", 0, 2, 1, 0, false, false, true, false, 0, false, 0x00C000},
      {"voice mod 4", "cres", 0, 5, 1, 0, false, false, true, false, 0, false, 0x0000FF},
      {"no voice", "dyna", 0, -1, 1, 0, false, false, true, false, 0, false, 0x000000},
      {"voices ignored in plain mode", "slur", 0, 2, 0, 0, false, false, true, false, 0, false, 0x000000},
      {"hidden symbol", "clef", record::kHidden, 0, 1, 0, true, false, true, false, 0, false, 0x0080C0},
      {"hidden voiced span", "tieb", record::kHidden, 1, 1, 0, true, false, true, false, 0, false, 0x800080},
      {"hidden voiced span, plain mode", "tieb", record::kHidden, 1, 0, 0, true, false, true, false, 0, false,
       0x0080C0},
      {"edit shape", "slur", 0, 0, 0, 0, false, true, true, false, 0, false, 0x466AB5},
      {"inactive staff", "clef", 0, 0, 0x40, 0, false, false, false, false, 0, false, 0xC0C0C0},
      {"selected beats edit shape", "slur", record::kSelected, 0, 0, 0, false, true, true, false, 0, false,
       0xFF00FF},
      {"selected system", "clef", 0, 0, 0x40, 0, false, false, false, true, 0, false, 0xFF00FF},
      {"controller view greys the selection", "clef", record::kSelected, 0, 0, 2, false, false, true, false, 0,
       false, 0xDCDCDC},
      {"line view", "clef", 0, 0, 0, 0x13, false, false, true, false, 0, false, 0xDCDCDC},
      {"row 3 is always normal", "clef", record::kSelected, 0, 0, 3, false, false, true, false, 3, false, 0},
      {"controller background", "clef", 0, 0, 0, 0, false, false, true, false, 3, true, 0xDCDCDC},
  };
  for (const auto& c : cases) {
    // The expected colours are the defaults of ViewColors. A new view and context for each case
    // keep one case's settings out of the next.
    ViewColors view;
    view.flags = c.viewFlags;
    view.controllerMode = c.controllerMode;
    ColorContext ctx;
    ctx.showHidden = c.showHidden;
    // The callback stays unset in the other cases, so the colour rules must also work without one.
    if (c.shapeEditable) ctx.isShapeEditable = editable;
    ctx.activeStaff = c.activeStaff;
    ctx.systemSelected = c.systemSelected;
    ctx.row = c.row;
    ctx.controllerBackground = c.background;
    const Record r = Make(c.tag, c.flags, c.voice);
    EXPECT_EQ(GetObjectColor(view, ctx, r.data()), c.color) << c.name;
  }
}

TEST(RecordColors, StemsAndPartColours) {
  ViewColors view;
  view.flags = 1;
  ColorContext ctx;
  Record stem = Make("stem", 0);
  stem[19] = 0x43;  // voice 3 in the low six bits
  // 0x43 & 0x3F is 3, so the 0x40 bit must not change the voice; 0xFF0000 is blue in a COLORREF.
  EXPECT_EQ(GetStemColor(view, ctx, stem.data()), 0xFF0000u);

  view.flags = 2;
  ctx.instrumentColor = [](int voice) { return COLORREF(0x100 + voice); };
  // With flag 2 the callback gives the colour, 0x100 + 1 = 0x101. Voice -1 gets noVoice instead,
  // and with no flags the last argument comes back unchanged.
  EXPECT_EQ(GetVoiceColor(view, ctx, 1, 0x123), 0x101u);
  EXPECT_EQ(GetVoiceColor(view, ctx, -1, 0x123), view.noVoice);
  view.flags = 0;
  EXPECT_EQ(GetVoiceColor(view, ctx, 1, 0x123), 0x123u);
}

TEST(RecordColors, SettingsRecordOffsets) {
  uint8_t s[176] = {};
  // Each field gets a different value and the rest of the block is zero, so a wrong offset shows
  // up as a mismatch. The 0x2000 bit must not leak into ColorMode, which is 1.
  PutLE32(s, 0, 0x2001);
  PutLE32(s, 16, 0x111111);
  PutLE32(s, 60, 0x222222);
  PutLE32(s, 84, 0x333333);
  PutLE32(s, 100, 0x444444);
  s[104] = 0x12;
  const ViewColors v = ViewColors::FromSettings(s);
  EXPECT_EQ(v.ColorMode(), 1);
  EXPECT_EQ(v.normal, 0x111111u);
  EXPECT_EQ(v.hidden, 0x222222u);
  EXPECT_EQ(v.voice[3], 0x333333u);
  EXPECT_EQ(v.hiddenVoice[3], 0x444444u);
  EXPECT_TRUE(v.ControllerGreys());
}
