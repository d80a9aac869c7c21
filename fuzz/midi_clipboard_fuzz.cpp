// The "MIDI_EDIT" clipboard block: its header read as Paste Special reads it, and the block pasted
// into a song of two tracks.
#include "fuzz/fuzz_support.h"
#include "midi/model/midi_clipboard_header.h"
#include "midi/model/midi_document_core.h"
#include "midi/model/midi_sequence.h"
#include "platform/clipboard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzStartUp();
  InProcessClipboard clipboard;
  ClipboardService* previous = SetClipboardService(&clipboard);
  SetClipboardBlock("MIDI_EDIT", QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  MidiDocumentCore doc;
  SetCurrentMidDoc(&doc);
  if (doc.sequence.InitNewSong()) {
    MidiClipboardHeader header;
    ReadMidiClipboardHeader(&header);
    doc.sequence.PasteEvents(1, 0, false, 0);
    doc.sequence.PasteEvents(1, 480, false, 1);
  }
  SetCurrentMidDoc(nullptr);
  SetClipboardService(previous);
  return 0;
}
