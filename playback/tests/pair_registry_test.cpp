/*
 * Checks the table that pairs score stores with MIDI documents, the file names each side derives
 * from the other, and the extensions a template mask selects. Creating with a store and header
 * adds or updates a pair and makes its document current, while creating with two nulls makes a
 * document outside the table. The table, the bridge switch and the current document are reached
 * through free functions and outlive a test, so the fixture's teardown resets them.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <array>

#include "midi/model/midi_document_core.h"
#include "platform/memory.h"
#include "platform/testing/scoped_service.h"
#include "playback/midi_doc_base.h"
#include "playback/midi_document_factory.h"
#include "playback/midi_pair_registry.h"
#include "playback/score_bridge.h"
#include "score/model/model_services.h"
#include "score/model/score_store.h"

namespace {

// Stores and headers stand for score documents by their addresses only.
struct ScoreKeys {
  // Each element gives one distinct address. Index 20, used to overfill the twenty-pair table,
  // still fits in 24. The pointers made from these must only be compared, since no real store or
  // header lies behind them.
  std::array<char, 24> stores{};
  std::array<char, 24> headers{};
  ScoreStore* store(int i) { return reinterpret_cast<ScoreStore*>(&stores[i]); }
  ScoreHeader* header(int i) { return reinterpret_cast<ScoreHeader*>(&headers[i]); }
};

class PairRegistryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // A test that stops at a failed ASSERT can leave the bridge off, which would spoil the next
    // one. Pairs then go from index 0, because the rest move down after each removal.
    EnableMidiBridge(1);
    while (ScoreMidiPairCount()) DestroyScoreMidDoc(ScoreMidiPairAt(0).store);
    // Unlinked documents have no pair, so the loop above can't reach them.
    TheMidiDocumentFactory().CloseUnlinkedDocuments();
    SetCurrentMidDoc(nullptr);
  }
  ScoreKeys keys;
};

TEST_F(PairRegistryTest, TheTableHoldsTwentyPairsAndRefusesTheTwentyFirst) {
  for (int i = 0; i < kMaxScoreMidiPairs; ++i) ASSERT_EQ(CreateScoreMidDoc(keys.store(i), keys.header(i)), 1) << i;
  MidiDocumentCore* const last = CurrentMidDoc();
  EXPECT_EQ(last, ScoreMidiPairAt(19).midiDoc);
  EXPECT_EQ(CreateScoreMidDoc(keys.store(20), keys.header(20)), 0);
  EXPECT_EQ(ScoreMidiPairCount(), 20);
  EXPECT_EQ(CurrentMidDoc(), last);
  EXPECT_EQ(FindScoreOfStore(keys.store(20)), nullptr);
  const ScoreMidiPair& p = ScoreMidiPairAt(7);
  EXPECT_EQ(p.midiDoc->scoreLink.store, keys.store(7));
  EXPECT_EQ(p.midiDoc->scoreLink.busyCount, 0);
  EXPECT_FALSE(p.midiDoc->autoDelete());
}

TEST_F(PairRegistryTest, ASecondCreationUpdatesThePairAndMakesItCurrent) {
  ASSERT_EQ(CreateScoreMidDoc(keys.store(0), keys.header(0)), 1);
  ASSERT_EQ(CreateScoreMidDoc(keys.store(1), keys.header(1)), 1);
  // 1 means a new pair was made. An update returns 0, just as a refusal does, so the count and
  // header below tell the two apart.
  EXPECT_EQ(CreateScoreMidDoc(keys.store(0), keys.header(5)), 0);
  EXPECT_EQ(ScoreMidiPairCount(), 2);
  const ScoreMidiPair& p = ScoreMidiPairAt(0);
  EXPECT_EQ(p.header, keys.header(5));
  EXPECT_EQ(p.midiDoc->scoreLink.header, keys.header(5));
  EXPECT_EQ(CurrentMidDoc(), p.midiDoc);
  // A lookup without a header keeps the stored one.
  SetCurrentMidDoc(nullptr);
  EXPECT_EQ(LookupScoreMidDoc(keys.store(0), nullptr), p.midiDoc);
  EXPECT_EQ(FindScoreOfStore(keys.store(0)), keys.header(5));
  // The current document was cleared above, so the lookup itself made this one current. The failed
  // lookup that follows must not change it.
  EXPECT_EQ(CurrentMidDoc(), p.midiDoc);
  EXPECT_EQ(LookupScoreMidDoc(keys.store(9), keys.header(9)), nullptr);
  EXPECT_EQ(CurrentMidDoc(), p.midiDoc);
}

TEST_F(PairRegistryTest, WithTheBridgeOffOnlyUnlinkedDocumentsAreMade) {
  ASSERT_EQ(CreateScoreMidDoc(keys.store(0), keys.header(0)), 1);
  // The return value is the previous state: 1 for the first call, 0 for the second.
  EXPECT_EQ(EnableMidiBridge(0), 1);
  EXPECT_EQ(EnableMidiBridge(0), 0);
  EXPECT_EQ(LookupScoreMidDoc(keys.store(0), keys.header(0)), nullptr);
  EXPECT_EQ(FindScoreOfStore(keys.store(0)), keys.header(0));  // ignores the switch
  EXPECT_EQ(CreateScoreMidDoc(keys.store(1), keys.header(1)), 0);
  // With the bridge off, even a store that was never paired counts as synced. The same query gives
  // 0 once the bridge is on again.
  EXPECT_EQ(IsScoreMidiSynced(keys.store(7), keys.header(7)), 1);
  MidiDocumentCore* const before = CurrentMidDoc();
  EXPECT_EQ(CreateScoreMidDoc(nullptr, nullptr), 1);
  MidiDocBase* unlinked = CurrentMidiDocBase();
  ASSERT_NE(unlinked, nullptr);
  EXPECT_NE(unlinked, before);
  EXPECT_FALSE(unlinked->IsLinked());
  EXPECT_TRUE(unlinked->autoDelete());
  EXPECT_EQ(ScoreMidiPairCount(), 1);
  EXPECT_EQ(CountUnboundScoreMidiPairs(), 0);
  EXPECT_EQ(EnableMidiBridge(1), 0);
  EXPECT_EQ(IsScoreMidiSynced(keys.store(7), keys.header(7)), 0);
}

TEST_F(PairRegistryTest, DestroyingTheFirstOfThreePacksTheOthers) {
  for (int i = 0; i < 3; ++i) ASSERT_EQ(CreateScoreMidDoc(keys.store(i), keys.header(i)), 1);
  // Kept to show that packing moves the existing document to index 0 instead of making a new one.
  MidiDocBase* second = ScoreMidiPairAt(1).midiDoc;
  EXPECT_EQ(DestroyScoreMidDoc(keys.store(9)), 0);
  EXPECT_EQ(DestroyScoreMidDoc(keys.store(0)), 1);
  EXPECT_EQ(ScoreMidiPairCount(), 2);
  EXPECT_EQ(ScoreMidiPairAt(0).store, keys.store(1));
  EXPECT_EQ(ScoreMidiPairAt(0).midiDoc, second);
  EXPECT_EQ(ScoreMidiPairAt(1).store, keys.store(2));
  // Index 2 is now past the count of 2. The vacated slot must be nulled, not left with a copy of
  // the pair that moved down.
  const ScoreMidiPair& gone = ScoreMidiPairAt(2);
  EXPECT_TRUE(!gone.store && !gone.header && !gone.midiDoc);
}

TEST_F(PairRegistryTest, AFailedCreationLeavesRegistryAndCurrentDocumentAlone) {
  ASSERT_EQ(CreateScoreMidDoc(keys.store(0), keys.header(0)), 1);
  MidiDocumentCore* const current = CurrentMidDoc();
  // The count is high so that allocations keep failing throughout the creation. It is set back to
  // 0 before the checks go on.
  MemFailNextAllocations(1000);
  EXPECT_EQ(CreateScoreMidDoc(keys.store(1), keys.header(1)), 0);
  MemFailNextAllocations(0);
  EXPECT_EQ(ScoreMidiPairCount(), 1);
  EXPECT_EQ(CurrentMidDoc(), current);

  // Second way to fail: the factory throws. Creation has to turn the exception into a 0 result,
  // for paired and unlinked documents alike. The object is declared before the scoped service that
  // is given its address, so it outlives it.
  struct NoDocuments : MidiDocumentFactory {
    MidiDocBase* CreateMidiDocument(QObject*) override { throw std::bad_alloc(); }
  } none;
  ScopedService<MidiDocumentFactory> installed(SetMidiDocumentFactory, &none);
  EXPECT_EQ(CreateScoreMidDoc(keys.store(1), keys.header(1)), 0);
  EXPECT_EQ(CreateScoreMidDoc(nullptr, nullptr), 0);
  EXPECT_EQ(ScoreMidiPairCount(), 1);
  EXPECT_EQ(CurrentMidDoc(), current);
}

TEST_F(PairRegistryTest, APartnerIsNamedAfterItsScore) {
  ASSERT_EQ(CreateScoreMidDoc(keys.store(0), keys.header(0)), 1);
  MidiDocBase* doc = ScoreMidiPairAt(0).midiDoc;
  // Only an ending of .enf or .tif, in either case, becomes .mid, and the base name keeps its
  // case: WALTZ.ENF gives WALTZ.mid. Dots in folder names don't count, and other names pass
  // through unchanged while the rename still returns 1.
  const struct {
    const char* path;
    const char* title;
    const char* midiPath;
    const char* midiTitle;
  } cases[] = {
      {"/music/Waltz.enf", "Waltz.enf", "/music/Waltz.mid", "Waltz.mid"},
      {"/music/WALTZ.ENF", "WALTZ.ENF", "/music/WALTZ.mid", "WALTZ.mid"},
      {"/scans/Page.Tif", "Page.Tif", "/scans/Page.mid", "Page.mid"},
      {"/music/Scores.enf/Waltz", "Waltz", "/music/Scores.enf/Waltz", "Waltz"},
      {"/music/My.tif.files/Waltz.txt", "Waltz.txt", "/music/My.tif.files/Waltz.txt", "Waltz.txt"},
      {"/music/Waltz", "Waltz", "/music/Waltz", "Waltz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(RenameScoreMidDoc(keys.store(0), nullptr, c.path, c.title), 1);
    EXPECT_EQ(doc->PathName().toStdString(), c.midiPath);
    EXPECT_EQ(doc->Title().toStdString(), c.midiTitle);
  }
  EXPECT_EQ(RenameScoreMidDoc(keys.store(3), nullptr, "/music/Other.enf", "Other.enf"), 0);
}

TEST_F(PairRegistryTest, AScoreMadeFromAMidiDocumentIsNamedEnf) {
  SetCurrentMidDoc(nullptr);
  QString path, title;
  EXPECT_EQ(DeriveScoreNamesFromMidDoc(&path, &title), 0);
  ASSERT_EQ(CreateScoreMidDoc(nullptr, nullptr), 1);
  MidiDocBase* doc = CurrentMidiDocBase();
  const struct {
    const char* path;
    const char* scorePath;
    const char* scoreTitle;
  } cases[] = {
      {"/songs/Dance.rmi", "/songs/Dance.enf", "Dance.enf"},
      {"/songs/Dance.MID", "/songs/Dance.enf", "Dance.enf"},
      {"/songs/a.mid.d/Tune", "/songs/a.mid.d/Tune", "Tune"},
  };
  for (const auto& c : cases) {
    // Only the path is set here, so the expected title must come from its last component.
    doc->SetPathName(c.path, false);
    ASSERT_EQ(DeriveScoreNamesFromMidDoc(&path, &title), 1);
    EXPECT_EQ(path.toStdString(), c.scorePath);
    EXPECT_EQ(title.toStdString(), c.scoreTitle);
  }
}

// A store freed without its document unpairing it takes its partner along: a new store at the same
// address finds none.
TEST_F(PairRegistryTest, AFreedStoreLeavesNoPair) {
  ScopedService<ScorePlaybackBridge> bridge{SetScorePlaybackBridge, &PairedPlaybackBridge()};
  ScoreStore* store = ScoreStoreCreate();
  ASSERT_NE(store, nullptr);
  ScoreHeader* header = ScoreStoreInit(store);
  // The store needs its partner set so that destroying it also drops its pair. The second pair
  // shows that only the freed store's entry goes.
  SetStorePartner(store, &PairedPlaybackBridge());
  ASSERT_EQ(CreateScoreMidDoc(store, header), 1);
  ASSERT_EQ(CreateScoreMidDoc(keys.store(1), keys.header(1)), 1);
  ScoreStoreDestroy(store);
  EXPECT_EQ(ScoreMidiPairCount(), 1);
  EXPECT_EQ(ScoreMidiPairAt(0).store, keys.store(1));
  EXPECT_EQ(FindScoreOfStore(store), nullptr);
}

TEST(TemplateExtensions, TheFilterStringIsSplitAtDotsAndSemicolons) {
  // 30 is 2+4+8+16 and gives the same two extensions as 2 alone, so the added bits must not repeat
  // them. An empty mask leaves the list empty.
  const struct {
    unsigned mask;
    const char* list;
  } cases[] = {{1, ".enf"}, {30, ".mid .rmi"}, {2, ".mid .rmi"}, {32, ".tif"}, {0, ""}};
  for (const auto& c : cases) {
    QStringList list;
    CollectTemplateExtensions(c.mask, &list);
    EXPECT_EQ(list.join(' ').toStdString(), c.list) << c.mask;
  }
}

}  // namespace
