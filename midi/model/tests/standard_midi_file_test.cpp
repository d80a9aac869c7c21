/*
 * Loads Standard MIDI Files from fixtures and hand-built bytes, saves them in four layouts and
 * checks what comes back. Canonical turns a loaded song into text lines, one per event, which are
 * compared with stored listings, with AsSaved's prediction of a save, or with the reading of the
 * Python library mido. Other tests feed damaged bytes and failing paths and check results,
 * messages and surviving tracks. A test that uses a second document makes it current before
 * loading or writing and puts `doc` back before that document goes out of scope.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "midi/model/tests/midi_test_support.h"
#include "platform/bytes.h"
#include "platform/resources.h"
#include "platform/testing/scratch_dir.h"

namespace {

// Each name needs a listing beside it with ".expected" appended, which ReadsFilesOfOtherPrograms
// compares with.
const char* const kFixtures[] = {"format0_running_status.mid", "format1_meta.mid", "smpte_escape.mid", "riff.rmi",
                                 "lilypond_song.mid"};

std::string Fixture(const std::string& name) { return std::string(ORVANTA_TEST_DATA) + "/" + name; }

// Blank lines are dropped here and in MidoDump, so they cannot cause a difference between two
// listings.
std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string HexOf(const uint8_t* p, uint32_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint32_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// The same canonical lines as the fixture script prints for mido's reading.
std::vector<std::string> Canonical(CMidiSequence& seq) {
  std::vector<std::string> lines;
  // Tracks are numbered in the order they occur, not by index, so a gap in the indexes does not
  // show in the lines.
  int ordinal = 0;
  for (int n = seq.GetFirstTrackIndex(); n != kNoTrack; n = seq.GetNextTrackIndex(n), ++ordinal) {
    CMidiTrack* t = seq.GetTrack(n);
    for (ListPos p = t->events().GetHeadPosition(); p; p = t->events().NextIndex(p)) {
      const CMidiEvent* e = t->GetEventAt(p);
      // End-of-track events stay out, since merging or splitting tracks on saving changes how many
      // there are.
      if (e->IsEndOfTrack()) continue;
      std::ostringstream o;
      o << ordinal << ' ' << e->GetOwnTime() << ' ';
      const int ch = e->GetChannel();
      // The branches below rely on status() having a zero channel nibble: 0xB3 would match no case
      // of its own. The channel comes from GetChannel.
      const uint8_t s = e->status();
      if (e->IsNote()) {
        o << (e->IsNoteOn() ? "note_on " : "note_off ") << ch << ' ' << e->GetPitch() << ' ' << e->GetVelocity();
      } else if (s >= 0xA0 && s <= 0xE0) {
        const auto* c = static_cast<const CChannelEvent*>(e);
        switch (s) {
          case 0xA0: o << "polytouch " << ch << ' ' << int(c->data1()) << ' ' << int(c->data2()); break;
          case 0xB0: o << "control " << ch << ' ' << int(c->data1()) << ' ' << int(c->data2()); break;
          case 0xC0: o << "program " << ch << ' ' << int(c->data1()); break;
          case 0xD0: o << "pressure " << ch << ' ' << int(c->data1()); break;
          // Pitch bend is a 14-bit number with the low seven bits first: data bytes 0 and 64 give
          // 8192, the centre.
          default: o << "pitch " << ch << ' ' << (c->data1() | (c->data2() << 7)); break;
        }
      } else if (s == 0xFF) {
        const auto* m = static_cast<const CMetaEvent*>(e);
        char type[4];
        std::snprintf(type, sizeof type, "%02x", m->type());
        o << "meta " << type << ' ' << HexOf(m->GetDataPointer(), m->GetDataLength());
      } else if (s == 0xF0 || s == 0xF7) {
        uint32_t n = e->GetDataLength();
        // A closing 0xF7 is dropped so that a message reads the same with or without it. Testing n
        // first keeps an empty message from being read at index -1.
        if (n && e->GetDataPointer()[n - 1] == 0xF7) --n;
        o << "sysex " << HexOf(e->GetDataPointer(), n);
      } else {
        o << "other " << int(s);
      }
      lines.push_back(o.str());
    }
  }
  return lines;
}

// Joining with line ends lets a failed comparison print a difference line by line.
std::string Join(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

// False both when the import fails and when the interpreter cannot be started, as execute then
// returns a negative number.
bool MidoAvailable() {
  return QProcess::execute("/usr/bin/python3", {"-c", "import mido"}) == 0;
}

std::vector<std::string> MidoDump(const std::string& path) {
  QProcess p;
  p.start("/usr/bin/python3", {QString::fromStdString(Fixture("midi_fixtures.py")), "dump", QString::fromStdString(path)});
  p.waitForFinished(60000);
  // A failed run is reported with the script's error text, but the lines read so far are still
  // returned for comparison.
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  std::vector<std::string> lines;
  std::istringstream in(p.readAllStandardOutput().toStdString());
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// What a save type makes of the canonical lines of a song.
std::vector<std::string> AsSaved(const std::vector<std::string>& lines, int saveType, int songFormat) {
  struct Line {
    int track;
    long tick;
    std::string rest;
    size_t order;
  };
  std::vector<Line> parsed;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Empty lyrics are not expected in a saved file. This test catches the line without a blank
    // after the type, the next one the form Canonical writes; a lyric with data ends in a hex
    // digit and stays.
    if (lines[i].size() > 8 && lines[i].compare(lines[i].size() - 8, 8, " meta 05") == 0) continue;
    if (lines[i].find(" meta 05 ") != std::string::npos && lines[i].back() == ' ') continue;  // empty lyric
    std::istringstream in(lines[i]);
    Line l{0, 0, {}, i};
    in >> l.track >> l.tick;
    // The rest keeps its leading blank, which is why the output below puts no blank between tick
    // and rest.
    std::getline(in, l.rest);
    parsed.push_back(l);
  }
  // Three outcomes follow: a format 0 save merges all tracks into track 0, a format 0 song saved
  // as format 1 is split by channel, and other songs keep their tracks.
  const bool single = saveType == kSaveFormat0 || saveType == kSaveRiffFormat0;
  if (single) {
    // The sort has to be stable: events on the same tick keep their track order, so a tempo in
    // track 0 stays ahead of a note in track 1.
    std::stable_sort(parsed.begin(), parsed.end(), [](const Line& a, const Line& b) { return a.tick < b.tick; });
    for (auto& l : parsed) l.track = 0;
  } else if (songFormat == 0) {
    // Split by channel: events without a channel first, then channels 1 to 16.
    std::map<int, int> bucketOf;
    // 16 stands for no channel and becomes -1, which the map sorts ahead of channel 0. For example
    // " note_on 9 36 100" gives 9 and a meta line gives -1.
    auto channelOf = [](const std::string& rest) {
      std::istringstream in(rest);
      std::string kind;
      int ch = 16;
      in >> kind;
      if (kind != "meta" && kind != "sysex" && kind != "other") in >> ch;
      return ch == 16 ? -1 : ch;
    };
    // The first pass collects the channels in use, and the map's order then numbers them: -1, 0
    // and 9 become tracks 0, 1 and 2. Without channel-less events the lowest channel takes track
    // 0.
    for (auto& l : parsed) bucketOf[channelOf(l.rest)] = 0;
    int k = 0;
    for (auto& [ch, index] : bucketOf) index = k++;
    for (auto& l : parsed) l.track = bucketOf[channelOf(l.rest)];
    // Stable again, so the events within each new track keep their time order.
    std::stable_sort(parsed.begin(), parsed.end(), [](const Line& a, const Line& b) { return a.track < b.track; });
  }
  std::vector<std::string> out;
  for (const auto& l : parsed) out.push_back(std::to_string(l.track) + " " + std::to_string(l.tick) + l.rest);
  return out;
}

using StandardMidiFile = MidiDocTest;

TEST_F(StandardMidiFile, ReadsFilesOfOtherPrograms) {
  for (const char* name : kFixtures) {
    SCOPED_TRACE(name);
    std::string message;
    ASSERT_EQ(doc.sequence.LoadFile(Fixture(name), &message), 1) << message;
    EXPECT_EQ(message, "");
    EXPECT_EQ(Join(Canonical(doc.sequence)), Join(ReadLines(Fixture(std::string(name) + ".expected"))));
  }
}

TEST_F(StandardMidiFile, DivisionSetsTheTimeBase) {
  ASSERT_EQ(doc.sequence.LoadFile(Fixture("format1_meta.mid")), 1);
  EXPECT_EQ(doc.wholeNoteTicks, 1920);
  EXPECT_EQ(doc.tickRate, 960) << "120 quarter notes a minute at 480 ticks a quarter";
  EXPECT_EQ(doc.sequence.header().format, 1);
  EXPECT_EQ(doc.sequence.GetTrackCount(), 3);
  EXPECT_EQ(doc.sequence.GetTrack(1)->GetName(CMidiTrack::kNameText), "Piano");
  EXPECT_EQ(doc.songLength, 2890);
  // The step keeps its share of a whole note: 24 of 384 ticks is a sixteenth, which is 120 of
  // 1920.
  EXPECT_EQ(doc.snapStep, 1920 / (384 / 24));

  // Without a tempo event a song plays at 120 quarter notes a minute, whatever its division.
  for (const int division : {96, 480, 1024}) {
    SCOPED_TRACE(division);
    QByteArray data = SmfHeader(0, 1, division) + SmfTrack(Bytes({0, 0x90, 60, 100, 0x60, 0x80, 60, 0}) + kEndOfTrack);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    ASSERT_EQ(doc.sequence.Load(buffer, nullptr), 1);
    uint32_t tempo = 0;
    doc.sequence.GetTempoAt(&tempo, 0);
    EXPECT_EQ(tempo, 500000u);
    // The default tempo is two quarter notes a second, so 480 ticks a quarter run at 960 ticks a
    // second.
    EXPECT_EQ(doc.tickRate, division * 2);
  }

  ASSERT_EQ(doc.sequence.LoadFile(Fixture("smpte_escape.mid")), 1);
  EXPECT_EQ(doc.timeCode, 1);
  EXPECT_EQ(doc.framesPerSecond, 25);
  EXPECT_EQ(doc.wholeNoteTicks, 384);
  // 25 frames a second of 40 ticks each. The division word packs the same numbers: high byte 0xE7
  // is -25 and low byte 0x28 is 40.
  EXPECT_EQ(doc.tickRate, 1000);
  EXPECT_EQ(doc.sequence.UpdateDivision(), 0xE728);
}

TEST_F(StandardMidiFile, OurFilesReadBackTheSame) {
  ScratchDir dir;
  const bool mido = MidoAvailable();
  const struct {
    int type;
    const char* suffix;
  } types[] = {{kSaveFormat0, ".mid"}, {kSaveFormat1, ".mid"}, {kSaveRiffFormat0, ".rmi"}, {kSaveRiffFormat1, ".rmi"}};
  for (const char* name : kFixtures) {
    for (const auto& t : types) {
      SCOPED_TRACE(std::string(name) + " type " + std::to_string(t.type));
      ASSERT_EQ(doc.sequence.LoadFile(Fixture(name)), 1);
      doc.sequence.BuildMeasureMap(doc.measureMap);
      const int format = doc.sequence.header().format;
      // Taken before saving, so the prediction rests on the song as loaded.
      const std::vector<std::string> expected = AsSaved(Canonical(doc.sequence), t.type, format);
      // Both layouts with the same suffix share a name, so later rounds also save over an existing
      // file.
      const std::string out = dir.file(QString("out%1").arg(t.suffix)).toStdString();
      ASSERT_EQ(doc.sequence.SaveFile(out, t.type), 1);
      // Saving must not leave undo records behind.
      EXPECT_TRUE(doc.sequence.undo().IsEmpty());

      MidiDocumentCore again;
      // Model code can reach its document through CurrentMidDoc, as CTrackUndo does, so the second
      // document has to be current while it loads.
      SetCurrentMidDoc(&again);
      ASSERT_EQ(again.sequence.LoadFile(out), 1);
      EXPECT_EQ(Join(Canonical(again.sequence)), Join(expected)) << "our reader";
      SetCurrentMidDoc(&doc);
      // The time-code fixture is checked by our reader alone.
      if (mido && std::string(name) != "smpte_escape.mid") {
        EXPECT_EQ(Join(MidoDump(out)), Join(expected)) << "mido";
      }
    }
  }
  // Skipping comes last, so the checks with our own reader run even where mido is missing.
  if (!mido) GTEST_SKIP() << "python3-mido is not installed: mido's reading was not checked";
}

// General MIDI files often split the drums over several tracks on channel 10.
TEST_F(StandardMidiFile, DrumTracksKeepChannelTen) {
  // One note of 96 ticks (0x60) in a track of its own, with channels counted from 0, so 9 is the
  // drum channel.
  auto note = [](int channel, int pitch) {
    return SmfTrack(Bytes({0, 0x90 | channel, pitch, 100, 0x60, 0x80 | channel, pitch, 64}) + kEndOfTrack);
  };
  // Track 0 holds just a tempo, 0x07A120 or 500000 microseconds a quarter; the two melodic tracks
  // both claim channel 0 and the two drum tracks channel 9.
  const QByteArray file = SmfHeader(1, 5) + SmfTrack(Bytes({0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20}) + kEndOfTrack) +
                          note(0, 60) + note(0, 64) + note(9, 36) + note(9, 38);
  ScratchDir dir;
  const std::string in = dir.file("drums.mid").toStdString();
  {
    // The file closes at the end of this block, so its bytes are on disk before LoadFile opens it.
    QFile f(QString::fromStdString(in));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(file);
  }
  doc.channels[9].program = 0;  // the player knows the drum kit, the melodic channels are unknown
  std::string message;
  ASSERT_EQ(doc.sequence.LoadFile(in, &message), 1) << message;
  EXPECT_EQ(message, "");
  // An entry maps a channel as the track's events carry it to the one the song plays. Track 2 maps
  // 0 to 1, and the saved file below therefore has its notes on channel 1.
  EXPECT_EQ(doc.sequence.GetTrack(1)->channel_map(0), 0);
  EXPECT_EQ(doc.sequence.GetTrack(2)->channel_map(0), 1) << "the second melodic track moves to channel 2";
  EXPECT_EQ(doc.sequence.GetTrack(3)->channel_map(9), 9);
  EXPECT_EQ(doc.sequence.GetTrack(4)->channel_map(9), 9) << "drums stay drums";
  EXPECT_EQ(doc.channels[10].program, 255) << "no channel took the drum kit";
  EXPECT_TRUE(views.messages.empty());

  const std::vector<std::string> expected = {
      "0 0 meta 51 07a120",     "1 0 note_on 0 60 100", "1 96 note_off 0 60 64", "2 0 note_on 1 64 100",
      "2 96 note_off 1 64 64",  "3 0 note_on 9 36 100", "3 96 note_off 9 36 64", "4 0 note_on 9 38 100",
      "4 96 note_off 9 38 64",
  };
  const std::string out = dir.file("saved.mid").toStdString();
  ASSERT_EQ(doc.sequence.SaveFile(out, kSaveFormat1), 1);
  MidiDocumentCore again;
  SetCurrentMidDoc(&again);
  ASSERT_EQ(again.sequence.LoadFile(out), 1);
  EXPECT_EQ(Join(Canonical(again.sequence)), Join(expected));
  SetCurrentMidDoc(&doc);
  if (!MidoAvailable()) GTEST_SKIP() << "python3-mido is not installed: mido's reading was not checked";
  EXPECT_EQ(Join(MidoDump(out)), Join(expected));
}

TEST_F(StandardMidiFile, RiffLayoutAndPadding) {
  ScratchDir dir;
  ASSERT_EQ(doc.sequence.LoadFile(Fixture("format0_running_status.mid")), 1);
  const std::string out = dir.file("x.rmi").toStdString();
  ASSERT_EQ(doc.sequence.SaveFile(out, kSaveRiffFormat0), 1);
  QFile f(QString::fromStdString(out));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray b = f.readAll();
  EXPECT_EQ(b.left(4), "RIFF");
  EXPECT_EQ(b.mid(8, 8), "RMIDdata");
  EXPECT_EQ(b.size() % 2, 0);
  // A RIFF size counts what follows its own field: the outer one starts after 8 bytes, the data
  // chunk's after 20. Both run to the end of the file, so a pad byte is counted as well.
  EXPECT_EQ(GetLE32(b.constData(), 4), uint32_t(b.size() - 8));
  EXPECT_EQ(GetLE32(b.constData(), 16), uint32_t(b.size() - 20));
  EXPECT_EQ(b.mid(20, 4), "MThd");
}

TEST_F(StandardMidiFile, WritingClosesAndThinsNotes) {
  const struct {
    const char* name;
    int allowOverlap;
    std::vector<std::pair<int32_t, bool>> notes;  // time, note-on
    const char* bytes;                            // track chunk events
  } cases[] = {
      {"open note closed at the last note time", 1, {{0, true}}, "00 90 3c 78 00 80 3c 78 00 ff 2f 00"},
      {"second note-on left out", 0, {{0, true}, {10, true}, {20, false}},
       "00 90 3c 78 14 80 3c 78 00 ff 2f 00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MidiDocumentCore d;
    SetCurrentMidDoc(&d);
    // Overlap is allowed while the events go in, so that the track holds both note-ons; the case's
    // own setting then applies to the writing.
    d.allowOverlap = 1;
    CMidiTrack* t = d.sequence.AddTrack();
    for (auto [time, on] : c.notes) Append(t, CNoteEvent(on, 255), time);
    d.allowOverlap = c.allowOverlap;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    MidiFileHandle f(&buffer);
    ASSERT_EQ(d.sequence.WriteTrackChunk(f, 0, 0, 0x1FFFF), 1);
    // The first 8 bytes are the chunk's name and length. In the second case the note-off has delta
    // 0x14, or 20, counted from the first note-on because the one at 10 is left out.
    EXPECT_EQ(bytes.mid(8).toHex(' ').toStdString(), c.bytes);
    SetCurrentMidDoc(&doc);
  }
}

TEST_F(StandardMidiFile, DamagedFilesAreRefusedOrKeptWithAWarning) {
  QFile good(QString::fromStdString(Fixture("format1_meta.mid")));
  ASSERT_TRUE(good.open(QIODevice::ReadOnly));
  const QByteArray bytes = good.readAll();
  const QByteArray header = SmfHeader(1, 1);
  const QByteArray header2 = SmfHeader(1, 2);
  const auto track = SmfTrack;
  const QByteArray eot = kEndOfTrack;
  // A file is refused with 0 when its header is missing or too short, and then no track remains.
  // Damage inside a track still gives 1, with a message and the track kept. Extra header bytes,
  // unknown chunks and bytes after an end-of-track pass without a message.
  const struct {
    const char* name;
    QByteArray file;
    int result;
    bool message;
    int tracks;
  } cases[] = {
      {"empty", QByteArray(), 0, true, 0},
      {"no header", Bytes({'M', 'T', 'r', 'k', 0, 0, 0, 0}), 0, true, 0},
      {"short header", Bytes({'M', 'T', 'h', 'd', 0, 0, 0, 2, 0, 1}), 0, true, 0},
      {"long header", Bytes({'M', 'T', 'h', 'd', 0, 0, 0, 8, 0, 1, 0, 1, 0, 96, 9, 9}) + track(eot), 1, false, 1},
      {"unknown chunk skipped", header + Bytes({'X', 'Y', 'Z', 'W', 0, 0, 0, 2, 1, 2}) + track(eot), 1, false, 1},
      {"bytes after the end", header2 + track(eot + Bytes({0x90, 1, 2, 3})) + track(eot), 1, false, 2},
      {"five-byte number", header + track(Bytes({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1}) + eot), 1, true, 1},
      {"meta longer than the chunk", header + track(Bytes({0, 0xFF, 0x01, 0x7F, 'a'})), 1, true, 1},
      {"data byte first", header + track(Bytes({0, 0x3C, 0x40}) + eot), 1, true, 1},
      {"cut inside an event", header + track(Bytes({0, 0x90, 60})), 1, true, 1},
      {"chunk longer than the file", header + Bytes({'M', 'T', 'r', 'k', 0, 0, 1, 0, 0, 0x90, 60, 10}), 1, true, 1},
      {"running status after meta", header + track(Bytes({0, 0x90, 60, 10, 0, 0xFF, 1, 0, 5, 60, 0}) + eot), 1, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // QBuffer works directly on the array it is given and needs it writable, so the constant table
    // entry is copied first.
    QByteArray data = c.file;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    std::string message;
    EXPECT_EQ(doc.sequence.Load(buffer, &message), c.result);
    EXPECT_EQ(!message.empty(), c.message) << message;
    EXPECT_EQ(doc.sequence.GetTrackCount(), c.tracks);
  }
  {
    // Running status does not live across tracks.
    QByteArray data = header2 + track(Bytes({0, 0x90, 60, 10}) + eot) + track(Bytes({0, 60, 0}) + eot);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    std::string message;
    EXPECT_EQ(doc.sequence.Load(buffer, &message), 1);
    EXPECT_FALSE(message.empty());
    // Had the 0x90 carried over, the bytes 60 and 0 would make a note-on ahead of the
    // end-of-track, two events instead of one.
    EXPECT_EQ(doc.sequence.GetTrack(1)->events().GetCount(), 1);
  }
  {
    // More tracks than a song holds.
    QByteArray data = header;
    // The header announces one track while 130 follow, so this also shows that loading goes by the
    // chunks present and not by the announced count.
    for (int i = 0; i < 130; ++i) data += track(eot);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    std::string message;
    EXPECT_EQ(doc.sequence.Load(buffer, &message), 1);
    EXPECT_EQ(doc.sequence.GetTrackCount(), 127);
    EXPECT_EQ(message, LoadResString8(24672));
  }
  // Cut at every byte: an error or a warning, never a crash or a hang.
  for (int cut = 0; cut < bytes.size(); ++cut) {
    QByteArray data = bytes.left(cut);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    std::string message;
    const int r = doc.sequence.Load(buffer, &message);
    EXPECT_TRUE(r == 0 || r == 1) << cut;
    // A file lacking just its final byte may load without a message, so for that cut only the
    // result is checked.
    if (cut < bytes.size() - 1) {
      EXPECT_FALSE(message.empty()) << cut;
    }
  }
}

TEST_F(StandardMidiFile, SavingNeverLeavesAHalfFile) {
  ScratchDir dir;
  const std::string out = dir.file("kept.mid").toStdString();
  {
    // The unnamed stream closes at the end of the statement, so the old contents are on disk
    // before the save is tried.
    std::ofstream(out) << "old contents";
  }
  std::string message;
  // The failed save has to leave the existing file as it was, which the next line reads back.
  EXPECT_EQ(doc.sequence.SaveFile(out, 7, &message), 0) << "an unknown save type";
  EXPECT_EQ(ReadLines(out), std::vector<std::string>{"old contents"});
  // Here the folder does not exist, so the file cannot be opened and the message has to say so.
  EXPECT_EQ(doc.sequence.SaveFile(dir.file("missing/x.mid").toStdString(), kSaveFormat1, &message), 0);
  EXPECT_NE(message.find("Unable to open file"), std::string::npos);
  EXPECT_EQ(doc.sequence.LoadFile(dir.file("none.mid").toStdString(), &message), 0);
  EXPECT_NE(message.find("none.mid"), std::string::npos);
}

}  // namespace
