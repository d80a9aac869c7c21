/*
 * Names a linked MIDI document after its score and reports whether a conversion is running, which
 * it reads from the current conversion context.
 */
#include "playback/links/linked_document_factory.h"

#include "playback/links/midi_conversion.h"

#include "playback/midi_doc_base.h"
#include "score/engine/current_store.h"
#include "score/document/emf_doc.h"
#include "score/model/score_store.h"

void LinkedMidiDocumentFactory::NameAfterScore(MidiDocBase& doc, ScoreHeader* header) {
  ScoreStore* const current = GetCurrentScoreStore();  // the search moves it
  // A header without a score document leaves the name unchanged.
  if (CEMFDoc* score = FindScoreDocument(header)) doc.TakeNameFromScore(score->GetPathName(), score->GetTitle());
  SetCurrentScoreStore(current);
}

bool LinkedMidiDocumentFactory::ConversionRunning() { return CurrentConversion() != nullptr; }
