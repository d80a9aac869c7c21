// Prints a MIDI file as the program reads it, or reads it and writes it back.
//   mididump FILE.mid|.rmi
//   mididump --write OUT.mid --type 1|0|rmi1|rmi0 FILE
#include <cstdio>
#include <cstring>
#include <string>

#include "app/services.h"
#include "midi/model/midi_document_core.h"
#include "midi/model/midi_event_kinds.h"
#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"

namespace {

std::string Hex(const uint8_t* p, uint32_t n) {
  std::string s;
  char b[4];
  for (uint32_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, i ? " %02x" : "%02x", p[i]);
    s += b;
  }
  return s;
}

std::string Describe(const CMidiEvent* e) {
  char b[160];
  const int ch = e->GetChannel() + 1;
  const uint8_t s = e->status();
  if (e->IsNote()) {
    std::snprintf(b, sizeof b, "%s ch=%d key=%d vel=%d", e->IsNoteOn() ? "note-on" : "note-off", ch, e->GetPitch(),
                  e->GetVelocity());
    return b;
  }
  if (s >= 0xA0 && s <= 0xE0) {
    const auto* c = static_cast<const CChannelEvent*>(e);
    const char* names[] = {"key-pressure", "control", "program", "channel-pressure", "pitch-bend"};
    if (c->DataCount() == 2)
      std::snprintf(b, sizeof b, "%s ch=%d %d %d", names[(s >> 4) - 0xA], ch, c->data1(), c->data2());
    else
      std::snprintf(b, sizeof b, "%s ch=%d %d", names[(s >> 4) - 0xA], ch, c->data1());
    return b;
  }
  if (s == 0xFF) {
    const auto* m = static_cast<const CMetaEvent*>(e);
    const uint32_t n = m->GetDataLength();
    const uint8_t* d = m->GetDataPointer();
    const bool text = m->type() >= 1 && m->type() <= 0x0F;
    std::string data = text ? "\"" + std::string(reinterpret_cast<const char*>(d ? d : reinterpret_cast<const uint8_t*>("")), n) + "\""
                            : Hex(d, n);
    std::snprintf(b, sizeof b, "meta type=0x%02x len=%u ", m->type(), n);
    return b + data;
  }
  if (s == 0xF0 || s == 0xF7) {
    std::snprintf(b, sizeof b, "%s len=%u ", s == 0xF0 ? "sysex" : "sysex-escape", e->GetDataLength());
    return b + Hex(e->GetDataPointer(), e->GetDataLength());
  }
  const auto* sys = static_cast<const CSystemEvent*>(e);
  std::snprintf(b, sizeof b, "system 0x%02x %d %d", s, sys->data1(), sys->data2());
  return b;
}

int Dump(CMidiSequence& seq) {
  CMidiFileHeader& h = seq.header();
  std::printf("format %u tracks %u division %u\n", h.format, h.trackCount, h.division);
  for (int n = seq.GetFirstTrackIndex(); n != kNoTrack; n = seq.GetNextTrackIndex(n)) {
    CMidiTrack* t = seq.GetTrack(n);
    std::printf("track %d events %u\n", n, t->events().GetCount());
    for (ListPos p = t->events().GetHeadPosition(); p; p = t->events().NextIndex(p)) {
      const CMidiEvent* e = t->GetEventAt(p);
      std::printf("  %8d %s\n", e->GetOwnTime(), Describe(e).c_str());
    }
  }
  return 0;
}

int Usage() {
  std::fprintf(stderr, "usage: mididump FILE.mid|.rmi\n       mididump --write OUT.mid --type 1|0|rmi1|rmi0 FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  ToolStartup startup(argc, argv);
  std::string out, type, in;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--write") && i + 1 < argc) out = argv[++i];
    else if (!std::strcmp(argv[i], "--type") && i + 1 < argc) type = argv[++i];
    else if (argv[i][0] == '-' && argv[i][1]) return Usage();
    else if (in.empty()) in = argv[i];
    else return Usage();
  }
  if (in.empty() || out.empty() != type.empty()) return Usage();

  MidiDocumentCore doc;
  SetCurrentMidDoc(&doc);
  std::string message;
  if (!doc.sequence.LoadFile(in, &message)) {
    std::fprintf(stderr, "%s: %s\n", in.c_str(), message.c_str());
    return 1;
  }
  if (!message.empty()) std::fprintf(stderr, "%s: warning: %s\n", in.c_str(), message.c_str());
  doc.sequence.BuildMeasureMap(doc.measureMap);
  if (out.empty()) return Dump(doc.sequence);

  int saveType = 0;
  if (type == "0") saveType = kSaveFormat0;
  else if (type == "1") saveType = kSaveFormat1;
  else if (type == "rmi0") saveType = kSaveRiffFormat0;
  else if (type == "rmi1") saveType = kSaveRiffFormat1;
  else return Usage();
  if (!doc.sequence.SaveFile(out, saveType, &message)) {
    std::fprintf(stderr, "%s: %s\n", out.c_str(), message.c_str());
    return 1;
  }
  return 0;
}
