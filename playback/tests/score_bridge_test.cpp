/*
 * Exercises the link between a score and its MIDI partner document, then the loading and the
 * current-document rules of a bare MidiDocBase. Setup makes one partner for store 0; the bridge
 * tests call in with that store, or with one that has no partner, and read the effect through
 * doc(). The scores are mere addresses, so these calls may use store and header as keys but not as
 * objects. The bridge switch, the pair list and the current document outlive a test, so teardown
 * puts them back.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <array>

#include "midi/model/midi_document_core.h"
#include "platform/testing/scratch_dir.h"
#include "playback/midi_doc_base.h"
#include "playback/midi_document_factory.h"
#include "playback/midi_pair_registry.h"
#include "playback/playback_session.h"
#include "playback/score_bridge.h"
#include "score/model/model_services.h"

namespace {

class ScoreBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CreateScoreMidDoc(store(), header()), 1); }
  void TearDown() override {
    // A test that stopped early can leave the bridge off, and partners are not found in that
    // state, so it is switched on before they are destroyed. The loop ends only because each
    // destroy takes pair 0 off the list.
    EnableMidiBridge(1);
    while (ScoreMidiPairCount()) DestroyScoreMidDoc(ScoreMidiPairAt(0).store);
    TheMidiDocumentFactory().CloseUnlinkedDocuments();
    SetCurrentMidDoc(nullptr);
  }
  // Keep i between 0 and 3. Headers begin at keys_[4], so store(4) would be the same address as
  // header(0), and header(4) would lie past the array.
  ScoreStore* store(int i = 0) { return reinterpret_cast<ScoreStore*>(&keys_[i]); }
  ScoreHeader* header(int i = 0) { return reinterpret_cast<ScoreHeader*>(&keys_[4 + i]); }
  MidiDocBase& doc() { return *ScoreMidiPairAt(0).midiDoc; }
  std::array<char, 8> keys_{};
};

TEST_F(ScoreBridgeTest, ANewPartnerHasAnEmptySongToRenderInto) {
  EXPECT_EQ(doc().sequence.GetTrack(0) != nullptr, true);
  EXPECT_EQ(doc().sequence.GetTrack(1) != nullptr, true);
  EXPECT_EQ(doc().undoRecording, 1);
  EXPECT_EQ(doc().usedEnd, doc().usedStart + doc().songLength);
  EXPECT_GT(doc().measureMap.GetCount(), 0);
  EXPECT_EQ(doc().soloChannel, 4095);
}

TEST_F(ScoreBridgeTest, FlagRowsActOnThePartnerOnly) {
  EXPECT_EQ(HasScoreMidDoc(store(), nullptr), 1);
  EXPECT_EQ(HasScoreMidDoc(store(1), nullptr), 0);
  SetScoreMidiSynced(store(), header(), 0);
  EXPECT_EQ(IsScoreMidiSynced(store(), header()), 0);
  SetScoreMidiSynced(store(), header(), 1);
  EXPECT_EQ(IsScoreMidiSynced(store(), header()), 1);
  // The call hands back its argument, while consoleQuiet keeps the inverse: updates 0 gives quiet
  // 1, updates 1 gives quiet 0.
  EXPECT_EQ(EnableScoreMidiUpdates(store(), header(), 0), 0);
  EXPECT_EQ(doc().consoleQuiet, 1);
  EXPECT_EQ(EnableScoreMidiUpdates(store(1), header(1), 1), 1);  // the argument, with no partner too
  EXPECT_EQ(doc().consoleQuiet, 1);
  EXPECT_EQ(EnableScoreMidiUpdates(store(), header(), 1), 1);
  EXPECT_EQ(doc().consoleQuiet, 0);
  SetScoreMidiModified(store(), header(), 0);
  SetScoreMidiModified(store(), nullptr, 1);  // both must be given
  EXPECT_FALSE(doc().IsModified());
  SetScoreMidiModified(store(), header(), 1);
  EXPECT_TRUE(doc().IsModified());
  EXPECT_EQ(doc().scoreLink.busyCount, 0);
}

TEST_F(ScoreBridgeTest, UndoRecordingOffEmptiesTheUndoLists) {
  // Adding a track puts an entry on the undo list; without it the check for an empty list below
  // would pass whatever the switch did.
  ASSERT_EQ(doc().sequence.EnsureTrack(true, 2, false, true), 2);
  ASSERT_GT(doc().sequence.undo().GetCount(), 0);
  // The result is the setting before the call: 1 from a new partner, then 0 when recording is
  // switched on again. A store with no partner also gives 0.
  EXPECT_EQ(SetScoreMidiUndoRecording(store(), header(), 0), 1);
  EXPECT_EQ(doc().sequence.undo().GetCount(), 0);
  EXPECT_EQ(SetScoreMidiUndoRecording(store(), header(), 1), 0);
  EXPECT_EQ(SetScoreMidiUndoRecording(store(1), header(1), 1), 0);
}

TEST_F(ScoreBridgeTest, ClearingTracksMakesAMissingPartnerFirst) {
  EXPECT_EQ(ClearScoreMidiTracks(store(), header()), 1);
  EXPECT_EQ(doc().sequence.GetTrack(0), nullptr);
  EXPECT_EQ(doc().sequence.GetTrack(1), nullptr);
  EXPECT_EQ(doc().scoreLink.busyCount, 0);
  EXPECT_EQ(ClearScoreMidiTracks(store(1), header(1)), 1);
  EXPECT_EQ(ScoreMidiPairCount(), 2);
  // The clear above made the partner that this call finds. Marking repeats makes none itself, so
  // store 2 gets 0.
  EXPECT_EQ(MarkScoreMidiRepeats(store(1), header(1)), 1);
  EXPECT_EQ(MarkScoreMidiRepeats(store(2), header(2)), 0);
}

TEST_F(ScoreBridgeTest, RenderingOffSwitchesTheBridgeOff) {
  ScorePlaybackBridge& bridge = PairedPlaybackBridge();
  // Like the undo switch, this returns the earlier state, hence 1 when switching off and 0 when
  // switching on.
  EXPECT_EQ(bridge.EnablePlaybackRendering(0), 1);
  EXPECT_TRUE(MidiBridgeDisabled());
  EXPECT_EQ(HasScoreMidDoc(store(), header()), 0);
  EXPECT_EQ(bridge.EnablePlaybackRendering(1), 0);
  EXPECT_FALSE(MidiBridgeDisabled());
}

// A batch recognition quiets the store it fills: that store's partner is not found and none is
// made for it, while another store's partner works on.
TEST_F(ScoreBridgeTest, QuietingOneStoreLeavesTheOthers) {
  ScorePlaybackBridge& bridge = PairedPlaybackBridge();
  ASSERT_EQ(CreateScoreMidDoc(store(1), header(1)), 1);
  EXPECT_EQ(bridge.EnableStorePlayback(store(), 0), 1);
  EXPECT_EQ(bridge.EnableStorePlayback(store(), 0), 0) << "already quiet";
  EXPECT_FALSE(MidiBridgeDisabled());
  EXPECT_EQ(HasScoreMidDoc(store(), header()), 0);
  EXPECT_EQ(IsScoreMidiSynced(store(), header()), 1) << "a quiet store counts as synced, as when all are off";
  EXPECT_EQ(HasScoreMidDoc(store(1), header(1)), 1);
  SetScoreMidiSynced(store(1), header(1), 0);
  EXPECT_EQ(IsScoreMidiSynced(store(1), header(1)), 0);
  // Store 2 is quieted before it has a partner, which shows that the quiet state belongs to the
  // store and not to a pair.
  EXPECT_EQ(bridge.EnableStorePlayback(store(2), 0), 1);
  EXPECT_EQ(CreateScoreMidDoc(store(2), header(2)), 0) << "no partner is made for a quiet store";
  EXPECT_EQ(bridge.EnableStorePlayback(store(2), 1), 0);
  EXPECT_EQ(bridge.EnableStorePlayback(store(), 1), 0);
  // The partner made in SetUp survived the quiet spell; it was hidden, not destroyed.
  EXPECT_EQ(HasScoreMidDoc(store(), header()), 1);
  for (int i = 0; i < 3; ++i) DestroyPlaybackSession(store(i));
}

// Records the loader's message box.
struct ErrorBoxes : MidiDocumentObserver {
  std::vector<std::string> texts;
  void OnErrorBox(const std::string& text) override { texts.push_back(text); }
};

// A file that cannot be opened is not reported here. The path is returned all the same, and the
// caller's check on OpenMidiFile then fails.
QString WriteMidi(const ScratchDir& dir, const char* name, const char* hex) {
  const QString path = dir.file(name);
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(QByteArray::fromHex(hex));
  return path;
}

TEST(MidiDocumentLife, ADamagedFileLeavesAnEmptyDocument) {
  ScratchDir dir;
  // One note on middle C; the damaged copy's header chunk is too short.
  const char* const kTrack = "4d54726b0000000c00903c4060803c4000ff2f00";
  const QString good = WriteMidi(dir, "good.mid", (std::string("4d54686400000006000000010060") + kTrack).c_str());
  const QString damaged = WriteMidi(dir, "damaged.mid", (std::string("4d546864000000040000000100") + kTrack).c_str());
  MidiDocBase doc;
  ErrorBoxes boxes;
  doc.set_observer(&boxes);
  EXPECT_EQ(doc.OpenMidiFile(good, true, false, true), 1);
  EXPECT_NE(doc.sequence.GetTrack(0), nullptr);
  EXPECT_EQ(doc.usedEnd, doc.usedStart + doc.songLength);
  EXPECT_TRUE(boxes.texts.empty());

  // The same document is used again on purpose: the failed load must also drop the track and
  // measures of the good file, and show exactly one message.
  EXPECT_EQ(doc.OpenMidiFile(damaged, true, false, true), 0);
  EXPECT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(doc.sequence.GetTrack(0), nullptr);
  EXPECT_EQ(doc.measureMap.GetCount(), 0);
  // boxes is declared after doc and so is destroyed first; detaching it keeps doc from holding a
  // pointer to a dead observer during its own destruction.
  doc.set_observer(nullptr);
}

TEST(MidiDocumentLife, ConstructionMakesCurrentAndDestructionClearsOnlyItself) {
  MidiDocBase* first = new MidiDocBase;
  EXPECT_EQ(CurrentMidDoc(), first);
  {
    MidiDocBase second;
    EXPECT_EQ(CurrentMidDoc(), &second);
    // With first made current by hand, second is destroyed while not current and must leave the
    // pointer alone. Deleting first, which is current, must then clear it.
    SetCurrentMidDoc(first);
  }
  EXPECT_EQ(CurrentMidDoc(), first);
  delete first;
  EXPECT_EQ(CurrentMidDoc(), nullptr);
}

}  // namespace
