// The score document's MIDI partner service over the registry's partner of a store.
#include <gtest/gtest.h>

#include <array>

#include "midi/model/midi_document_core.h"
#include "playback/links/paired_score_midi.h"
#include "playback/midi_doc_base.h"
#include "playback/midi_document_factory.h"
#include "playback/midi_pair_registry.h"
#include "playback/playback_session.h"
#include "playback/score_bridge.h"
#include "score/document/document_services.h"

namespace {

// Pairs one store with a MIDI document through CreateScoreMidDoc and asks the partner service
// about it; a second store, never paired, shows that the answers belong to one store. The last
// test needs no pair: it sets plain rendering by store and reads it from the playback sessions.
class PairedScoreMidiTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CreateScoreMidDoc(store(), header()), 1); }
  // Pairs go first, always the one at index 0 until none is left; then the unlinked documents are
  // closed and the current document is cleared.
  void TearDown() override {
    while (ScoreMidiPairCount()) DestroyScoreMidDoc(ScoreMidiPairAt(0).store);
    TheMidiDocumentFactory().CloseUnlinkedDocuments();
    SetCurrentMidDoc(nullptr);
  }
  // Stores and headers are just distinct addresses within keys_: stores from index 0, headers from
  // index 4.
  ScoreStore* store(int i = 0) { return reinterpret_cast<ScoreStore*>(&keys_[i]); }
  ScoreHeader* header(int i = 0) { return reinterpret_cast<ScoreHeader*>(&keys_[4 + i]); }
  std::array<char, 8> keys_{};
};

TEST_F(PairedScoreMidiTest, ThePartnerOfTheStoreAnswers) {
  ScoreMidiService& midi = PairedScoreMidi();
  EXPECT_TRUE(midi.HasPartner(store()));
  EXPECT_FALSE(midi.HasPartner(store(1)));
  for (int modified : {1, 0}) {
    SetScoreMidiModified(store(), header(), modified);
    EXPECT_EQ(midi.PartnerModified(store()), modified != 0);
    EXPECT_FALSE(midi.PartnerModified(store(1)));
  }
}

TEST(PairedScoreMidi, SavingWithoutArticulationsRendersPlain) {
  ScoreMidiService& midi = PairedScoreMidi();
  ScoreStore* const store = reinterpret_cast<ScoreStore*>(0x40), *const other = reinterpret_cast<ScoreStore*>(0x80);
  // Switching on and off twice shows that the flag follows each call.
  for (bool on : {true, false, true, false}) {
    midi.SetRenderWithoutArticulations(store, on);
    EXPECT_EQ(PlaybackSessionOf(store).plainRendering, on);
    EXPECT_FALSE(PlaybackSessionOf(other).plainRendering) << "another store's score keeps its articulations";
  }
  // There is no fixture here, so the test destroys both sessions itself.
  DestroyPlaybackSession(store);
  DestroyPlaybackSession(other);
}

}  // namespace
