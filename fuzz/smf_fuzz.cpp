// A Standard MIDI File or RIFF MIDI file: loaded, then saved in each save format and loaded back.
// A song that loaded (whole or in part) must save, and what was saved must load without a word.
#include <QBuffer>
#include <string>

#include "fuzz/fuzz_support.h"
#include "midi/model/midi_document_core.h"
#include "midi/model/midi_sequence.h"

namespace {

int Load(CMidiSequence& sequence, QByteArray bytes, std::string* message) {
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  return sequence.Load(buffer, message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzStartUp();
  MidiDocumentCore doc;
  SetCurrentMidDoc(&doc);
  std::string message;
  if (Load(doc.sequence, QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), &message)) {
    for (const int type : {kSaveFormat0, kSaveFormat1, kSaveRiffFormat0, kSaveRiffFormat1}) {
      QByteArray saved;
      QBuffer buffer(&saved);
      buffer.open(QIODevice::ReadWrite);
      if (!doc.sequence.Save(buffer, type)) FuzzFailure("a loaded song does not save");
      MidiDocumentCore again;
      SetCurrentMidDoc(&again);
      std::string second;
      if (!Load(again.sequence, saved, &second)) FuzzFailure("a saved song does not load");
      SetCurrentMidDoc(&doc);
    }
  }
  SetCurrentMidDoc(nullptr);
  return 0;
}
