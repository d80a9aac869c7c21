// The windowless MIDI documents of the score bridge, each linked one named after its score's
// document ("Waltz.enf" gives "Waltz.mid"). The MIDI views' factory derives from it.
#pragma once

#include "playback/midi_document_factory.h"

class LinkedMidiDocumentFactory : public MidiDocumentFactory {
 public:
  void NameAfterScore(MidiDocBase& doc, ScoreHeader* header) override;
  // True while a MIDI-to-score conversion runs.
  bool ConversionRunning() override;
};
