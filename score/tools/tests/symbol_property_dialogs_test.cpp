// The symbol property dialogs: the arpeggio's byte and slider positions and its defaults, the
// range dialog's order flags and "None", the shared custom colours of the colour dialog and the
// step-drawing prompt.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QSlider>
#include <algorithm>
#include <iterator>

#include "platform/ui/draw_context.h"
#include "score/document/document_services.h"
#include "score/engine/mark_values_dialog.h"
#include "score/engine/engine_entry_points.h"
#include "score/engine/engine_state.h"
#include "score/engine/palette_tools.h"
#include "score/engine/arpeggio_prop_dialog.h"
#include "score/tools/color_dialog.h"
#include "score/engine/step_drawing_dialog.h"
#include "score/tools/tests/dialog_test.h"

namespace {

// Drives the dialogs through their own controls and checks the values they hand back. A dialog
// built on the stack is read directly, while one opened by a Run function or by StepDrawingStop is
// modal, so a script queued beforehand with PushModalScript must press its buttons and close it.
// Buttons are looked up by the number that serves as their object name. The colour table and the
// mode bits outlive a single dialog, so their tests save them and put them back.
QPushButton* ButtonOf(QDialog& d, int id) { return d.findChild<QPushButton*>(QString::number(id)); }

TEST(ArpeggioDialog, PlayBytesAndSliderPositions) {
  // The exact bytes lie 32 apart and come back unchanged: position 3 is 96. 50 and 200 match no
  // stop and land in the middle, so they are read back as 64; 200 is not clamped to position 4.
  const struct {
    int byte, position, saved;
  } cases[] = {{0, 0, 0}, {32, 1, 32}, {50, 2, 64}, {64, 2, 64}, {96, 3, 96}, {128, 4, 128}, {200, 2, 64}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.byte);
    CArpeggioPropDlg dialog;
    dialog.SetFromPlayValue(c.byte);
    EXPECT_EQ(dialog.Slider()->value(), c.position);
    EXPECT_EQ(dialog.GetPlayValue(), c.saved);
  }
}

class ArpeggioDefaults : public DialogTest {};

TEST_F(ArpeggioDefaults, ResetTakesEffectWithOkOnly) {
  ArpeggioDialogValues values;
  values.playback = 128;
  values.storedDefault = 96;
  {
    SCOPED_TRACE("Back to default, then Reset and Back to default again");
    CArpeggioPropDlg dialog(values);
    // The slider starts at playback 128 and Back moves it to the stored default, 96.
    ButtonOf(dialog, CArpeggioPropDlg::kBackId)->click();
    EXPECT_EQ(dialog.GetPlayValue(), 96);
    // Reset replaces the default that Back uses, so the next Back gives 64 instead of 96, before
    // any OK.
    ButtonOf(dialog, CArpeggioPropDlg::kResetId)->click();
    ButtonOf(dialog, CArpeggioPropDlg::kBackId)->click();
    EXPECT_EQ(dialog.GetPlayValue(), 64);
  }
  PushModalScript([](QDialog& d) {
    ButtonOf(d, CArpeggioPropDlg::kResetId)->click();
    d.reject();
  });
  // Each run gets its own copy, so what one run writes cannot reach the next.
  ArpeggioDialogValues cancelled = values;
  EXPECT_FALSE(RunArpeggioDialog(&cancelled));
  EXPECT_FALSE(cancelled.resetDefault);
  PushModalScript([](QDialog& d) {
    ButtonOf(d, CArpeggioPropDlg::kResetId)->click();
    static_cast<CArpeggioPropDlg&>(d).ApplyToAll()->setChecked(true);
    PressOk(d);
  });
  ArpeggioDialogValues accepted = values;
  ASSERT_TRUE(RunArpeggioDialog(&accepted));
  EXPECT_TRUE(accepted.resetDefault);
  EXPECT_TRUE(accepted.applyToAll);
  EXPECT_FALSE(accepted.asDefault);
  // Reset changes the default and not the slider, so OK returns the playback the dialog opened
  // with.
  EXPECT_EQ(accepted.playback, 128);
}

class RangeDialog : public DialogTest {};

// Rising keeps value1 at or below value2, falling the reverse, and equal values are allowed. The
// slider that moved keeps its place and the other follows: from 40 and 60 with rising set, moving
// the second to 20 gives 20 and 20.
TEST_F(RangeDialog, OrderFlagsDragTheOtherSliderAndNoneDisablesTheSecond) {
  MarkValuesRequest request;
  request.minimum = 0;
  request.maximum = 100;
  request.value1 = 40;
  request.value2 = 60;
  const struct {
    const char* what;
    bool rising, falling;
    // Index of the slider to move, 0 for the first and 1 for the second, and its new value.
    int moved, to;
    int first, second;
  } cases[] = {
      {"second not below first: second dragged below", true, false, 1, 20, 20, 20},
      {"second not below first: first dragged above", true, false, 0, 80, 80, 80},
      {"first not below second: first dragged below", false, true, 0, 30, 30, 30},
      {"first not below second: second dragged above", false, true, 1, 90, 90, 90},
      {"no order", false, false, 1, 10, 40, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MarkValuesRequest r = request;
    r.rising = c.rising;
    r.falling = c.falling;
    // A falling range must start with value1 the larger, here 60 and 40, or the request would
    // break its own order before a slider moves.
    if (c.falling) std::swap(r.value1, r.value2);
    CMarkValuesDlg dialog(r);
    dialog.Slider(c.moved)->setValue(c.to);
    EXPECT_EQ(dialog.Values().value1, c.first);
    EXPECT_EQ(dialog.Values().value2, c.second);
  }
  // Current, default and factory values all differ, so each number checked below shows which set
  // it came from.
  MarkValuesRequest r = request;
  r.showNone = true;
  r.none = false;
  r.defaultNone = true;
  r.default1 = 5;
  r.default2 = 7;
  r.factory1 = 11;
  r.factory2 = 13;
  CMarkValuesDlg dialog(r);
  dialog.show();
  auto* none = dialog.findChild<QCheckBox*>(QStringLiteral("1197"));
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(dialog.Slider(1)->isEnabled());
  none->setChecked(true);
  EXPECT_FALSE(dialog.Slider(1)->isEnabled());
  // Cleared first, so that the tick found after Back to default can only come from defaultNone.
  none->setChecked(false);
  dialog.BackToDefault();
  EXPECT_TRUE(none->isChecked()) << "Back to default takes the default None";
  EXPECT_EQ(dialog.Values().value1, 5);
  EXPECT_FALSE(dialog.Slider(1)->isEnabled());
  dialog.ResetDefaults();
  const MarkValuesRequest after = dialog.Values();
  EXPECT_TRUE(after.defaultsChanged);
  EXPECT_EQ(after.default1, 11);
  EXPECT_EQ(after.default2, 13);
  EXPECT_FALSE(after.defaultNone);
  EXPECT_EQ(after.value1, 5) << "Reset Defaults leaves the controls";
}

class ColourDialog : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    std::copy(std::begin(CustomColours), std::end(CustomColours), saved_);
    // The table as the program starts with it: seven pale colours and nine free entries.
    const COLORREF start[7] = {RGB(255, 255, 240), RGB(240, 240, 255), RGB(255, 240, 255), RGB(240, 255, 240),
                               RGB(240, 255, 255), RGB(255, 240, 240), RGB(240, 240, 240)};
    // The free mark 0xFFFFFFFF is not white, which is 0x00FFFFFF. The fill comes before the copy,
    // since it would otherwise wipe the seven colours.
    std::fill(std::begin(CustomColours), std::end(CustomColours), 0xFFFFFFFFu);
    std::copy(std::begin(start), std::end(start), CustomColours);
  }
  void TearDown() override {
    std::copy(std::begin(saved_), std::end(saved_), CustomColours);
    DialogTest::TearDown();
  }
  COLORREF saved_[16] = {};
};

TEST_F(ColourDialog, ChosenColoursJoinTheSharedTableAndTheSeventeenthReplacesEntryZero) {
  // Seven pale colours and nine free entries at the start: the initial colour fills entry 7.
  PushModalScript([](QDialog& d) {
    // The mask drops the byte above the three colour components, so only those are compared.
    EXPECT_EQ(FromQColor(QColorDialog::customColor(0)) & 0xFFFFFF, RGB(255, 255, 240));
    EXPECT_EQ(FromQColor(QColorDialog::customColor(15)) & 0xFFFFFF, RGB(255, 255, 255)) << "free entries show white";
    static_cast<QColorDialog&>(d).setCurrentColor(QColor(1, 2, 3));
    d.accept();
  });
  COLORREF colour = RGB(10, 20, 30);
  ASSERT_TRUE(RunColorDialog(&colour));
  EXPECT_EQ(colour, RGB(1, 2, 3));
  EXPECT_EQ(CustomColours[7], RGB(10, 20, 30));
  EXPECT_EQ(CustomColours[8], RGB(1, 2, 3));
  EXPECT_EQ(CustomColours[9], 0xFFFFFFFFu) << "a free entry shown white stays free";
  // Seven distinct colours take entries 9 to 15, which leaves no free entry.
  for (int i = 9; i < 16; ++i) AddCustomColor(RGB(100, 100, i));
  PushModalScript([](QDialog& d) {
    static_cast<QColorDialog&>(d).setCurrentColor(QColor(7, 7, 7));
    d.accept();
  });
  // This colour already sits in entry 8, so opening with it adds nothing and the colour chosen in
  // the dialog is the seventeenth.
  colour = RGB(1, 2, 3);
  ASSERT_TRUE(RunColorDialog(&colour));
  EXPECT_EQ(CustomColours[0], RGB(7, 7, 7)) << "the 17th distinct colour";
  PushModalScript([](QDialog& d) { d.reject(); });
  colour = RGB(1, 2, 3);
  EXPECT_FALSE(RunColorDialog(&colour));
  EXPECT_EQ(colour, RGB(1, 2, 3));
}

class StepDrawing : public DialogTest {};

// At namespace scope so that the lambda below can return a reference to it without capturing
// anything.
uint32_t g_stepModeBits = 0;

TEST_F(StepDrawing, CaptionAndCancelEndsTheMode) {
  // The previous source is put back on the last line. The checks in between are EXPECT, not
  // ASSERT, so a failed one still reaches that line.
  AppModeBitsSource* previous = SetAppModeBitsSource([]() -> uint32_t& { return g_stepModeBits; });
  uint32_t& bits = g_stepModeBits;
  const uint32_t saved = bits;
  bits |= kAppStepDrawing;
  QString caption;
  PushModalScript([&](QDialog& d) {
    caption = d.windowTitle();
    PressOk(d);
  });
  // The number is padded to four digits: 12 becomes 0012.
  StepDrawingStop(12, "stem");
  EXPECT_EQ(caption, QStringLiteral("0012 - stem"));
  EXPECT_TRUE(bits & kAppStepDrawing) << "OK goes on";
  PushModalScript([](QDialog& d) { d.reject(); });
  StepDrawingStop(340, "barl");
  EXPECT_FALSE(bits & kAppStepDrawing);
  bits = saved;
  SetAppModeBitsSource(previous);
}

}  // namespace
