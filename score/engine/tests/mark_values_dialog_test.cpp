// The values dialog of the Properties mode: sliders kept in order, the default buttons, None, and a
// scripted run through the program's service.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSlider>

#include "platform/ui/modal.h"
#include "score/engine/mark_values_dialog.h"

namespace {

// The current values 60 and 90, the defaults 70 and 100 and the factory pair 50 and 105 all
// differ, so the numbers alone tell a test which pair a button has used. With rising set, the
// first value may not exceed the second.
MarkValuesRequest CrescendoHairpin() {
  MarkValuesRequest r;
  r.caption = "Hairpin Properties";
  r.applyText = "Apply this velocity range to all Hairpins?";
  r.label1 = "Start:", r.label2 = "Ending:";
  r.value1 = 60, r.value2 = 90;
  r.minimum = 10, r.maximum = 127;
  r.default1 = 70, r.default2 = 100;
  r.factory1 = 50, r.factory2 = 105;
  r.rising = true;
  return r;
}

// Looks a button up by its visible text and gives nullptr if no button has it, so a changed
// caption also ends up as a failure.
QPushButton* Button(QDialog& dialog, const char* text) {
  for (QPushButton* b : dialog.findChildren<QPushButton*>())
    if (b->text() == QString::fromLatin1(text)) return b;
  return nullptr;
}

// From 60 and 90, a start of 110 lifts the end to 110, and an end of 30 then pulls the start down
// to 30. The slider moved last wins and the other gives way.
TEST(MarkValuesDlg, RisingSlidersDragEachOther) {
  CMarkValuesDlg dialog(CrescendoHairpin());
  EXPECT_EQ(dialog.windowTitle(), "Hairpin Properties");
  dialog.Slider(0)->setValue(110);
  EXPECT_EQ(dialog.Values().value2, 110) << "the end follows a start moved past it";
  dialog.Slider(1)->setValue(30);
  EXPECT_EQ(dialog.Values().value1, 30) << "the start follows an end moved below it";
  EXPECT_LE(dialog.Values().value1, dialog.Values().value2);
}

// The first button only moves the sliders to the default pair. The second replaces the default
// pair itself by the factory pair, and defaultsChanged tells the caller that there are new
// defaults to take over.
TEST(MarkValuesDlg, DefaultButtons) {
  CMarkValuesDlg dialog(CrescendoHairpin());
  ASSERT_NE(Button(dialog, "Back to default"), nullptr);
  Button(dialog, "Back to default")->click();
  EXPECT_EQ(std::make_pair(dialog.Values().value1, dialog.Values().value2), std::make_pair(70, 100));
  EXPECT_FALSE(dialog.Values().defaultsChanged);
  Button(dialog, "Reset Defaults")->click();
  const MarkValuesRequest r = dialog.Values();
  EXPECT_TRUE(r.defaultsChanged);
  EXPECT_EQ(std::make_pair(r.default1, r.default2), std::make_pair(50, 105)) << "the factory pair";
}

// A slur uses value2 alone: the first slider is hidden, and the slider with index 1 is the one
// that the box switches off.
TEST(MarkValuesDlg, NoneDisablesTheSecondSlider) {
  MarkValuesRequest slur;
  slur.caption = "Slur Properties";
  slur.value2 = 25, slur.minimum = 10, slur.maximum = 50;
  slur.hideSlider1 = true, slur.showNone = true;
  CMarkValuesDlg dialog(slur);
  EXPECT_TRUE(dialog.Slider(1)->isEnabled());
  QCheckBox* none = nullptr;
  for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
    if (box->text() == "None") none = box;
  ASSERT_NE(none, nullptr);
  none->setChecked(true);
  EXPECT_FALSE(dialog.Slider(1)->isEnabled());
  EXPECT_TRUE(dialog.Values().none);
}

// The program's service runs the dialog modally: a script ticks apply to all, moves the end and
// presses OK; Cancel gives false.
TEST(MarkValuesDlg, ScriptedRunThroughTheService) {
  // A script left in the queue could run in place of this test's own, so the queue is emptied here
  // and again at the end.
  ClearModalScripts();
  // The script is queued first because RunMarkValuesDialog does not return until the dialog is
  // closed.
  PushModalScript([](QDialog& shown) {
    auto& dialog = static_cast<CMarkValuesDlg&>(shown);
    for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
      if (box->text().startsWith("Apply this velocity")) box->setChecked(true);
    dialog.Slider(1)->setValue(120);
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  MarkValuesRequest r = CrescendoHairpin();
  ASSERT_TRUE(RunMarkValuesDialog(&r));
  EXPECT_TRUE(r.applyToAll);
  EXPECT_EQ(std::make_pair(r.value1, r.value2), std::make_pair(60, 120));
  PushModalScript([](QDialog& shown) { shown.reject(); });
  MarkValuesRequest cancelled = CrescendoHairpin();
  EXPECT_FALSE(RunMarkValuesDialog(&cancelled));
  EXPECT_EQ(cancelled.value2, 90);
  ClearModalScripts();
}

}  // namespace
