// Prints a MIDI file as the program reads it, or reads it and writes it back.
//   mididump FILE.mid|.rmi
//   mididump --to-enf OUT.enf [--voices N] [--by-channel] [--note-on I] [--duration I] [--no-quantize]
//                [--mode off|duration] [--adjust shorten|lengthen|justify] [--no-smooth] [--no-beats]
//                [--measures-per-system N] [--systems-per-page N] FILE
//                                           the file converted into a score and written as ENF
//   mididump --columns [--track N] FILE      each event's event-list column texts, one row each
//   mididump --write OUT.mid --type 1|0|rmi1|rmi0 [edits] FILE
//   mididump --png OUT.png [--view pianoroll|overview|eventlist] [--track N] [--channel N]
//                [--from MEASURE] [--ticks N] [--play-range M1-M2] [--trackers-json OUT.json] FILE
//                                           the piano roll (default) of a track (default: the first
//                                           with notes) on a display channel with the trackers the
//                                           paint made, the track's event list, or the track overview
//   mididump --png OUT.png --view pianoroll --controller velocity|tempo|cc:N [--track N] [--channel N] FILE
//                                           the piano-roll frame: the piano roll with the controller
//                                           view below it showing that curve
//   mididump --png OUT.png --view karaoke --time TICK [--size 20|30|40|50|60] [--ball 4|8|16]
//                [--dashes] [--width W --height H] FILE
//                                           the karaoke view at the tick, its lines built as play
//                                           builds them and the cursors moved on tick by tick
// Edits, applied in this order before writing (times in ticks, the range end exclusive):
//   --shift START END SEMITONES TICKS        transpose and shift a range of every track
//   --copy START END TRACK TIME              copy a range of every track, paste it into TRACK at TIME
#include <climits>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <string>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSignalBlocker>
#include <QSplitter>
#include <memory>

#include "app/services.h"
#include "midi_views/controller_view.h"
#include "midi_views/elst_view.h"
#include "midi_views/karaoke_view.h"
#include "midi_views/mid_doc.h"
#include "midi_views/over_view.h"
#include "midi_views/mid_view.h"
#include "midi_views/note_drawing.h"
#include "midi_views/ruler_drawing.h"
#include "midi_views/song_drawing.h"
#include "midi_views/track_labels.h"
#include "platform/save_file.h"
#include "platform/ui/draw_context.h"
#include "platform/clipboard.h"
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

// Column texts joined by " | ", one row per event.
int DumpColumns(CMidiSequence& seq, int only) {
  for (int n = seq.GetFirstTrackIndex(); n != kNoTrack; n = seq.GetNextTrackIndex(n)) {
    if (only >= 0 && n != only) continue;
    CMidiTrack* t = seq.GetTrack(n);
    std::printf("track %d\n", n);
    for (ListPos p = t->events().GetHeadPosition(); p; p = t->events().NextIndex(p)) {
      const CMidiEvent* e = t->GetEventAt(p);
      std::string row;
      for (int c = 0; c <= std::min(e->GetColumnCount(), 9); ++c) row += (c ? " | " : "") + e->GetColumnText(c);
      std::printf("  %s\n", row.c_str());
    }
  }
  return 0;
}

// The first track holding a note; -1 when none does.
int FirstTrackWithNotes(const CMidiSequence& song) {
  for (int n = song.GetFirstTrackIndex(); n != kNoTrack; n = song.GetNextTrackIndex(n)) {
    const CGlobalList& events = song.GetTrack(n)->events();
    for (ListPos p = events.GetHeadPosition(); p;)
      if (auto* e = static_cast<CMidiEvent*>(events.GetNext(p, 1)); e && e->IsNote()) return n;
  }
  return -1;
}

// Draws the piano roll of a track at its default mapping, as a new window shows it, into a PNG.
// One line a tracker: kind, style flags, pixel rectangle and what it stands for.
QByteArray TrackersJson(const TrackerList& trackers) {
  QByteArray out("[\n");
  for (int i = 0; i < trackers.Count(); ++i) {
    const CMidTracker* t = trackers.At(i);
    std::string kind = "tracker", object;
    if (auto* k = dynamic_cast<const CKeyTracker*>(t)) {
      kind = "key";
      object = std::to_string(k->Note());
    } else if (auto* r = dynamic_cast<const CRulerTracker*>(t)) {
      kind = "measure";
      object = std::to_string(r->Measure() + 1);
    } else if (auto* l = dynamic_cast<const CTrackRowTracker*>(t)) {
      kind = "label";
      object = std::to_string(l->Track());
    } else if (dynamic_cast<const CProgramChangeTracker*>(t)) {
      kind = "program";
    } else if (dynamic_cast<const CNoteTracker*>(t)) {
      kind = "note";
    }
    if (auto* e = dynamic_cast<const CMidiEvent*>(t->GetTarget()))
      object = std::to_string(e->GetTime()) + (e->IsNote() ? ":" + std::to_string(e->GetPitch()) : "");
    out += QByteArray::fromStdString("  {\"kind\": \"" + kind + "\", \"style\": " + std::to_string(t->flags & 0x1FF) +
                                     ", \"rect\": [" + std::to_string(t->rect.left) + ", " + std::to_string(t->rect.top) +
                                     ", " + std::to_string(t->rect.right) + ", " + std::to_string(t->rect.bottom) +
                                     "], \"object\": \"" + object + "\"}" + (i + 1 < trackers.Count() ? "," : "") + "\n");
  }
  return out + "]\n";
}

// Draws the piano roll of a track at its default mapping, as a new window shows it, the event list
// of the track or the track overview into a PNG.
// What the picture shows: the first measure (from 1), the ticks across the view (0: twenty first
// measures) and the play range in measures (0: open).
struct ViewWindow {
  int fromMeasure = 0;
  int32_t ticks = 0;
  int rangeFirst = 0, rangeLast = 0;
  int controller = 0;  // the controller view's curve below the piano roll: 255, 254, 1..127; 0 none
};

// The curve of --controller: 255 velocity, 254 tempo, 1..127 a controller; 0 when not one of them.
int ControllerChoice(const std::string& text) {
  if (text == "velocity") return kGraphVelocity;
  if (text == "tempo") return kGraphTempo;
  if (text.rfind("cc:", 0) != 0 || text.size() < 4) return 0;
  char* end = nullptr;
  const long n = std::strtol(text.c_str() + 3, &end, 10);
  return *end || n < 1 || n > 127 ? 0 : static_cast<int>(n);
}

int RenderView(const std::string& in, const std::string& png, const std::string& kind, int track, int displayChannel,
               const std::string& trackersJson, const ViewWindow& window) {
  CMidDoc doc;
  doc.SetAutoDelete(false);  // it lives on the stack, past its only view
  SetCurrentMidDoc(&doc);
  std::string message;
  if (!doc.sequence.LoadFile(in, &message)) {
    std::fprintf(stderr, "%s: %s\n", in.c_str(), message.c_str());
    return 1;
  }
  doc.sequence.BuildMeasureMap(doc.measureMap);
  doc.UpdateUsedAreaEnd();
  const bool overview = kind == "overview";
  if (track < 0 && !overview) track = FirstTrackWithNotes(doc.sequence);
  if (!overview && (track < 0 || track == kNoTrack || !doc.sequence.GetTrack(track))) {
    std::fprintf(stderr, "%s: no track %d with notes\n", in.c_str(), track);
    return 1;
  }
  const int32_t measure = doc.measureMap.GetCount() > 0 ? doc.measureMap.GetLength(0) : doc.wholeNoteTicks;
  const int measures = doc.measureMap.GetCount();
  if (window.rangeFirst > 0 && window.rangeFirst <= measures)
    doc.playStart = window.rangeFirst < 2 ? INT_MAX : doc.measureMap.GetStart(window.rangeFirst - 1);
  if (window.rangeLast >= window.rangeFirst && window.rangeLast > 0 && window.rangeLast <= measures)
    doc.playEnd = doc.measureMap.GetEnd(window.rangeLast - 1);
  const int32_t extent = window.ticks > 0 ? window.ticks : 20 * std::max<int32_t>(1, measure);
  std::unique_ptr<View> view;
  std::unique_ptr<QSplitter> frame;
  CGrCtView* below = nullptr;
  QImage image;
  QByteArray json("[]\n");
  if (kind == "eventlist") {
    auto list = std::make_unique<CElstView>();
    doc.AddView(list.get());
    list->resize(800, 600);
    list->ShowTrack(track, 1, 0);
    list->OnInitialUpdate();
    image = list->grab().toImage();
    view = std::move(list);
  } else {
    std::unique_ptr<CMidView> roll = overview ? std::make_unique<COverView>() : std::make_unique<CMidView>(MidiDocView::kPianoRoll);
    doc.AddView(roll.get());
    roll->resize(1000, 600);
    if (window.controller) {
      // The piano-roll frame: the roll above, the controller view linked below it.
      frame = std::make_unique<QSplitter>(Qt::Vertical);
      below = new CGrCtView;
      doc.AddView(below);
      frame->addWidget(roll.get());
      frame->addWidget(below);
      roll->SetNextLinkedView(below);
      below->SetPianoRollOf(roll.get());
      frame->resize(1000, 800);
      frame->setSizes({600, 200 - frame->handleWidth()});
      CGrCtGraphCombo* combo = below->GraphCombo();
      const QSignalBlocker quiet(combo);  // the choice is not saved in the profile
      combo->setCurrentIndex(combo->findData(window.controller));
    }
    if (overview) {
      roll->SetHorizontalExtent(extent);
    } else {
      const int channel = doc.sequence.GetTrack(track)->GetFirstChannel();
      const int shown = displayChannel >= 1 && displayChannel <= 16 ? displayChannel : channel > 0 ? channel : 1;
      roll->ShowTrack(track, shown, extent);
      roll->FitTrackVertically(track);
    }
    if (window.fromMeasure > 0 && window.fromMeasure <= measures)
      roll->SetWindXOrgLinked(doc.measureMap.GetStart(window.fromMeasure - 1));
    roll->OnInitialUpdate();
    if (below) {
      below->OnInitialUpdate();
      image = frame->grab().toImage();
    } else {
      roll->Render();
      image = roll->Backing();
    }
    json = TrackersJson(roll->Trackers());
    view = std::move(roll);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  doc.RemoveView(view.get());
  if (below) doc.RemoveView(below);
  if (frame) (void)view.release();  // the frame owns both views
  frame.reset();
  view.reset();
  QString failure;
  if (!trackersJson.empty() && SaveBytes(QString::fromStdString(trackersJson), json, &failure) != SaveStep::kNone) {
    std::fprintf(stderr, "%s: %s\n", trackersJson.c_str(), failure.toLocal8Bit().constData());
    return 1;
  }
  if (SaveBytes(QString::fromStdString(png), bytes, &failure) != SaveStep::kNone) {
    std::fprintf(stderr, "%s: %s\n", png.c_str(), failure.toLocal8Bit().constData());
    return 1;
  }
  return 0;
}

// The karaoke view's options.
struct KaraokeShot {
  int32_t time = 0;
  int textSize = CKaraokeView::kDefaultTextSize;
  int ball = CKaraokeView::kDefaultBallFrequency;
  bool dashes = false;
  int width = 800, height = 600;
};

// Paints the karaoke view at a tick: the lines built as the start of play builds them, the cursors
// moved on as playback's position reports move them (every tick from the start).
int RenderKaraoke(const std::string& in, const std::string& png, const KaraokeShot& shot) {
  CMidDoc doc;
  doc.SetAutoDelete(false);
  SetCurrentMidDoc(&doc);
  std::string message;
  if (!doc.sequence.LoadFile(in, &message)) {
    std::fprintf(stderr, "%s: %s\n", in.c_str(), message.c_str());
    return 1;
  }
  doc.sequence.BuildMeasureMap(doc.measureMap);
  doc.UpdateUsedAreaEnd();
  KaraokeShowsDashes() = shot.dashes ? 1 : 0;
  doc.BuildKaraokeLines();
  auto view = std::make_unique<CKaraokeView>();
  doc.AddView(view.get());
  view->SetTextSize(shot.textSize);
  view->SetBallFrequency(shot.ball);
  for (int32_t t = 0; t <= shot.time; ++t) view->ShowPosition(t);
  QImage image(shot.width, shot.height, QImage::Format_RGB32);
  {
    QPainter painter(&image);
    DrawContext context(&painter, image.rect());
    view->DrawKaraoke(context, shot.width, shot.height);
  }
  doc.RemoveView(view.get());
  view.reset();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  QString failure;
  if (SaveBytes(QString::fromStdString(png), bytes, &failure) != SaveStep::kNone) {
    std::fprintf(stderr, "%s: %s\n", png.c_str(), failure.toLocal8Bit().constData());
    return 1;
  }
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: mididump FILE.mid|.rmi\n       mididump --columns [--track N] FILE\n"
               "       mididump --write OUT.mid --type 1|0|rmi1|rmi0 [--shift START END SEMITONES TICKS]\n"
               "                [--copy START END TRACK TIME] FILE\n"
               "       mididump --png OUT.png [--view pianoroll|overview|eventlist] [--track N] [--channel N]\n"
               "                [--from MEASURE] [--ticks N] [--play-range M1-M2] [--trackers-json OUT.json] FILE\n"
               "       mididump --png OUT.png --view pianoroll --controller velocity|tempo|cc:N [--track N]\n"
               "                [--channel N] FILE\n"
               "       mididump --png OUT.png --view karaoke --time TICK [--size 20|30|40|50|60] [--ball 4|8|16]\n"
               "                [--dashes] [--width W --height H] FILE\n"
               "       mididump --to-enf OUT.enf [--voices N] [--by-channel] [--note-on I] [--duration I] [--no-quantize]\n"
               "                [--mode off|duration] [--adjust shorten|lengthen|justify] [--no-smooth] [--no-beats]\n"
               "                [--measures-per-system N] [--systems-per-page N] FILE\n");
  return 2;
}

}  // namespace

int MidiToEnf(int argc, char** argv);

int main(int argc, char** argv) {
  ToolStartup startup(argc, argv);
  for (int i = 1; i < argc; ++i)
    if (!std::strcmp(argv[i], "--to-enf")) return MidiToEnf(argc, argv);
  std::string out, type, in, png, trackersJson, kind = "pianoroll";
  int displayChannel = 0;
  ViewWindow window;
  KaraokeShot karaoke;
  bool timeGiven = false;
  bool columns = false;
  int track = -1;
  std::vector<long> shift, copy;
  auto numbers = [&](int& i, std::vector<long>& to) {
    for (int k = 0; k < 4; ++k) {
      char* end = nullptr;
      to.push_back(std::strtol(argv[++i], &end, 10));
      if (*end) return false;
    }
    return true;
  };
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--columns")) columns = true;
    else if (!std::strcmp(argv[i], "--track") && i + 1 < argc) track = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--shift") && i + 4 < argc) {
      if (!numbers(i, shift)) return Usage();
    } else if (!std::strcmp(argv[i], "--copy") && i + 4 < argc) {
      if (!numbers(i, copy)) return Usage();
    } else if (!std::strcmp(argv[i], "--write") && i + 1 < argc) out = argv[++i];
    else if (!std::strcmp(argv[i], "--type") && i + 1 < argc) type = argv[++i];
    else if (!std::strcmp(argv[i], "--png") && i + 1 < argc) png = argv[++i];
    else if (!std::strcmp(argv[i], "--channel") && i + 1 < argc) displayChannel = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--trackers-json") && i + 1 < argc) trackersJson = argv[++i];
    else if (!std::strcmp(argv[i], "--from") && i + 1 < argc) window.fromMeasure = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--ticks") && i + 1 < argc) window.ticks = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--play-range") && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%d-%d", &window.rangeFirst, &window.rangeLast) != 2) return Usage();
    }
    else if (!std::strcmp(argv[i], "--controller") && i + 1 < argc) {
      window.controller = ControllerChoice(argv[++i]);
      if (!window.controller) return Usage();
    }
    else if (!std::strcmp(argv[i], "--view") && i + 1 < argc) {
      kind = argv[++i];
      if (kind != "pianoroll" && kind != "overview" && kind != "eventlist" && kind != "karaoke") return Usage();
    }
    else if (!std::strcmp(argv[i], "--time") && i + 1 < argc) {
      karaoke.time = std::atoi(argv[++i]);
      timeGiven = karaoke.time >= 0;
    }
    else if (!std::strcmp(argv[i], "--size") && i + 1 < argc) {
      karaoke.textSize = std::atoi(argv[++i]);
      if (karaoke.textSize < 20 || karaoke.textSize > 60 || karaoke.textSize % 10) return Usage();
    }
    else if (!std::strcmp(argv[i], "--ball") && i + 1 < argc) {
      karaoke.ball = std::atoi(argv[++i]);
      if (karaoke.ball != 4 && karaoke.ball != 8 && karaoke.ball != 16) return Usage();
    }
    else if (!std::strcmp(argv[i], "--dashes")) karaoke.dashes = true;
    else if (!std::strcmp(argv[i], "--width") && i + 1 < argc) karaoke.width = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--height") && i + 1 < argc) karaoke.height = std::atoi(argv[++i]);
    else if (argv[i][0] == '-' && argv[i][1]) return Usage();
    else if (in.empty()) in = argv[i];
    else return Usage();
  }
  if (in.empty() || out.empty() != type.empty() || (columns && !out.empty())) return Usage();
  if (!png.empty()) {
    if (columns || !out.empty() || !shift.empty() || !copy.empty()) return Usage();
    if (window.controller && kind != "pianoroll") return Usage();
    if (kind == "karaoke") {
      if (!timeGiven || karaoke.width < 1 || karaoke.height < 1 || karaoke.width > 8000 || karaoke.height > 8000)
        return Usage();
      return RenderKaraoke(in, png, karaoke);
    }
    return RenderView(in, png, kind, track, displayChannel, trackersJson, window);
  }
  if (out.empty() && (!shift.empty() || !copy.empty())) return Usage();

  MidiDocumentCore doc;
  SetCurrentMidDoc(&doc);
  std::string message;
  if (!doc.sequence.LoadFile(in, &message)) {
    std::fprintf(stderr, "%s: %s\n", in.c_str(), message.c_str());
    return 1;
  }
  if (!message.empty()) std::fprintf(stderr, "%s: warning: %s\n", in.c_str(), message.c_str());
  doc.sequence.BuildMeasureMap(doc.measureMap);
  if (columns) return DumpColumns(doc.sequence, track);
  if (out.empty()) return Dump(doc.sequence);
  const int last = doc.sequence.GetLastTrackIndex() == kNoTrack ? 0 : doc.sequence.GetLastTrackIndex();
  if (!shift.empty())
    doc.sequence.TransposeAndShift(static_cast<int>(shift[2]), static_cast<int32_t>(shift[3]), 0, last, 0, 0,
                                   static_cast<int32_t>(shift[0]), static_cast<int32_t>(shift[1]), false);
  if (!copy.empty()) {
    InProcessClipboard clipboard;
    ClipboardService* previous = SetClipboardService(&clipboard);
    doc.sequence.SelectRange(0, 0, nullptr, 0);
    for (int n = doc.sequence.GetFirstTrackIndex(); n != kNoTrack; n = doc.sequence.GetNextTrackIndex(n))
      doc.sequence.GetTrack(n)->SetSelected(true);
    doc.sequence.SelectRange(static_cast<int32_t>(copy[0]), static_cast<int32_t>(copy[1]), nullptr, 0);
    const bool pasted = doc.sequence.CopySelection(kNoTime) &&
                        doc.sequence.PasteEvents(static_cast<int>(copy[2]), static_cast<int32_t>(copy[3]), false, 0);
    SetClipboardService(previous);
    if (!pasted) {
      std::fprintf(stderr, "%s: nothing was pasted\n", in.c_str());
      return 1;
    }
  }

  int saveType = 0;
  if (type == "0") saveType = kSaveFormat0;
  else if (type == "1") saveType = kSaveFormat1;
  else if (type == "rmi0") saveType = kSaveRiffFormat0;
  else if (type == "rmi1") saveType = kSaveRiffFormat1;
  else return Usage();
  message.clear();
  if (!doc.sequence.SaveFile(out, saveType, &message)) {
    std::fprintf(stderr, "%s: %s\n", out.c_str(), message.c_str());
    return 1;
  }
  // Saved with a warning (gaps shortened to fit the file): the message names the file.
  if (!message.empty()) std::fprintf(stderr, "warning: %s\n", message.c_str());
  return 0;
}
