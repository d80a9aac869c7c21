/*
 * Checks how a MIDI document lives, is named and makes its drawing objects, both when linked to a
 * score and when standing alone. Documents are created through an installed factory that maps
 * template bits to two bare templates, and are then picked up as the current document. Linked ones
 * are found again by their score store in a global pair registry, so the tear-down empties that
 * registry before the fixtures go. Most tests use mere addresses as score keys; the one on part
 * colours builds a real score.
 */
#include <gtest/gtest.h>

#include <QPointer>
#include <cstring>

#include "midi/engine/midi_player.h"
#include "midi_views/mid_doc.h"
#include "platform/docview/doc_template.h"
#include "platform/docview/framework_messages.h"
#include "platform/docview/view.h"
#include "platform/testing/scoped_service.h"
#include "platform/ui/key_state.h"
#include "playback/midi_pair_registry.h"
#include "score/model/staff_definitions.h"
#include "score/model/tests/score_fixture.h"

namespace {

// Counts the save questions and answers Cancel.
struct SaveQuestions : FrameworkMessageService {
  int asked = 0;
  int ShowMessage(const QString&, unsigned) override {
    ++asked;
    return 2;
  }
};

// The score and overview templates with the real MIDI document factory installed.
class MidDocTemplates {
 protected:
  // The factory tests bit 1 first, so a mask of 31 gives the score template, while 30 (bits 2, 4,
  // 8 and 16) gives the overview. Other masks give null. The templates themselves have null
  // factories, as documents come from MidDocFactory.
  MidDocTemplates()
      : score_(129, nullptr, nullptr, nullptr),
        overview_(20753, nullptr, nullptr, nullptr),
        factory_([this](unsigned mask) { return mask & 1 ? &score_ : mask & 30 ? &overview_ : nullptr; },
                 [this] { return &window_; }) {}
  DocTemplate score_;
  DocTemplate overview_;
  QObject window_;
  MidDocFactory factory_;
  // Last member, hence destroyed first: the factory is uninstalled before it and the templates it
  // points to are gone.
  ScopedService<MidiDocumentFactory> installed_{SetMidiDocumentFactory, &factory_};
};

class MidDocTest : public ::testing::Test, protected MidDocTemplates {
 protected:
  // The loop takes the pair at index 0 until none is left, so it ends only because each
  // destruction removes its pair. The current document is reset last, as it may name one that was
  // just destroyed.
  void TearDown() override {
    while (ScoreMidiPairCount()) DestroyScoreMidDoc(ScoreMidiPairAt(0).store);
    overview_.CloseAllDocuments();
    SetCurrentMidDoc(nullptr);
  }
  // The addresses of two chars serve as distinct keys. No score lies behind them, so code that
  // reads through them must not be reached.
  ScoreStore* store() { return reinterpret_cast<ScoreStore*>(&keys_[0]); }
  ScoreHeader* header() { return reinterpret_cast<ScoreHeader*>(&keys_[1]); }
  // With both keys null the document stands alone. The result is read from the global current
  // document, so creation has to make the new one current.
  CMidDoc* Create(bool linked) {
    if (!CreateScoreMidDoc(linked ? store() : nullptr, linked ? header() : nullptr)) return nullptr;
    return dynamic_cast<CMidDoc*>(CurrentMidDoc());
  }

  // Declared before messages_, so it outlives the registration that points to it.
  SaveQuestions questions_;
  ScopedService<FrameworkMessageService> messages_{SetFrameworkMessageService, &questions_};
  char keys_[2] = {};
};

TEST_F(MidDocTest, ALinkedDocumentOutlivesItsWindowsAndNeverAsksToSave) {
  CMidDoc* doc = Create(true);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetTitle(), "Mid1");
  EXPECT_EQ(doc->GetDocTemplate(), nullptr);  // outside the templates' lists
  EXPECT_EQ(doc->player().main_window(), &window_);
  QPointer<CMidDoc> alive(doc);
  // The modified flag would normally raise the save question, so the count of 0 below shows that a
  // linked document skips it.
  doc->SetModifiedFlag(true);
  View view;
  doc->AddView(&view);
  EXPECT_TRUE(doc->CanCloseFrame(nullptr));
  // The last view leaves, yet the QPointer stays set: the registry and not the views decides how
  // long a linked document lives.
  doc->RemoveView(&view);
  EXPECT_TRUE(alive);
  EXPECT_EQ(questions_.asked, 0);
  EXPECT_EQ(DestroyScoreMidDoc(store()), 1);
  EXPECT_FALSE(alive);
}

TEST_F(MidDocTest, ADocumentOfItsOwnBelongsToTheOverviewTemplate) {
  CMidDoc* doc = Create(false);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetDocTemplate(), &overview_);
  ASSERT_EQ(overview_.Documents().size(), 1u);
  doc->SetModifiedFlag(true);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_FALSE(doc->CanCloseFrame(nullptr));  // asked, and Cancel keeps it
  EXPECT_EQ(questions_.asked, 1);
  // The flag is cleared so that only the removal of the last view is left to decide the document's
  // fate.
  doc->SetModifiedFlag(false);
  QPointer<CMidDoc> alive(doc);
  View view;
  doc->AddView(&view);
  // Unlike a linked document, this one deletes itself with its last view and leaves its template's
  // list.
  doc->RemoveView(&view);
  EXPECT_FALSE(alive);
  EXPECT_TRUE(overview_.Documents().empty());
}

TEST_F(MidDocTest, TemplatesGiveTheExtensionsAndAnEmptyPathIsIgnored) {
  // The mask covers four bits that one template answers here, yet each extension is to be listed
  // once.
  QStringList extensions;
  CollectTemplateExtensions(30, &extensions);
  EXPECT_EQ(extensions.join(' ').toStdString(), ".mid .rmi");
  CMidDoc* doc = Create(true);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(RenameScoreMidDoc(store(), header(), "/music/Waltz.enf", "Waltz.enf"), 1);
  EXPECT_EQ(doc->GetPathName(), "/music/Waltz.mid");
  EXPECT_EQ(doc->GetTitle(), "Waltz.mid");
  doc->SetPathName(QString(), false);
  EXPECT_EQ(doc->GetPathName(), "/music/Waltz.mid");
}

TEST_F(MidDocTest, DrawingObjectsAreCountedAndNeverBelowZero) {
  CMidDoc* own = Create(false);
  ASSERT_NE(own, nullptr);
  // The argument chooses the pens: false gives a pen 1 of width 3, true one of width 2. The width
  // of 3 checked below shows that the second call only added a reference.
  own->AcquireDrawingObjects(false);
  own->AcquireDrawingObjects(true);  // only the first reference makes them
  EXPECT_EQ(own->GetNoteColorCount(), 16);
  EXPECT_EQ(own->Pen(1).width(), 3);
  EXPECT_EQ(own->NoteBrush(7).color(), QColor(255, 128, 0));
  // Three releases meet two references: 2, 1, 0 and again 0. Were the count to reach -1, the next
  // acquire would bring it to 0 and not to 1.
  for (int i = 0; i < 3; ++i) own->ReleaseDrawingObjects();
  EXPECT_EQ(own->DrawingReferences(), 0);
  EXPECT_EQ(own->GetNoteColorCount(), 0);
  own->AcquireDrawingObjects(true);
  EXPECT_EQ(own->DrawingReferences(), 1);
  EXPECT_EQ(own->Pen(1).width(), 2);
  EXPECT_EQ(own->Pen(0).style(), Qt::NoPen);

  CMidDoc* linked = Create(true);
  ASSERT_NE(linked, nullptr);
  // The key is not a real header, and colour mode 2 would count parts in it.
  linked->scoreLink.header = nullptr;  // a key only: no score to count parts in
  const struct {
    int colorMode, brushes;
  } cases[] = {{0, 4}, {1, 16}, {2, 0}, {3, 16}, {4, 4}, {6, 0}};  // 2: one per part, none without a score
  for (const auto& c : cases) {
    // Brushes are made at the first acquire, so the mode is set before it, and the release at the
    // end of each round lets the next mode make its own.
    linked->colorMode = c.colorMode;
    linked->AcquireDrawingObjects(false);
    EXPECT_EQ(linked->GetNoteColorCount(), c.brushes) << c.colorMode;
    linked->ReleaseDrawingObjects();
  }
}

// Colour mode 2 colours the notes by the parts of the linked score, one brush per part.
class MidDocScoreTest : public ScoreFixture, protected MidDocTemplates {
 protected:
  // The linked documents are destroyed while the score still exists; the fixture takes it down
  // afterwards.
  void TearDown() override {
    while (ScoreMidiPairCount()) DestroyScoreMidDoc(ScoreMidiPairAt(0).store);
    SetCurrentMidDoc(nullptr);
    ScoreFixture::TearDown();
  }
};

TEST_F(MidDocScoreTest, ColourModeTwoTakesThePartColours) {
  // BuildScore can fail fatally inside its own function, which would not end this test; the macro
  // does.
  ASSERT_NO_FATAL_FAILURE(BuildScore(2, 1, 1, 1));
  uint8_t* table = ScoreGetInstrumentTable(header);
  while (instrument_table::Count(table) < 2) ASSERT_GE(AddInstrument(table), 0);
  // Read from the top, 0x00336699 is blue 33, green 66, red 99, so the expected colour lists the
  // bytes in reverse. 0x000000FF is pure red.
  const int32_t colours[2] = {0x00336699, 0x000000FF};  // stored as blue, green, red from the top
  for (int p = 0; p < 2; ++p)
    std::memcpy(instrument_table::Entry(table, p) + instrument_table::kColour, &colours[p], 4);
  ASSERT_EQ(CreateScoreMidDoc(store, header), 1);
  auto* doc = dynamic_cast<CMidDoc*>(CurrentMidDoc());
  ASSERT_NE(doc, nullptr);
  doc->colorMode = 2;
  doc->AcquireDrawingObjects(false);
  ASSERT_EQ(doc->GetNoteColorCount(), 2);
  EXPECT_EQ(doc->NoteBrush(0).color(), QColor(0x99, 0x66, 0x33));
  EXPECT_EQ(doc->NoteBrush(1).color(), QColor(255, 0, 0));
  // The count has to return to 0 here, or the acquire after the mode change would keep the two
  // part brushes.
  doc->ReleaseDrawingObjects();
  doc->colorMode = 1;  // the fixed table
  doc->AcquireDrawingObjects(false);
  EXPECT_EQ(doc->NoteBrush(1).color(), QColor(255, 0, 0));
  // Mode 2 had only brushes 0 and 1, and brush 1 is red in both modes, so this third brush is the
  // one that proves the change.
  EXPECT_EQ(doc->NoteBrush(2).color(), QColor(0, 255, 0));
  doc->ReleaseDrawingObjects();
}

Qt::KeyboardModifiers ShiftAndCtrl() { return Qt::ShiftModifier | Qt::ControlModifier; }

TEST_F(MidDocTest, RemovingTrackSettingsWithShiftAndCtrlEmptiesTheMap) {
  CMidDoc* doc = Create(false);
  ASSERT_NE(doc, nullptr);
  ViewMapping m;
  m.KeybWidth = 40;
  for (int track : {1, 2, 3}) doc->SetTrackSettings(track, &m);
  // A null mapping removes the settings of the named track alone, leaving 2 of the 3.
  doc->SetTrackSettings(1, nullptr);
  EXPECT_EQ(doc->TrackSettingsCount(), 2);
  // The modifier source is global, so the previous one is kept and put back right after the call.
  const ModifierSource previous = SetModifierSource(ShiftAndCtrl);
  // Track 9 has no settings, yet with both keys held the whole map is emptied: the track number
  // does not matter then.
  doc->SetTrackSettings(9, nullptr);
  SetModifierSource(previous);
  EXPECT_EQ(doc->TrackSettingsCount(), 0);
}

}  // namespace
