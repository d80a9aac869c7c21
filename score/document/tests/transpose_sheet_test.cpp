// The Transpose sheet driven by scripts over the fixture score (a piano part in G major, five
// measures on two systems): the remembered options and their record, the Type page's modes, key
// names and preview, the Limits page's range, staff and voice, and what OK hands back.
#include "score/document/transpose_sheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <cstring>

#include "platform/ui/draw_context.h"
#include "score/document/structure_dialogs.h"
#include "score/document/transpose_options.h"
#include "score/engine/music_font.h"
#include "score/model/model_services.h"
#include "score_doc_fixture.h"

namespace {

// The sheet's controls carry their numeric id, written in decimal, as object name. The result is
// null when the page has no child of type W with that name, so the type asked for must match the
// control as well as the id.
template <class W>
W* Control(QWidget* page, int id) {
  return page->findChild<W*>(QString::number(id));
}
void Press(QDialog& d, QDialogButtonBox::StandardButton which) {
  d.findChild<QDialogButtonBox*>()->button(which)->click();
}
// Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the signal is
// sent by hand to reach handlers that wait for it.
void Choose(QComboBox* list, int index) {
  list->setCurrentIndex(index);
  emit list->activated(index);
}

// The braces zero whatever the parameters do not cover, which the byte by byte comparison of a
// saved record depends on. Out of range numbers pass through as long as they fit a signed byte, so
// damaged records can be made here too.
TransposeSettings Record(uint16_t flags, int type, int direction, int halfSteps, int octaves, int strategy) {
  TransposeSettings r{};
  r.flags = flags;
  r.type = static_cast<int8_t>(type);
  r.direction = static_cast<int8_t>(direction);
  r.halfSteps = static_cast<int8_t>(halfSteps);
  r.octaves = static_cast<int8_t>(octaves);
  r.strategy = static_cast<int8_t>(strategy);
  return r;
}

// The program's messages as shown, in order.
class ShownMessages : public ScoreMessageService {
 public:
  // Answering at once keeps a message from blocking the test, and the recorded text is what the
  // checks read. The list grows over the whole test and is not cleared between messages.
  int ShowMessage(const QString& text, const QString&, unsigned) override {
    shown << text;
    return kOk;
  }
  QStringList shown;
};

// Opens the fixture score and fills a request as if the sheet had been called on staff 0, in G
// major (key 1) with clef 1, over measures 1 to 5. The options carry the uninitialised mark, so
// each test begins as a first start unless it changes the request before calling Run. Afterwards
// the tests read the answers from the same request.
class TransposeSheetTest : public ScoreDocTest {
 protected:
  void SetUp() override {
    ScoreDocTest::SetUp();
    CheckMusicFont();
    RegisterMusicFont();
    doc = Open(WriteFixture());
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(CursorSeekStaff(doc->GetScore()->GetHeader(), 0, 0, 0, 0, 0, 0, false));
    request.score = doc->GetScore();
    request.currentStaffId = doc->GetScore()->GetStaffId(0, 0);
    request.firstMeasure = 1;
    request.lastMeasure = 5;
    request.key = 1;
    request.clef = 1;
    request.options = Record(kTransposeUninitialised, 0, 0, 0, 0, 0);
  }
  // Runs the sheet with a script; the script's own checks run while it is open.
  bool Run(const std::function<void(CTransposeSheet&)>& script) {
    // The script has to be queued before the sheet is run, because the call below returns only
    // when the sheet is closed. A script must therefore end by pressing OK or Cancel, and the next
    // dialog to open must be the sheet, since the cast is unchecked.
    PushModalScript([&](QDialog& d) { script(static_cast<CTransposeSheet&>(d)); });
    return RunTransposeSheet(request, nullptr);
  }

  CEMFDoc* doc = nullptr;
  TransposeRequest request;
  ShownMessages messages;
  // Declared after messages so that it is destroyed first; the recorder then outlives its
  // installation as the message service.
  ScopedService<ScoreMessageService> messagesOn{SetScoreMessageService, &messages};
};

}  // namespace

// Loading replaces every damaged value by its default on its own: a strategy of 5 becomes 1 while
// the type, direction and half steps beside it are kept. A record with the uninitialised mark is
// ignored as a whole, so its 5 half steps and 1 octave do not come through. Flags are still read
// when the numbers are out of range, which is why moveRests is set and transposeSymbols is 0 in
// the last case.
TEST(TransposeOptions, TheRecordKeepsItsBytesAndReadsDamagedValuesAsDefaults) {
  const struct {
    const char* name;
    TransposeSettings stored;
    CTransposeOptions expected;
  } cases[] = {
      {"a first start", Record(kTransposeUninitialised, 0, 0, 5, 1, 0), CTransposeOptions{}},
      {"a strategy byte of 5", Record(0, 2, -1, 3, 0, 5), [] {
         CTransposeOptions o;
         o.type = 2, o.direction = -1, o.halfSteps = 3, o.transposeSymbols = 0, o.strategy = 1;
         return o;
       }()},
      {"values out of range", Record(kTransposeMoveRests, 7, 5, 40, -9, -3), [] {
         CTransposeOptions o;
         o.transposeSymbols = 0, o.moveRests = 1;
         return o;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CTransposeOptions o;
    // A value left over from before the load shows that loading also overwrites fields for which
    // the record has nothing usable.
    o.halfSteps = 9;
    o.LoadFromSettings(c.stored);
    const CTransposeOptions& e = c.expected;
    EXPECT_EQ(std::vector<int>({o.type, o.direction, o.halfSteps, o.enharmonic, o.octaves, o.adjustStems,
                                o.transposeSymbols, o.askChord, o.moveRests, o.strategy}),
              std::vector<int>({e.type, e.direction, e.halfSteps, e.enharmonic, e.octaves, e.adjustStems,
                                e.transposeSymbols, e.askChord, e.moveRests, e.strategy}));
  }
  // Every field survives a save and a load, all eight bytes of the record with it.
  const TransposeSettings full = Record(0x1F, 0, -1, -12, -2, 0);
  CTransposeOptions o;
  o.LoadFromSettings(full);
  TransposeSettings saved{};
  // With the target filled with 0xAA, the comparison succeeds only if saving writes each byte of
  // the record, including any that no option uses.
  std::memset(&saved, 0xAA, sizeof saved);
  o.SaveToSettings(saved);
  EXPECT_EQ(std::memcmp(&saved, &full, sizeof saved), 0);
  // The defaults packed into a record read back as the defaults and clear the mark.
  CTransposeOptions().SaveToSettings(saved);
  // Comparing the whole flag word, not one bit, proves that the uninitialised mark is gone and
  // that symbols are transposed by default.
  EXPECT_EQ(saved.flags, kTransposeSymbols);
  EXPECT_EQ(std::vector<int>({saved.type, saved.direction, saved.strategy}), std::vector<int>({1, 2, 1}));
}

// Accepting the untouched sheet must hand back its defaults: mode 1 for the key, the key in force
// as the first value and 2, the closest place, as the second.
TEST_F(TransposeSheetTest, AFirstStartOpensInKeyModeMovingToTheClosestPlace) {
  EXPECT_TRUE(Run([](CTransposeSheet& s) {
    QWidget* type = s.TypePage();
    EXPECT_EQ(s.windowTitle(), "Transpose");
    EXPECT_EQ(s.Tabs()->count(), 2);
    EXPECT_EQ(s.Tabs()->tabText(0), "Type");
    EXPECT_EQ(s.Tabs()->tabText(1), "Limits");
    EXPECT_TRUE(Control<QRadioButton>(type, CTransposeTypePage::kKeyRadio)->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(type, CTransposeTypePage::kMoveNotes)->isChecked());
    EXPECT_TRUE(Control<QRadioButton>(type, CTransposeTypePage::kClosestRadio)->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(type, CTransposeTypePage::kTransposeSymbols)->isChecked());
    EXPECT_EQ(Control<QComboBox>(type, CTransposeTypePage::kStrategy)->currentText(), "Link Accidentals to Key");
    // isVisibleTo asks whether the box would show if its page did, so the answer does not depend
    // on which tab is in front.
    EXPECT_FALSE(Control<QCheckBox>(type, CTransposeTypePage::kEnharmonic)->isVisibleTo(type));
    EXPECT_EQ(Control<QLabel>(type, CTransposeTypePage::kMajorName)->text(), "G Major") << "the key in force";
    EXPECT_EQ(Control<QLabel>(type, CTransposeTypePage::kMinorName)->text(), "E Minor");
    // The Limits page without a selection: the entire score, measures 1 to the last.
    QWidget* limits = s.LimitsPage();
    EXPECT_TRUE(Control<QRadioButton>(limits, CTransposeLimitsPage::kEntireRadio)->isChecked());
    EXPECT_EQ(Control<QLineEdit>(limits, CTransposeLimitsPage::kFromEdit)->text(), "1");
    EXPECT_EQ(Control<QLineEdit>(limits, CTransposeLimitsPage::kThroughEdit)->text(), "5");
    EXPECT_FALSE(Control<QLineEdit>(limits, CTransposeLimitsPage::kFromEdit)->isEnabled());
    EXPECT_EQ(Control<QComboBox>(limits, CTransposeLimitsPage::kPartList)->currentIndex(), 0);
    EXPECT_EQ(Control<QComboBox>(limits, CTransposeLimitsPage::kPartList)->count(), 3) << "All Parts and two staves";
    Press(s, QDialogButtonBox::Ok);
  }));
  EXPECT_EQ(request.mode, 1);
  EXPECT_EQ(request.values[0], 1);
  EXPECT_EQ(request.values[1], 2);
  EXPECT_EQ(request.options.flags, kTransposeSymbols) << "the record is marked initialised";
}

// The bar runs against the key number: -7 at the top is seven sharps and 7 at the bottom is seven
// flats. From the top, one page leads to 0, C major, and the next to 7, Cb major. A single step
// back gives 6, which is Gb major and is handed back as key -6.
TEST_F(TransposeSheetTest, TheScrollBarsEndsNameTheOutermostKeys) {
  EXPECT_TRUE(Run([](CTransposeSheet& s) {
    CTransposeTypePage* type = s.TypePage();
    // The labels are read anew at each call, so every check sees the names as the last scroll
    // action left them.
    auto names = [&] {
      return Control<QLabel>(type, CTransposeTypePage::kMajorName)->text() + "/" +
             Control<QLabel>(type, CTransposeTypePage::kMinorName)->text();
    };
    QScrollBar* bar = type->ScrollBar();
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(names(), "C# Major/A# Minor");
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(bar->value(), -7) << "the position stays in the range";
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(names(), "C Major/A Minor") << "a page down from the top stops at the middle";
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(names(), "Cb Major/Ab Minor");
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(names(), "Gb Major/Eb Minor");
    Press(s, QDialogButtonBox::Ok);
  }));
  EXPECT_EQ(request.values[0], -6);
}

// Goes back and forth between clef and pitch mode to show that changing the mode also resets
// choices on the other page. Part 0 is All Parts, so the current staff, number 0, stands at index
// 1. The second return to pitch mode needs part and voice chosen again, since the clef mode in
// between has dropped the voice.
TEST_F(TransposeSheetTest, ModesEnableTheirControlsAndKeepTheirStaff) {
  EXPECT_TRUE(Run([](CTransposeSheet& s) {
    CTransposeTypePage* type = s.TypePage();
    CTransposeLimitsPage* limits = s.LimitsPage();
    auto* parts = Control<QComboBox>(limits, CTransposeLimitsPage::kPartList);
    auto* voices = Control<QComboBox>(limits, CTransposeLimitsPage::kVoiceList);
    // Clef mode takes the current staff as its part and scrolls through the clefs.
    Control<QRadioButton>(type, CTransposeTypePage::kClefRadio)->click();
    EXPECT_EQ(parts->currentIndex(), 1);
    EXPECT_EQ(type->ScrollBar()->minimum(), 1);
    EXPECT_EQ(type->ScrollBar()->maximum(), 9);
    EXPECT_TRUE(Control<QLineEdit>(type, CTransposeTypePage::kOctavesEdit)->isEnabled());
    EXPECT_FALSE(Control<QCheckBox>(type, CTransposeTypePage::kMoveNotes)->isEnabled());
    EXPECT_FALSE(Control<QLineEdit>(type, CTransposeTypePage::kHalfStepsEdit)->isEnabled());
    EXPECT_FALSE(voices->isEnabled());
    // Change Pitch resets the part list; choosing a part enables the voice list.
    Control<QRadioButton>(type, CTransposeTypePage::kPitchRadio)->click();
    EXPECT_EQ(parts->currentIndex(), 0);
    EXPECT_FALSE(voices->isEnabled());
    EXPECT_FALSE(type->ScrollBar()->isEnabled());
    EXPECT_TRUE(Control<QLineEdit>(type, CTransposeTypePage::kHalfStepsEdit)->isEnabled());
    Choose(parts, 2);
    EXPECT_TRUE(voices->isEnabled());
    Choose(voices, 3);
    // Back in clef mode the clef mode's staff returns and the voice list goes.
    Control<QRadioButton>(type, CTransposeTypePage::kClefRadio)->click();
    EXPECT_EQ(parts->currentIndex(), 1);
    EXPECT_FALSE(voices->isEnabled());
    EXPECT_EQ(voices->currentIndex(), 0);
    Control<QRadioButton>(type, CTransposeTypePage::kPitchRadio)->click();
    Choose(parts, 2);
    Choose(voices, 3);
    Control<QLineEdit>(type, CTransposeTypePage::kHalfStepsEdit)->setText("-5");
    // "Ask for New Chord Symbol" only while chord symbols are transposed.
    auto* symbols = Control<QCheckBox>(type, CTransposeTypePage::kTransposeSymbols);
    symbols->setChecked(false);
    EXPECT_FALSE(Control<QCheckBox>(type, CTransposeTypePage::kAskChord)->isEnabled());
    symbols->setChecked(true);
    Press(s, QDialogButtonBox::Ok);
  }));
  EXPECT_EQ(request.mode, 2);
  EXPECT_EQ(request.values[2], -5);
  // Part index 2 is the second staff; the request holds its staff id plus one, not the list index.
  EXPECT_EQ(request.staff, 1 + doc->GetScore()->GetStaffId(0, 1));
  EXPECT_EQ(request.voice, 3);
  EXPECT_EQ(request.options.type, 2);
  EXPECT_EQ(request.options.halfSteps, -5);
}

// The through measure must lie between the typed first measure and the last of the score, so with
// 2 typed the message names 2 and 5, not 1 and 5. A refused value leaves the sheet open, and the
// script can correct it and press OK again.
TEST_F(TransposeSheetTest, AMeasureOutOfRangeKeepsTheSheetOpen) {
  EXPECT_TRUE(Run([this](CTransposeSheet& s) {
    QWidget* limits = s.LimitsPage();
    // The Limits page must be in front for the later tab change to count as leaving it; with Type
    // already current, setCurrentIndex(0) would do nothing.
    s.Tabs()->setCurrentWidget(s.LimitsPage());
    Control<QRadioButton>(limits, CTransposeLimitsPage::kMeasureRadio)->click();
    EXPECT_TRUE(Control<QLineEdit>(limits, CTransposeLimitsPage::kFromEdit)->isEnabled());
    Control<QLineEdit>(limits, CTransposeLimitsPage::kFromEdit)->setText("2");
    Control<QLineEdit>(limits, CTransposeLimitsPage::kThroughEdit)->setText("9");
    Press(s, QDialogButtonBox::Ok);
    EXPECT_TRUE(s.isVisible()) << "the through measure lies beyond the last";
    // Checked before the tab change below, because the list is cumulative and has to hold exactly
    // one message here.
    EXPECT_EQ(messages.shown, QStringList{"Please enter an integer between 2 and 5."});
    // Leaving the page checks it too.
    s.Tabs()->setCurrentIndex(0);
    EXPECT_EQ(s.Tabs()->currentWidget(), s.LimitsPage());
    Control<QLineEdit>(limits, CTransposeLimitsPage::kThroughEdit)->setText("4");
    Press(s, QDialogButtonBox::Ok);
  }));
  EXPECT_EQ(request.scope, 2);
  EXPECT_EQ(std::make_pair(request.typedFirst, request.typedLast), std::make_pair(2, 4));
}

// A selection of measures 2 to 3 fills both fields and picks its own radio button. The script
// cancels, so Run gives false, and the comparison after the closing bracket turns that into the
// expected result.
TEST_F(TransposeSheetTest, ASelectionOpensTheLimitsOnIt) {
  request.hasSelection = true;
  request.selectionFirst = 2, request.selectionLast = 3;
  EXPECT_TRUE(Run([](CTransposeSheet& s) {
    QWidget* limits = s.LimitsPage();
    EXPECT_TRUE(Control<QRadioButton>(limits, CTransposeLimitsPage::kSelectedRadio)->isChecked());
    EXPECT_EQ(Control<QLineEdit>(limits, CTransposeLimitsPage::kFromEdit)->text(), "2");
    EXPECT_EQ(Control<QLineEdit>(limits, CTransposeLimitsPage::kThroughEdit)->text(), "3");
    Press(s, QDialogButtonBox::Cancel);
  }) == false);
}

TEST_F(TransposeSheetTest, ThePreviewInksTheClefAndTheKeySignature) {
  CTransposePreview preview(nullptr);
  const RECT area{0, 0, 160, 100};
  // Ink in a column span of the image off the staff's lines (rows 30, 40, ..., 70).
  auto inked = [](const QImage& image, int left, int right) {
    // The paper colour is taken from a corner clear of staff, clef and signature, so the count
    // works whatever background the preview paints.
    const QRgb paper = image.pixel(150, 2);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = left; x < right; ++x) count += (y < 30 || y > 70 || y % 10 != 0) && image.pixel(x, y) != paper;
    return count;
  };
  // C major has no signature, so its second span must stay empty although the clef is drawn. Pitch
  // mode is given the clef and key of the first case, and still neither may appear.
  const struct {
    const char* name;
    int type, clef, key;
    bool clefInk, keyInk;
  } cases[] = {
      {"treble in D major, key mode", 1, 1, 2, true, true},
      {"bass in C major, clef mode", 0, 2, 0, true, false},
      {"alto with three flats", 0, 4, -3, true, true},
      {"pitch mode: the face only", 2, 1, 2, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QImage image(160, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Show sets what the next Paint draws, so it has to come first; one preview serves all the
    // cases, which also checks that nothing of the previous case remains.
    preview.Show(c.type, c.clef, c.key);
    {
      // The inner block ends the drawing context before the pixels are read.
      DrawContext dc(&image);
      preview.Paint(&dc, area);
    }
    // The staff's lines span the width; the clef stands at 4..30, the signature from 34 on.
    EXPECT_EQ(inked(image, 4, 30) > 40, c.clefInk);
    EXPECT_EQ(inked(image, 34, 70) > 20, c.keyInk);
  }
}
