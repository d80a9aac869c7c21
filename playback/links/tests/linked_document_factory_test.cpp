// A linked partner made for an open score document takes the document's name; the windowless
// default factory keeps its own title.
#include <gtest/gtest.h>

#include "platform/testing/scoped_service.h"
#include "playback/links/linked_document_factory.h"
#include "playback/midi_doc_base.h"
#include "playback/midi_pair_registry.h"
#include "score/engine/current_store.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"

namespace {

// Creates a MIDI partner for one open score with each factory in turn and compares its path and
// title. CreateScoreMidDoc works through the installed factory and LookupScoreMidDoc finds the
// partner by store and header. The partner is destroyed at the end of each round, so the next
// lookup cannot meet the earlier one.
TEST(LinkedMidiDocumentFactory, ALinkedPartnerIsNamedAfterItsScoreDocument) {
  CEMFDoc score;
  ASSERT_TRUE(score.OnNewDocument());
  score.SetPathName("/music/Waltz.enf", false);
  ScoreStore* store = score.GetStore();
  ScoreHeader* header = score.GetScore()->GetHeader();
  LinkedMidiDocumentFactory linked;
  MidiDocumentFactory windowless;
  const struct {
    MidiDocumentFactory* factory;
    const char *path, *title;
  } cases[] = {{&windowless, "", "Mid1"}, {&linked, "/music/Waltz.mid", "Waltz.mid"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    ScopedService<MidiDocumentFactory> installed{SetMidiDocumentFactory, c.factory};
    // Starts each round with no current store, so the null check after the lookup shows that the
    // earlier state was restored.
    SetCurrentScoreStore(nullptr);
    ASSERT_EQ(CreateScoreMidDoc(store, header), 1);
    MidiDocBase* partner = LookupScoreMidDoc(store, header);
    ASSERT_NE(partner, nullptr);
    EXPECT_EQ(partner->PathName().toStdString(), c.path);
    EXPECT_EQ(partner->Title().toStdString(), c.title);
    EXPECT_EQ(GetCurrentScoreStore(), nullptr) << "the search puts the current store back";
    DestroyScoreMidDoc(store);
  }
}

}  // namespace
