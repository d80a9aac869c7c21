// The drum dialogs of playback's links, run by script: the style definition over a song of two drum
// tracks and a piano (data/drum_source.mid, made by its script), the Automatic Drum Track over a
// style library, and the Drum Set's grid.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <tuple>
#include <vector>

#include "midi/model/measure_map.h"
#include "platform/midi_devices.h"
#include "platform/resources.h"
#include "platform/testing/save_file_doubles.h"
#include "platform/testing/scoped_service.h"
#include "platform/timer_library.h"
#include "platform/ui/modal.h"
#include "playback/links/automatic_drum_track_dlg.h"
#include "playback/links/drum_set_dlg.h"
#include "playback/links/drum_style_definition_dlg.h"
#include "playback/midi_doc_base.h"
#include "score/document/testing/drum_style_folders.h"
#include "shell/message_box.h"

namespace {

// Drives three dialogs without a user. A script queued with PushModalScript receives a dialog when
// it is run modally, fills its controls and ends it; the modal log then tells which message boxes
// appeared. Other tests construct the dialog or grid directly and read its controls after each
// step. Style files go through a DrumStyleFolders member of the fixture, so what a dialog saves
// can be loaded again and compared. Scripts and log are shared by the whole process, so they are
// cleared before a case whose result depends on them.
const QString kDrumSource = QStringLiteral(ORVANTA_TEST_DATA "/drum_source.mid");

// The hits of a style ordered by measure, beat, position and note.
std::vector<DrumHit> Sorted(std::vector<DrumHit> hits) {
  // Duration and velocity take no part in the order, and std::sort is not stable, so two hits that
  // agree in these four fields may come out either way round. Test data compared through Sorted
  // must not contain such pairs.
  std::sort(hits.begin(), hits.end(), [](const DrumHit& a, const DrumHit& b) {
    return std::tie(a.measureOffset, a.beat, a.position, a.note) < std::tie(b.measureOffset, b.beat, b.position, b.note);
  });
  return hits;
}

// A failed load and a style without hits both give an empty list, so a comparison proves that the
// file loaded only when the expected list is not empty.
std::vector<DrumHit> LoadedHits(const std::string& name) {
  CDrumData style;
  style.SetName(name);
  return style.Load(true) ? Sorted(style.Hits()) : std::vector<DrumHit>{};
}

class StyleDefinitionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearModalLog();
    ClearModalScripts();
    // The dialog's tests depend on both steps: the song must be open before its measure map can be
    // built, and the cases below reach as far as measure 3.
    ASSERT_EQ(doc.OpenMidiFile(kDrumSource, false, false, false), 1);
    doc.sequence.BuildMeasureMap(doc.measureMap);
    ASSERT_GE(doc.measureMap.GetCount(), 3);
  }
  void TearDown() override { ClearModalScripts(); }
  // Runs the dialog: the script fills it, then Generate is pressed; message boxes answer `answer`.
  int Run(const std::function<void(CDrumStyleDefinitionDlg&)>& fill, int answer = IDYES) {
    // The answer for a message box is queued after fill and just before accept(), so the next
    // modal dialog to open takes it. If accept() asks nothing, the answer is still queued and
    // ClearModalScripts drops it before it can reach a later dialog. A refused accept() leaves the
    // dialog open, and reject() then ends the modal run, so a refusal comes back as 0.
    PushModalScript([fill, answer](QDialog& d) {
      auto& dialog = static_cast<CDrumStyleDefinitionDlg&>(d);
      fill(dialog);
      PushModalScript([answer](QDialog& box) { box.done(answer); });
      dialog.accept();
      ClearModalScripts();
      if (dialog.result() != QDialog::Accepted) dialog.reject();
    });
    return RunDrumStyleDefinition(doc, nullptr) ? 1 : 0;
  }
  // Matches the end of the item text because the entries carry a number before the track name. An
  // unknown name gives index -1, which deselects the combo box instead of failing here.
  static void SelectTrack(CDrumStyleDefinitionDlg& d, const QString& name) {
    d.trackList()->setCurrentIndex(d.trackList()->findText(name, Qt::MatchEndsWith));
  }
  QString LastMessage() const { return ModalLog().isEmpty() ? QString() : ModalLog().back(); }

  DrumStyleFolders folders;
  MidiDocBase doc;
};

TEST_F(StyleDefinitionTest, ControlsAtTheStart) {
  CDrumStyleDefinitionDlg d(doc);
  EXPECT_EQ(d.trackList()->currentText(), "All");
  EXPECT_EQ(d.trackList()->count(), 5) << "four tracks and All";
  EXPECT_EQ(d.trackList()->itemText(d.trackList()->count() - 1), "All") << "sorted by text after the numbered tracks";
  EXPECT_EQ(d.genreList()->currentText(), "Rock");
  EXPECT_EQ(d.genreList()->itemText(3), "Rhytm & Blues");
  EXPECT_EQ(d.beginEdit()->maximum(), 3);
  d.beginEdit()->setValue(2);
  EXPECT_EQ(d.lengthEdit()->maximum(), 2) << "two measures left from measure 2";
  d.lengthEdit()->setValue(2);
  // The song has 3 measures, so a start at 3 leaves 3 - 3 + 1 = 1. Lowering the spin box's maximum
  // to 1 also pulls its value down from the 2 set before.
  d.beginEdit()->setValue(3);
  EXPECT_EQ(d.lengthEdit()->value(), 1);
}

TEST_F(StyleDefinitionTest, GeneratedStylesHoldTheChannelTenNotesOfTheRange) {
  // The fields are measure, beat, position within the beat in thousandths, note, duration in
  // thousandths of a beat, and velocity. The second kick, {0, 2, 0, 36, 500, 90}, therefore falls
  // on the third beat and lasts half a beat.
  const std::vector<DrumHit> kick{{0, 0, 0, 36, 500, 100}, {0, 2, 0, 36, 500, 90}};
  std::vector<DrumHit> hats;
  for (uint8_t b = 0; b < 4; ++b) hats.push_back({0, b, 0, 42, 250, 70});
  // The position is 30 * 1000 / 96 = 312.5 with the fraction dropped, at 96 ticks a beat.
  hats.push_back({1, 0, 312, 46, 500, 80});  // 30 ticks into measure 2
  std::vector<DrumHit> all = kick;
  all.insert(all.end(), hats.begin(), hats.end());
  // begin and length are what the dialog is asked for, length_ what the file must hold. KickOnly
  // asks for 2 measures but its last hit is in the first, so 1 is stored. HatsFrom2 starts at
  // measure 2, which becomes offset 0 in the style. beats stays 4 even where the hits end on an
  // earlier beat.
  const struct {
    const char* name;
    const char* track;  // nullptr: All
    int begin, length;
    std::vector<DrumHit> hits;
    int length_, beats;
  } cases[] = {
      {"All", nullptr, 1, 2, Sorted(all), 2, 4},
      {"KickOnly", "Kick", 1, 2, Sorted(kick), 1, 4},
      {"HatsFrom2", "Hats", 2, 2, {{0, 0, 312, 46, 500, 80}}, 1, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Run([&](CDrumStyleDefinitionDlg& d) {
                d.nameEdit()->setText(c.name);
                d.genreList()->setCurrentIndex(16);
                if (c.track) SelectTrack(d, c.track);
                d.beginEdit()->setValue(c.begin);
                d.lengthEdit()->setValue(c.length);
              }),
              1);
    EXPECT_EQ(LoadedHits(c.name), c.hits);
    CDrumData style;
    style.SetName(c.name);
    // Load(false) reads the header without the hits, which is enough for genre, length and beats.
    ASSERT_TRUE(style.Load(false));
    EXPECT_EQ(style.genre, 16);
    EXPECT_EQ(style.length, c.length_);
    EXPECT_EQ(style.beats, c.beats);
  }
}

TEST_F(StyleDefinitionTest, RefusalsKeepTheDialogOpen) {
  ASSERT_TRUE(folders.Write("Kept", DrumStyleBytes({{0, 1, 0, 38, 100, 1}})));
  // The bytes are taken before the cases run, so the comparison after the loop shows whether
  // answering No to the replace question touched the file.
  const QByteArray kept = folders.Read("Kept");
  const struct {
    const char* name;
    QString text;
    int begin;
    int answer;
    QString message;
  } cases[] = {
      {"empty name", "", 1, IDYES, LoadResString(61467)},
      {"a name that is a path", "../x", 1, IDYES, LoadResString(24960)},
      {"a name with a leading dot", ".hidden", 1, IDYES, LoadResString(24960)},
      {"no drums in measure 3", "Empty", 3, IDYES, LoadResString(61469)},
      {"an existing style kept", "Kept", 1, IDNO, LoadResString(61468)},
  };
  // Each round opens a new dialog and clears the log first. Otherwise a case that showed no
  // message could pass on the text left by the one before, as the two path-like names expect the
  // same string.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearModalLog();
    EXPECT_EQ(Run(
                  [&](CDrumStyleDefinitionDlg& d) {
                    d.nameEdit()->setText(c.text);
                    d.beginEdit()->setValue(c.begin);
                  },
                  c.answer),
              0);
    EXPECT_TRUE(LastMessage().endsWith(c.message)) << LastMessage().toStdString();
  }
  EXPECT_EQ(folders.Read("Kept"), kept) << "No left the file as it was";
  // A default CDrumData has no name, so this checks that the attempt with an empty name left
  // nothing that counts as its file.
  EXPECT_FALSE(CDrumData().FileExists());
  // A save that fails is reported and the dialog stays open.
  FailingSaves fail(SaveStep::kFlush);
  ClearModalLog();
  // The name is new and the default range holds drums, so none of the refusals above applies and
  // the save itself is reached. The failing step stays in force until the end of the test.
  EXPECT_EQ(Run([](CDrumStyleDefinitionDlg& d) { d.nameEdit()->setText("Fails"); }), 0);
  EXPECT_TRUE(LastMessage().contains("Fails.ovd")) << LastMessage().toStdString();
}

TEST_F(StyleDefinitionTest, YesReplacesAnExistingStyle) {
  ASSERT_TRUE(folders.Write("Kept", DrumStyleBytes({{0, 1, 0, 38, 100, 1}})));
  EXPECT_EQ(Run([](CDrumStyleDefinitionDlg& d) {
              d.nameEdit()->setText("Kept");
              SelectTrack(d, "Kick");
            }),
            1);
  // The old file held one hit of note 38. Two hits are the kick's own; three would mean that the
  // new hits had been added to the old one.
  EXPECT_EQ(LoadedHits("Kept").size(), 2u);
}

// The library: three styles whose beats sort differently as numbers and as text.
class AutomaticDrumTrackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The numbers after the hits are version, genre, beats and measures: Waltz has genre 23, 3
    // beats and 1 measure. Waltz and Rock share a measure count, which gives the sort test a tie.
    ASSERT_TRUE(folders.Write("Waltz", DrumStyleBytes({{0, 0, 0, 36, 500, 90}}, 1, 23, 3, 1)));
    ASSERT_TRUE(folders.Write("bossa", DrumStyleBytes({{0, 0, 0, 36, 500, 90}}, 1, 9, 12, 2)));
    ASSERT_TRUE(folders.Write("Rock", DrumStyleBytes({{0, 0, 0, 36, 500, 90}}, 1, 0, 4, 1), true));
  }
  static QStringList Column(const QTreeWidget* tree, int column) {
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) texts << tree->topLevelItem(i)->text(column);
    return texts;
  }
  static QStringList Rows(const QListWidget* list) {
    QStringList rows;
    for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
    return rows;
  }
  // A fatal assertion returns from this helper alone, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE to stop the test as well. The style must be made current before the
  // click, since Insert takes the library's current row.
  static void Insert(CAutomaticDrumTrackDlg& d, const QString& style, int from) {
    const QList<QTreeWidgetItem*> found = d.library()->findItems(style, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    d.library()->setCurrentItem(found.front());
    d.fromMeasure()->setValue(from);
    d.button(CAutomaticDrumTrackDlg::kInsertId)->click();
  }
  DrumStyleFolders folders;
};

// The row that looks current from the start is the one Insert takes, with no click first.
TEST_F(AutomaticDrumTrackTest, InsertTakesTheFirstStyleBeforeAnyClick) {
  // The outer braces matter: with parentheses the line would declare a function taking a function,
  // not a dialog.
  CAutomaticDrumTrackDlg d{CDrumPattern()};
  ASSERT_NE(d.library()->currentItem(), nullptr);
  EXPECT_TRUE(d.library()->currentItem()->isSelected());
  d.button(CAutomaticDrumTrackDlg::kInsertId)->click();
  EXPECT_EQ(Rows(d.patternList()), QStringList{"  1 - ...\tbossa"});
}

TEST_F(AutomaticDrumTrackTest, TheLibrarySortsByItsColumns) {
  CAutomaticDrumTrackDlg d{CDrumPattern()};
  QTreeWidget* library = d.library();
  EXPECT_EQ(library->headerItem()->text(0), "Drum pattern");
  EXPECT_EQ(library->headerItem()->text(3), "Measures");
  // Compared without regard to case, bossa comes first; by raw character codes the lower-case b
  // would put it after Waltz.
  EXPECT_EQ(Column(library, 0), (QStringList{"bossa", "Rock", "Waltz"})) << "names upper-cased";
  EXPECT_EQ(Column(library, 1), (QStringList{"Latin", "Rock", "Waltz"}));
  EXPECT_EQ(Column(library, 2), (QStringList{"12", "4", "3"}));
  // The order of the cases matters. Beats sort as 3, 4, 12, where text order would put 12 first.
  // In the Measures column Waltz and Rock both have 1, and the expected order keeps them as the
  // click on Beats left them.
  const struct {
    int column;
    QStringList names;
  } cases[] = {{2, {"Waltz", "Rock", "bossa"}}, {3, {"Waltz", "Rock", "bossa"}}, {1, {"bossa", "Rock", "Waltz"}},
               {0, {"bossa", "Rock", "Waltz"}}};
  for (const auto& c : cases) {
    library->header()->sectionClicked(c.column);
    EXPECT_EQ(Column(library, 0), c.names) << c.column;
  }
  // An empty pattern shows one silence, and nothing to edit.
  EXPECT_EQ(Rows(d.patternList()), QStringList{"  1 - ...\t"});
  // isHidden is asked because the dialog is never shown: isVisible would be false for every
  // control, whether or not the dialog had hidden it.
  EXPECT_TRUE(d.beginEdit()->isHidden());
  EXPECT_TRUE(d.endEdit()->isHidden());
}

TEST_F(AutomaticDrumTrackTest, EditsOfThePattern) {
  CAutomaticDrumTrackDlg d{CDrumPattern()};
  QListWidget* list = d.patternList();
  // The pattern covers the measures without gaps. Rock inserted at 5 cuts the opening silence to 1
  // - 4 and runs to the open end, until Waltz at 9 closes it at 8.
  ASSERT_NO_FATAL_FAILURE(Insert(d, "Rock", 5));
  EXPECT_EQ(Rows(list), (QStringList{"  1 - 4  \t", "  5 - ...\tRock"}));
  ASSERT_NO_FATAL_FAILURE(Insert(d, "Waltz", 9));
  EXPECT_EQ(Rows(list), (QStringList{"  1 - 4  \t", "  5 - 8  \tRock", "  9 - ...\tWaltz"}));
  // Rock selected: Begin 5 within 1 and 999 - 1, End 8 up to the one before Waltz's open end.
  list->setCurrentRow(1);
  EXPECT_FALSE(d.beginEdit()->isHidden());
  EXPECT_EQ(d.beginEdit()->value(), 5);
  EXPECT_EQ(d.beginEdit()->minimum(), 1);
  EXPECT_EQ(d.endEdit()->value(), 8);
  EXPECT_EQ(d.endEdit()->maximum(), 999);
  EXPECT_TRUE(d.button(CAutomaticDrumTrackDlg::kSwapPreviousId)->isEnabled());
  EXPECT_TRUE(d.button(CAutomaticDrumTrackDlg::kSwapNextId)->isEnabled());
  d.beginEdit()->setValue(3);
  EXPECT_EQ(Rows(list), (QStringList{"  1 - 2  \t", "  3 - 8  \tRock", "  9 - ...\tWaltz"}));
  EXPECT_EQ(list->currentRow(), 1) << "the moved style stays selected";
  // Lengthening and shortening differ. End 10 pushes the start of Waltz to 11, but End 6
  // afterwards leaves Waltz there and fills 7 - 10 with a silence.
  d.endEdit()->setValue(10);
  EXPECT_EQ(Rows(list), (QStringList{"  1 - 2  \t", "  3 - 10 \tRock", " 11 - ...\tWaltz"}));
  d.endEdit()->setValue(6);
  EXPECT_EQ(Rows(list), (QStringList{"  1 - 2  \t", "  3 - 6  \tRock", "  7 - 10 \t", " 11 - ...\tWaltz"}));
  // Swaps: the selection follows the moved style.
  list->setCurrentRow(3);
  EXPECT_FALSE(d.button(CAutomaticDrumTrackDlg::kSwapNextId)->isEnabled()) << "the last style";
  // A swap exchanges the styles and leaves the measure ranges in place. Waltz moves from the open
  // range at 11 into 7 - 10, and the silence that was there takes over the open end.
  d.button(CAutomaticDrumTrackDlg::kSwapPreviousId)->click();
  EXPECT_EQ(Rows(list), (QStringList{"  1 - 2  \t", "  3 - 6  \tRock", "  7 - 10 \tWaltz", " 11 - ...\t"}));
  EXPECT_EQ(list->currentRow(), 2);
  d.button(CAutomaticDrumTrackDlg::kSwapPreviousId)->click();
  EXPECT_EQ(Rows(list), (QStringList{"  1 - 2  \t", "  3 - 6  \tWaltz", "  7 - 10 \tRock", " 11 - ...\t"}));
  EXPECT_EQ(list->currentRow(), 1);
  d.button(CAutomaticDrumTrackDlg::kSwapNextId)->click();
  EXPECT_EQ(Rows(list), (QStringList{"  1 - 2  \t", "  3 - 6  \tRock", "  7 - 10 \tWaltz", " 11 - ...\t"}));
  EXPECT_EQ(list->currentRow(), 2);
  // X deletes the selected style; a silence inserted inside a style shortens it.
  d.button(CAutomaticDrumTrackDlg::kDeleteId)->click();
  // The deleted Waltz becomes silence and joins the silence after it, so 7 - 10 and 11 - ... show
  // as one row. The silence inserted at 5 below merges in the same way, and Rock keeps 3 - 4.
  EXPECT_EQ(Rows(list), (QStringList{"  1 - 2  \t", "  3 - 6  \tRock", "  7 - ...\t"}));
  d.fromMeasure()->setValue(5);
  d.button(CAutomaticDrumTrackDlg::kInsertSilenceId)->click();
  EXPECT_EQ(Rows(list), (QStringList{"  1 - 2  \t", "  3 - 4  \tRock", "  5 - ...\t"}));
  d.button(CAutomaticDrumTrackDlg::kDeleteAllId)->click();
  EXPECT_EQ(Rows(list), QStringList{"  1 - ...\t"});
  // OK hands the pattern back; Cancel keeps the caller's.
  CDrumPattern pattern;
  PushModalScript([](QDialog& dialog) {
    auto& dlg = static_cast<CAutomaticDrumTrackDlg&>(dialog);
    const QList<QTreeWidgetItem*> found = dlg.library()->findItems("Waltz", Qt::MatchExactly);
    dlg.library()->setCurrentItem(found.front());
    dlg.fromMeasure()->setValue(4);
    dlg.button(CAutomaticDrumTrackDlg::kInsertId)->click();
    dlg.accept();
  });
  ASSERT_TRUE(RunAutomaticDrumTrackDialog(pattern, nullptr));
  ASSERT_EQ(pattern.Items().size(), 2u);
  EXPECT_EQ(pattern.Items()[1].FormatListText(), "  4 - ...\tWaltz");
  EXPECT_TRUE(pattern.Items()[1].HasHits()) << "inserted styles come with their hits";
  // The pattern now holds a silence and Waltz. The script empties the dialog's list and then
  // rejects, so two remaining items prove that the dialog's edits do not reach the caller's
  // pattern before OK.
  PushModalScript([](QDialog& dialog) {
    static_cast<CAutomaticDrumTrackDlg&>(dialog).button(CAutomaticDrumTrackDlg::kDeleteAllId)->click();
    dialog.reject();
  });
  EXPECT_FALSE(RunAutomaticDrumTrackDialog(pattern, nullptr));
  EXPECT_EQ(pattern.Items().size(), 2u);
}

// The grid laid out for a picture of 200 x 390: left 130, top 5, bottom 395.
class DrumSetTest : public ::testing::Test {
 protected:
  // The members are built before SetUp runs, so the capturing devices are already installed when
  // InitializeDll is called. The manual clock is switched on first, and TearDown undoes these
  // steps in reverse.
  void SetUp() override {
    DrumSetDefault(drumSet);
    timer_library::UseManualClock(true);
    InitializeDll();
    EnableSound(1);
  }
  void TearDown() override {
    BeforeFreeDll();
    timer_library::UseManualClock(false);
  }
  // Integer division drops the half: key 35 at {358, 380, 458, 393} gives (408, 386).
  static QPoint Centre(const DrumSetItem& item) {
    return QPoint((item.rect.left + item.rect.right) / 2, (item.rect.top + item.rect.bottom) / 2);
  }
  std::vector<uint32_t> Sent() {
    std::vector<uint32_t> m;
    for (const auto& s : devices.TakeSent()) m.push_back(s.message);
    return m;
  }
  // scopedDevices is given a pointer to devices, so devices must be declared first; members are
  // destroyed in reverse order and the pointer stays good until the end.
  CaptureMidiDevices devices{1, 0};
  ScopedService<MidiDevices> scopedDevices{SetMidiDevices, &devices};
  MidiDocBase doc;  // the current MIDI document, whose first output port previews
  uint8_t drumSet[kDrumSetPositions] = {};
};

TEST_F(DrumSetTest, ItemRectanglesForAPictureOfKnownSize) {
  CDrumSetGrid grid;
  grid.Init(drumSet);
  grid.LayOut(200, 390);
  EXPECT_EQ(grid.pictureRect(), MakeRect(130, 5, 330, 395));
  // Both columns and the positions rise 15 pixels a step: position 8 is at 380 - 8 * 15 = 260. Key
  // 60 starts the left column at the bottom again. A key has one anchor, on the side facing the
  // picture, and (-1, -1) fills the unused one; a position has one at each end.
  const struct {
    const char* name;
    const DrumSetItem& item;
    RECT rect;
    POINT anchor0, anchor1;
    int value;
  } cases[] = {
      {"key 35", grid.keys()[0], {358, 380, 458, 393}, {358, 386}, {-1, -1}, 35},
      {"key 59", grid.keys()[24], {358, 20, 458, 33}, {358, 26}, {-1, -1}, 59},
      {"key 60", grid.keys()[25], {2, 351, 102, 364}, {102, 357}, {-1, -1}, 60},
      {"key 81", grid.keys()[46], {2, 36, 102, 49}, {102, 42}, {-1, -1}, 81},
      {"position 0", grid.positions()[0], {176, 380, 324, 394}, {176, 387}, {324, 387}, 36},
      {"position 8", grid.positions()[8], {136, 260, 324, 274}, {136, 267}, {324, 267}, 46},
      {"position 16", grid.positions()[16], {136, 140, 324, 154}, {136, 147}, {324, 147}, 54},
      {"position 17", grid.positions()[17], {176, 125, 324, 139}, {176, 132}, {324, 132}, 55},
      {"position 24", grid.positions()[24], {176, 20, 324, 34}, {176, 27}, {324, 27}, 81},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.item.rect, c.rect);
    EXPECT_EQ(c.item.anchors[0], c.anchor0);
    EXPECT_EQ(c.item.anchors[1], c.anchor1);
    EXPECT_EQ(c.item.value, c.value);
  }
  // The keys are found before the positions; nothing between the columns.
  EXPECT_EQ(grid.HitTest(400, 386)->value, 35);
  EXPECT_EQ(grid.HitTest(200, 386)->kind, DrumSetItem::kStaffPosition);
  // x = 340 lies right of the positions, which end at 324, and left of the key column, which
  // starts at 358.
  EXPECT_EQ(grid.HitTest(340, 386), nullptr);
}

TEST_F(DrumSetTest, DragsRelinkAndTheRightButtonCancelsOrUnlinks) {
  CDrumSetDlg dialog(drumSet);
  CDrumSetGrid* grid = dialog.grid();
  auto key = [&](int k) { return Centre(grid->keys()[static_cast<size_t>(k - CDrumSetGrid::kFirstKey)]); };
  auto position = [&](int p) { return Centre(grid->positions()[static_cast<size_t>(p)]); };
  auto drag = [&](QPoint from, QPoint to) {
    QTest::mousePress(grid, Qt::LeftButton, {}, from);
    QTest::mouseMove(grid, to);
    QTest::mouseRelease(grid, Qt::LeftButton, {}, to);
  };
  // The cases share one dialog, so links made by one are still there in the next. Those that must
  // change nothing therefore use positions that no earlier case relinked and expect their default
  // key.
  const struct {
    const char* name;
    std::function<void()> act;
    int position;
    int key;
  } cases[] = {
      {"a position onto a key relinks it", [&] { drag(position(3), key(40)); }, 3, 40},
      {"a key onto a position relinks it", [&] { drag(key(70), position(20)); }, 20, 70},
      {"a position onto a position does nothing", [&] { drag(position(4), position(5)); }, 4, 35},
      {"dropping outside every item does nothing", [&] { drag(position(4), QPoint(340, 5)); }, 4, 35},
      {"a right click while dragging cancels the drag",
       [&] {
         QTest::mousePress(grid, Qt::LeftButton, {}, position(6));
         QTest::mouseMove(grid, key(50));
         // The left button is still down when the drag is cancelled. Its release over key 50 must
         // then do nothing, so position 6 keeps 38.
         QTest::mousePress(grid, Qt::RightButton, {}, key(50));
         QTest::mouseRelease(grid, Qt::LeftButton, {}, key(50));
       },
       6, 38},
      {"a right click on a position unlinks it", [&] { QTest::mouseClick(grid, Qt::RightButton, {}, position(7)); }, 7, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.act();
    EXPECT_FALSE(grid->dragging());
    EXPECT_EQ(grid->drumSet()[c.position], c.key);
    EXPECT_EQ(grid->positions()[static_cast<size_t>(c.position)].value, c.key);
  }
}

TEST_F(DrumSetTest, ShiftDraggingSoundsEachKeyOnceAndEndsTheOneBefore) {
  CDrumSetDlg dialog(drumSet);
  CDrumSetGrid* grid = dialog.grid();
  const QPoint k35 = Centre(grid->keys()[0]), k36 = Centre(grid->keys()[1]);
  // Takes whatever was sent before the drag, so the last check compares the drag's messages alone.
  // There the low byte is the status, then key and velocity: 0x552399 is note-on 0x99, key 0x23 =
  // 35, velocity 0x55 = 85, and 0x2389 is the note-off of the same key.
  Sent();
  QTest::mousePress(grid, Qt::LeftButton, Qt::ShiftModifier, k35);
  for (const QPoint& at : {k35 + QPoint(5, 0), k35 + QPoint(10, 2), k36, k36 + QPoint(3, 0)}) {
    // QTest::mouseMove takes no modifiers, so the moves are built by hand with Shift and the left
    // button held.
    QMouseEvent move(QEvent::MouseMove, at, grid->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(grid, &move);
  }
  EXPECT_EQ(grid->soundingKey(), 36);
  QTest::mouseRelease(grid, Qt::LeftButton, Qt::ShiftModifier, k36);
  EXPECT_EQ(grid->soundingKey(), 0);
  // Channel 10, velocity 85: each key once, its note-off before the next note.
  EXPECT_EQ(Sent(), (std::vector<uint32_t>{0x552399, 0x2389, 0x552499, 0x2489}));
}

TEST_F(DrumSetTest, OkAsksAboutAnIncompleteSetAndDefaultCompletesIt) {
  drumSet[4] = 0;
  const struct {
    const char* name;
    bool pressDefault;
    int answer;  // to the question; 0 when none may be asked
    bool accepted;
  } cases[] = {{"incomplete, No keeps the dialog", false, IDNO, false},
               {"incomplete, Yes takes it", false, IDYES, true},
               {"Default asks nothing", true, 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearModalLog();
    uint8_t set[kDrumSetPositions];
    std::copy(std::begin(drumSet), std::end(drumSet), set);
    // Marks the set as the caller's own: 50 differs from the default key, so it shows whether
    // Default replaced it.
    set[0] = 50;
    PushModalScript([&c](QDialog& d) {
      auto& dialog = static_cast<CDrumSetDlg&>(d);
      if (c.pressDefault) dialog.findChild<QPushButton*>(QString::number(CDrumSetDlg::kDefaultId))->click();
      // Queued only when a question is expected. Default fills position 4 again, so accept() must
      // go through without a message box.
      if (c.answer) PushModalScript([&c](QDialog& box) { box.done(c.answer); });
      dialog.accept();
      ClearModalScripts();
      if (dialog.result() != QDialog::Accepted) dialog.reject();
    });
    EXPECT_EQ(RunDrumSetDialog(set, nullptr), c.accepted);
    // The log counts the drum set dialog itself, so a second entry means that the question was
    // asked.
    const bool asked = ModalLog().size() == 2;
    EXPECT_EQ(asked, c.answer != 0);
    if (asked) {
      EXPECT_TRUE(ModalLog().back().endsWith(LoadResString(125)));
    }
    uint8_t expected[kDrumSetPositions];
    DrumSetDefault(expected);
    // After Default the whole default set is expected. Otherwise the gap at position 4 and the 50
    // at position 0 must both survive a Yes.
    if (!c.pressDefault) {
      expected[4] = 0;
      expected[0] = c.accepted ? 50 : expected[0];
    }
    if (c.accepted) {
      EXPECT_TRUE(std::equal(set, set + kDrumSetPositions, expected));
    } else {
      EXPECT_EQ(set[0], 50) << "Cancel leaves the bytes";
    }
  }
}

}  // namespace
