/*
 * Starts from a plain Document, narrows it with a checked cast to a score document, and reaches
 * the MIDI partner in the pair registry by the score's store.
 */
#include "app/score_midi_pairs.h"

#include <vector>

#include "midi_views/mid_doc.h"
#include "platform/docview/mdi_child_frame.h"
#include "platform/docview/view.h"
#include "playback/midi_pair_registry.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"

void CloseMidiPartnerWindows(Document* score) {
  auto* scoreDoc = qobject_cast<CEMFDoc*>(score);
  auto* partner = scoreDoc ? dynamic_cast<CMidDoc*>(LookupScoreMidDoc(scoreDoc->GetStore(), nullptr)) : nullptr;
  if (!partner) return;
  // The frames are gathered first, so the walk over the views is over before a close can change
  // them.
  std::vector<MdiChildFrame*> frames;
  for (View* view : partner->Views())
    if (MdiChildFrame* frame = view->GetParentFrame()) frames.push_back(frame);
  for (MdiChildFrame* frame : frames) frame->close();  // the partner stays without windows
}

void RenameScoreMidiPartner(Document* score) {
  auto* scoreDoc = qobject_cast<CEMFDoc*>(score);
  // Without a score there is no header to take names from.
  if (!scoreDoc || !scoreDoc->GetScore()) return;
  RenameScoreMidDoc(scoreDoc->GetStore(), scoreDoc->GetScore()->GetHeader(), scoreDoc->GetPathName(),
                    scoreDoc->GetTitle());
}
