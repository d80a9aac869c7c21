// The Tempo dialog: base note changes that keep the speed, the tempo edit's limits and the slider,
// the visibility box, beats the list does not hold, a missing record, the preview's ink, and the
// owners' runs on a request and on a metronome mark.
#include "score/engine/tempo_dialog.h"
#include "score/tools/tempo_request.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "platform/bytes.h"
#include "platform/ui/modal.h"
#include "score/tools/tests/dialog_test.h"
#include "score/document/document_services.h"
#include "score/engine/music_font.h"
#include "score/engine/palette_dispatch.h"
#include "score/model/record_fields.h"
#include "shell/message_box.h"

namespace {

// Drives the Tempo dialog through its child widgets, found by object name, and checks the beat,
// tempo and visibility it ends with. Most tests write a beat and a tempo into the dialog's own
// record, call the fill step directly and then act on the controls without a modal loop. The owner
// tests instead queue a script first, since the owner's run returns only after the dialog closes,
// and then read the values handed back. A beat is a number: 3 is a half, 4 a quarter, 5 an eighth,
// and 0x100 on top adds a dot.
QComboBox* BaseList(QDialog& d) { return d.findChild<QComboBox*>(QStringLiteral("1136")); }
QLineEdit* TempoEdit(QDialog& d) { return d.findChild<QLineEdit*>(QStringLiteral("1152")); }
QCheckBox* VisibilityBox(QDialog& d) { return d.findChild<QCheckBox*>(QStringLiteral("1040")); }
QSlider* Slider(QDialog& d) { return d.findChild<QSlider*>(QStringLiteral("1169")); }

// A dialog on a mark of `bpm` beats of `beat`, filled.
void Open(CTempoDlg& dialog, int beat, int bpm, int visibility = 1) {
  // The record has to be written before OnInitDialog, which fills the controls from it. A failed
  // ASSERT here leaves only this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to
  // stop as well.
  uint8_t* rec = dialog.Mark().GetRecord();
  ASSERT_NE(rec, nullptr);
  Put16(rec, tempo_mark::kBeatDuration, beat);
  Put16(rec, tempo_mark::kBpm, bpm);
  dialog.m_nVisibility = visibility;
  ASSERT_TRUE(dialog.OnInitDialog());
}

class TempoDialog : public DialogTest {};

}  // namespace

// A new base note rescales the tempo so that the music keeps its speed: 120 quarters are 60
// halves, or 120 / 1.5 = 80 dotted quarters (260 is 0x100 + 4). Eighths would need 240, so the
// upper limit of 200 wins and the speed is not kept there.
TEST_F(TempoDialog, BaseNotesKeepTheSpeedAndTheEditKeepsItsLimits) {
  const struct {
    const char* name;
    int beat, bpm;
    int entry;         // base note chosen, -1 none
    const char* typed; // tempo typed, null none
    int wantBeat, wantBpm, wantSlider;
    const char* shown;
  } cases[] = {
      {"quarter 120 to half", 4, 120, 3, nullptr, 3, 60, 6, "60"},
      {"quarter 120 to eighth is cut to 200", 4, 120, 0, nullptr, 5, 200, 20, "200"},
      {"quarter 120 to dotted quarter", 4, 120, 2, nullptr, 260, 80, 8, "80"},
      {"typing 25 stores 30", 4, 120, -1, "25", 4, 30, 3, "25"},
      {"typing 999 stores 200", 4, 120, -1, "999", 4, 200, 20, "999"},
      {"typing 125 rounds the slider", 4, 120, -1, "125", 4, 125, 13, "125"},
      {"an empty mark opens as quarter 120", 0, 0, -1, nullptr, 4, 120, 12, "120"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CTempoDlg dialog;
    ASSERT_NO_FATAL_FAILURE(Open(dialog, c.beat, c.bpm));
    if (c.entry >= 0) BaseList(dialog)->setCurrentIndex(c.entry);
    if (c.typed) TempoEdit(dialog)->setText(QString::fromLatin1(c.typed));
    EXPECT_EQ(dialog.Beat(), c.wantBeat);
    // The stored tempo is limited while the typed text stays as it was: "25" remains in the edit
    // but 30 is stored.
    EXPECT_EQ(dialog.BeatsPerMinute(), c.wantBpm);
    // The slider counts in tens, rounded: 125 gives 13. Its move must not write back, or the edit
    // would turn into 130.
    EXPECT_EQ(Slider(dialog)->value(), c.wantSlider);
    EXPECT_EQ(TempoEdit(dialog)->text(), QString::fromLatin1(c.shown));
    // OK reads the edit again, so text outside the range has to be limited a second time.
    dialog.accept();
    EXPECT_EQ(dialog.BeatsPerMinute(), c.wantBpm) << "OK reads the edit within 30..200";
  }
}

TEST_F(TempoDialog, TheSliderAndTheSpinWriteTheEdit) {
  CTempoDlg dialog;
  ASSERT_NO_FATAL_FAILURE(Open(dialog, 4, 120));
  Slider(dialog)->setValue(9);
  EXPECT_EQ(TempoEdit(dialog)->text(), "90");
  EXPECT_EQ(dialog.BeatsPerMinute(), 90);
  TempoEdit(dialog)->setText("200");
  dialog.m_pSpin->Step(1);
  EXPECT_EQ(dialog.BeatsPerMinute(), 200) << "the spin stops at its range";
  dialog.m_pSpin->Step(-1);
  EXPECT_EQ(dialog.BeatsPerMinute(), 199);
  // 199 rounds to 20, where the slider already stood, and the exact 199 survives.
  EXPECT_EQ(Slider(dialog)->value(), 20);
}

TEST_F(TempoDialog, VisibilityAndBeatsTheListLacks) {
  {
    SCOPED_TRACE("not applicable: checked, disabled, kept");
    CTempoDlg dialog;
    // A visibility of -1 means the choice does not apply; OK must hand back -1, not the 1 that the
    // ticked box suggests.
    ASSERT_NO_FATAL_FAILURE(Open(dialog, 4, 100, -1));
    EXPECT_TRUE(VisibilityBox(dialog)->isChecked());
    EXPECT_FALSE(VisibilityBox(dialog)->isEnabled());
    dialog.accept();
    EXPECT_EQ(dialog.m_nVisibility, -1);
  }
  {
    SCOPED_TRACE("a dotted half shows quarter and OK stores a quarter");
    CTempoDlg dialog;
    // 0x103 is a half with the dot bit. Only the beat falls back to a quarter; the 40 is kept as
    // it is, not converted to the 120 quarters of equal speed.
    ASSERT_NO_FATAL_FAILURE(Open(dialog, 0x103, 40));
    EXPECT_EQ(BaseList(dialog)->currentText(), "quarter");
    dialog.accept();
    EXPECT_EQ(dialog.Beat(), 4);
    EXPECT_EQ(dialog.BeatsPerMinute(), 40);
  }
  {
    SCOPED_TRACE("unticking hides the mark");
    CTempoDlg dialog;
    ASSERT_NO_FATAL_FAILURE(Open(dialog, 4, 100, 1));
    // click() acts as a user would and emits clicked; setChecked() would emit only the toggle
    // signals.
    VisibilityBox(dialog)->click();
    EXPECT_EQ(dialog.m_nVisibility, 0);
    dialog.accept();
    EXPECT_EQ(dialog.m_nVisibility, 0);
  }
}

TEST_F(TempoDialog, WithoutARecordItCancelsAtOnce) {
  CTempoDlg dialog;
  // No modal script is queued, so the run has to end by itself before anything is shown.
  dialog.Mark().Attach(nullptr, -1, -1);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_TRUE(ModalLog().isEmpty()) << "the dialog never showed";
}

TEST_F(TempoDialog, ThePreviewInksTheMarkGreyWhenHidden) {
  CheckMusicFont();
  ASSERT_TRUE(RegisterMusicFont());
  // The darkest channel value of an image; the preview's background is the window colour.
  auto darkest = [](const QImage& image) {
    // Starting from white, the minimum can only fall, and an image without pixels gives 255.
    int dark = 255;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) dark = std::min(dark, qGray(image.pixel(x, y)));
    return dark;
  };
  CTempoDlg dialog;
  ASSERT_NO_FATAL_FAILURE(Open(dialog, 4, 120, 1));
  const int shown = darkest(dialog.m_pPreview->Render(QSize(180, 60)));
  VisibilityBox(dialog)->click();
  const int hidden = darkest(dialog.m_pPreview->Render(QSize(180, 60)));
  const int grey = qGray(dialog.palette().color(QPalette::Disabled, QPalette::WindowText).rgb());
  EXPECT_LT(shown, 64) << "the mark in the window text colour";
  // The margin of 8 allows for small differences in the drawn grey. This bound alone would also
  // pass on a preview without ink, hence the upper bound that follows.
  EXPECT_GE(hidden, grey - 8) << "nothing darker than the grey text";
  EXPECT_LT(hidden, 240) << "the grey mark is drawn";
  dialog.m_pPreview->SetMark(nullptr, 0);
  EXPECT_EQ(dialog.m_pPreview->Render(QSize(20, 20)).pixel(5, 5), dialog.palette().color(QPalette::Button).rgb())
      << "no mark: the face colour";
}

TEST_F(TempoDialog, OwnersRunItThroughRunModal) {
  {
    SCOPED_TRACE("a request: quarter 120 to half");
    TempoRequest request;
    request.tempo = 120;
    request.beat = 4;
    request.visibility = 0;
    PushModalScript([](QDialog& d) {
      // EXPECT lets the script go on to PressOk after a mismatch, where ASSERT would return with
      // the dialog still open.
      EXPECT_FALSE(VisibilityBox(d)->isChecked());
      BaseList(d)->setCurrentIndex(3);
      PressOk(d);
    });
    ASSERT_TRUE(RunTempoRequest(request));
    EXPECT_EQ(request.beat, 3);
    // The request hands back its tempo in quarters: 60 halves are 120 quarters.
    EXPECT_EQ(request.quarterTempo, 120) << "the speed stays";
    EXPECT_EQ(request.visibility, 0);
  }
  {
    SCOPED_TRACE("a request's beat counts from the quarter tempo");
    TempoRequest request;
    request.tempo = 120;
    request.beat = 3;
    PushModalScript([](QDialog& d) {
      // 120 quarters open as 60 halves, and the 45 typed next comes back as 90 quarters.
      EXPECT_EQ(TempoEdit(d)->text(), "60");
      TempoEdit(d)->setText("45");
      PressOk(d);
    });
    ASSERT_TRUE(RunTempoRequest(request));
    EXPECT_EQ(request.quarterTempo, 90);
  }
  {
    SCOPED_TRACE("a metronome mark, Cancel");
    MetronomeValues values{5, 144};
    PushModalScript([](QDialog& d) { d.reject(); });
    EXPECT_FALSE(RunMetronomeTempo(&values));
    // Cancel leaves the caller's values as they were.
    EXPECT_EQ(values.tempo, 144);
  }
  {
    SCOPED_TRACE("a metronome mark: no visibility to choose");
    MetronomeValues values{5, 144};
    PushModalScript([](QDialog& d) {
      EXPECT_FALSE(VisibilityBox(d)->isEnabled());
      TempoEdit(d)->setText("96");
      PressOk(d);
    });
    ASSERT_TRUE(RunMetronomeTempo(&values));
    EXPECT_EQ(values.beat, 5);
    // Here the tempo counts the mark's own beat, so 96 eighths come back as 96 and not as 48
    // quarters.
    EXPECT_EQ(values.tempo, 96);
  }
}
