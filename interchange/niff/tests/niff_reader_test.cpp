// The NIFF reader: validation of hand-made files with their messages, geometry from tags and from
// time-slices, page repair, cursors, and a sweep of damaged files.
#include <gtest/gtest.h>

#include <QFile>
#include <functional>

#include "interchange/niff/niff_reader.h"
#include "interchange/niff/tests/niff_file_builder.h"
#include "platform/resources.h"
#include "platform/testing/damage_sweep.h"
#include "platform/testing/scoped_service.h"
#include "platform/testing/scratch_dir.h"
#include "score/model/model_services.h"

namespace {

using namespace niff_build;

// Hand-made byte images go through a real reader, and what comes back is checked: the load result,
// the message shown, the staff rectangles, cursor moves and strings. A spec from the builder is
// turned into bytes, written to a scratch directory and loaded by the harness, while a recording
// service stands in for the message box and keeps the texts and button flags. The harness reduces
// a load to a few numbers, so table cases can name an expected message id. Tests that look deeper
// open a cursor on the harness's reader after a successful load. The last test walks whatever
// still loads after bytes have been damaged.
class ReaderMessages : public ScoreMessageService {
 public:
  int ShowMessage(const QString& text, const QString&, unsigned buttons) override {
    texts << text;
    types << buttons;
    return kOk;
  }
  QStringList texts;
  QList<unsigned> types;
};

// The message id whose text a shown message is, 0 when none matches.
unsigned ReaderMessageId(const QString& text, const QString& path) {
  // Matching goes backwards from text to id: each resource in the range is filled with the path
  // and compared. A pattern holding %2 is compared only up to that mark, because the value put
  // there is not known here.
  for (unsigned id = 57360; id <= 57368; ++id) {
    QString pattern = LoadResString(id).replace(QStringLiteral("%1"), path);
    // An id without text would otherwise equal an empty message and be reported as a match.
    if (pattern.isEmpty()) continue;
    const qsizetype version = pattern.indexOf(QStringLiteral("%2"));
    if (version >= 0 ? text.startsWith(pattern.left(version)) : text == pattern) return id;
  }
  return 0;
}

// The defaults describe a load that failed silently, so a field left untouched never looks like
// success.
struct ReaderRun {
  int loaded = 0;
  unsigned message = 0;  // id of the one message shown, 0 for none
  int shown = 0;
  int limits = 0;
};

// Members are destroyed in reverse order: the reader goes first, then the service registration,
// and only then the recorder it points to. Keep the recorder declared above the registration.
struct ReaderHarness {
  ScratchDir dir;
  ReaderMessages messages;
  ScopedService<ScoreMessageService> scoped{SetScoreMessageService, &messages};
  CNiffReader reader;

  ReaderRun Load(const QByteArray& bytes) {
    const QString path = WriteFile(dir.file(QStringLiteral("in.nif")), bytes);
    // The recorder outlives a single load, so old texts must go before the count and the front
    // message are read.
    messages.texts.clear();
    ReaderRun run;
    run.loaded = reader.Load(path);
    run.shown = static_cast<int>(messages.texts.size());
    if (run.shown) run.message = ReaderMessageId(messages.texts.front(), path);
    // The limits are asked for only after a successful load, so a failing case has to expect 0 in
    // its limits column.
    if (run.loaded) run.limits = reader.WithinScoreLimits();
    return run;
  }
};

FileSpec OnePageSpec() {
  FileSpec f;
  f.pages = {SimplePage(2, 2)};
  return f;
}

// Overwrites bytes 4 to 7, the big-endian length of the root chunk. The array is taken by value,
// so the caller's good file stays intact.
QByteArray SetLength(QByteArray bytes, uint32_t length) {
  bytes.replace(4, 4, Be32(length));
  return bytes;
}

// The leading byte 1 marks the slice as a measure start; 2 in the same place marks an event. Two
// 16-bit numbers complete the five fixed bytes, and the placement tag follows them.
QByteArray MeasureStart(int x, int y) {
  return Chunk("tmsl", QByteArray(1, 1) + Be16(0) + Be16(1) + Placement(x, y));
}

TEST(NiffReaderValidation, EachFileGetsItsMessage) {
  const QByteArray good = Build(OnePageSpec());
  // Each case starts from a fresh one-page spec, so a change made for one row cannot leak into the
  // next.
  auto spec = [](const std::function<void(FileSpec&)>& change) {
    FileSpec f = OnePageSpec();
    change(f);
    return Build(f);
  };
  StaffSpec fourLines;
  fourLines.lines = 4;
  struct Case {
    const char* name;
    QByteArray bytes;
    int loaded;
    unsigned message;
    int limits;
  };
  QByteArray riff = good;
  riff.replace(0, 4, "RIFF");
  QByteArray ffin = good;
  ffin.replace(8, 4, "FFIN");
  // A correct root length is the file size less 8. For a file of 100 bytes that is 92: 93 runs
  // past the end and fails, while 91 is odd and loads because the last byte serves as its pad. Cut
  // that byte off and 91 fails too. The rows with limits 0 but loaded 1 show that exceeding a
  // score limit is not a load error: 64 pages fit and 65 do not, yet both load without a message.
  const Case cases[] = {
      {"good", good, 1, 0, 1},
      {"12 bytes", good.left(12), 0, 57365, 0},
      {"RIFF", riff, 0, 57365, 0},
      {"FFIN", ffin, 0, 57365, 0},
      {"length one byte long", SetLength(good, static_cast<uint32_t>(good.size() - 7)), 0, 57360, 0},
      {"length shorter", good + QByteArray(6, 'x'), 1, 0, 1},
      {"odd length with its pad", SetLength(good, static_cast<uint32_t>(good.size() - 9)), 1, 0, 1},
      {"odd length without its pad", SetLength(good.left(good.size() - 1), static_cast<uint32_t>(good.size() - 9)), 0,
       57360, 0},
      {"6B", spec([](FileSpec& f) { f.version = "6B"; }), 1, 0, 1},
      {"6a", spec([](FileSpec& f) { f.version = "6a", f.wide = false; }), 1, 0, 1},
      {"6c", spec([](FileSpec& f) { f.version = "6c"; }), 0, 57363, 0},
      {"6a1", spec([](FileSpec& f) { f.version = "6a1"; }), 0, 57363, 0},
      {"empty version", spec([](FileSpec& f) { f.version = ""; }), 0, 57363, 0},
      {"units 0/300", spec([](FileSpec& f) { f.standardUnits = 0; }), 1, 0, 1},
      {"units 0/0", spec([](FileSpec& f) { f.standardUnits = 0, f.absoluteUnits = 0; }), 0, 57364, 0},
      {"units 4", spec([](FileSpec& f) { f.standardUnits = 4; }), 0, 57364, 0},
      {"units 0x8000", spec([](FileSpec& f) { f.absoluteUnits = 0x8000; }), 0, 57364, 0},
      {"no length table", spec([](FileSpec& f) { f.withLengthTable = false; }), 0, 57361, 0},
      {"no parts", spec([](FileSpec& f) { f.parts.clear(); }), 0, 57361, 0},
      {"page without systems", spec([](FileSpec& f) { f.pages.push_back(PageSpec{}); }), 1, 0, 0},
      {"65 pages", spec([](FileSpec& f) { f.pages.assign(65, SimplePage(1, 1)); }), 1, 0, 0},
      {"64 pages", spec([](FileSpec& f) { f.pages.assign(64, SimplePage(1, 1)); }), 1, 0, 1},
      {"37 systems", spec([](FileSpec& f) { f.pages = {SimplePage(37, 1)}; }), 1, 0, 0},
      {"256 systems", spec([](FileSpec& f) { f.pages = {SimplePage(256, 1)}; }), 1, 0, 0},
      {"system without staves", spec([](FileSpec& f) { f.pages[0].systems.push_back(SystemSpec{}); }), 1, 0, 0},
      {"four-line staff", spec([&](FileSpec& f) { f.pages[0].systems[0].staves.push_back(fourLines); }), 1, 0, 0},
  };
  for (const Case& c : cases) {
    ReaderHarness h;
    const ReaderRun run = h.Load(c.bytes);
    EXPECT_EQ(run.loaded, c.loaded) << c.name;
    EXPECT_EQ(run.message, c.message) << c.name;
    // The count matters as well as the id: a failure must show exactly one box and a success none.
    EXPECT_EQ(run.shown, c.message ? 1 : 0) << c.name;
    EXPECT_EQ(run.limits, c.limits) << c.name;
  }
}

TEST(NiffReaderValidation, CutPartsAndStringsAreDataErrors) {
  FileSpec f = OnePageSpec();
  QByteArray cutPart = Build(f);
  // The first part chunk holds 13 bytes where the length table promises 14 (its pad keeps the sizes).
  const qsizetype part = cutPart.indexOf("part", cutPart.indexOf("prts"));
  // The length field sits right after the four-byte id. Searching from the list type onwards keeps
  // the match inside the parts list.
  cutPart.replace(part + 4, 4, Be32(13));
  QByteArray unterminated = Build(f);
  const qsizetype table = unterminated.indexOf("stbl");
  const int length = static_cast<int>(ReadBe32(unterminated, table + 4));
  // The stored length leaves out any pad, so this index is the last payload byte. Overwriting it
  // takes away the end of the last string.
  unterminated[table + 8 + length - 1] = 'x';
  // Without a size in the staff header the reader has to turn to the time-slices, and the first of
  // those is empty, with neither its fixed bytes nor a placement.
  f.pages[0].systems[0].staves[0].placed = false;
  f.pages[0].systems[0].staves[0].content = Chunk("tmsl", QByteArray()) + MeasureStart(10, 10);
  const QByteArray cutTimeSlice = Build(f);
  const QByteArray files[] = {cutPart, unterminated, cutTimeSlice};
  for (int i = 0; i < 3; ++i) {
    ReaderHarness h;
    const ReaderRun run = h.Load(files[i]);
    EXPECT_EQ(run.loaded, 0) << i;
    EXPECT_EQ(run.message, 57362u) << i;
  }
}

TEST(NiffReaderValidation, ImportModeBitIsClearedWhileTheBoxIsUp) {
  // Samples the mode bits at the moment the box would be up, then passes the call on so that the
  // text is still recorded.
  struct BitWatch : ReaderMessages {
    uint32_t* bits = nullptr;
    uint32_t seen = 0;
    int ShowMessage(const QString& text, const QString& caption, unsigned buttons) override {
      seen = *bits;
      return ReaderMessages::ShowMessage(text, caption, buttons);
    }
  } watch;
  uint32_t bits = 0x8001;
  watch.bits = &bits;
  ScopedService<ScoreMessageService> scoped(SetScoreMessageService, &watch);
  ScratchDir dir;
  const QString path = dir.file(QStringLiteral("short.nif"));
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  // Four bytes cannot hold even a chunk header, so the load is certain to reach the message. Bit
  // 0x8000 must be off during it and back afterwards, with the low bit untouched throughout.
  file.write("RIFX");
  file.close();
  CNiffReader reader;
  reader.SetModeBits(&bits);
  EXPECT_EQ(reader.Load(path), 0);
  EXPECT_EQ(watch.seen, 0x0001u);
  EXPECT_EQ(bits, 0x8001u);
}

// Right and bottom are position plus size: 300 + 1900 = 2200 and 500 + 104 = 604. The system
// rectangle is the union of its staves, so its left, top and right come from the first staff and
// its bottom from the second.
TEST(NiffReaderGeometry, StaffRectanglesFromTagsKeepTheirSize) {
  FileSpec f;
  PageSpec page;
  SystemSpec system;
  StaffSpec a, b;
  a.x = 150, a.y = 200, a.w = 2100, a.h = 96;
  b.x = 300, b.y = 500, b.w = 1900, b.h = 104;
  system.staves = {a, b};
  page.systems = {system};
  f.pages = {page};
  ReaderHarness h;
  ASSERT_EQ(h.Load(Build(f)).loaded, 1);
  CNiffReader& r = h.reader;
  EXPECT_FALSE(r.StavesEstimated());
  const int slot = r.OpenCursor();
  ASSERT_EQ(r.SeekStaff(slot, 1), 1);
  const NiffRect sr = r.GetStaffRect(slot);
  EXPECT_EQ(std::vector<int>({sr.left, sr.top, sr.right, sr.bottom}), std::vector<int>({300, 500, 2200, 604}));
  const NiffRect sys = r.GetSystemRect(slot);
  EXPECT_EQ(std::vector<int>({sys.left, sys.top, sys.right, sys.bottom}), std::vector<int>({150, 200, 2250, 604}));
}

// One staff keeps its header placement and the other lacks it, which is the mix that must switch
// both to estimates. The first staff's measure widths add up to 500 + 500 + 600 = 1600. The
// heights 100, 100, 101 must give 100 and 80, 81 must give 81, so neither the first nor the
// largest value would pass for both.
FileSpec EstimatedSpec() {
  FileSpec f;
  PageSpec page;
  page.width = 2000, page.height = 3000;
  SystemSpec system;
  StaffSpec a, b;
  a.content = MeasureStart(500, 100) + MeasureStart(500, 100) + MeasureStart(600, 101);
  b.placed = false;
  // The event slice with 999 lies between two measure starts; the width stays 400 + 400 = 800 only
  // if events are left out of the sum.
  b.content = MeasureStart(400, 80) + Chunk("tmsl", QByteArray(1, 2) + Be16(1) + Be16(4) + Placement(999, 999)) +
              MeasureStart(400, 81);
  system.staves = {a, b};
  page.systems = {system};
  f.pages = {page};
  return f;
}

TEST(NiffReaderGeometry, OneHeaderWithoutSizeEstimatesEveryStaff) {
  ReaderHarness h;
  ASSERT_EQ(h.Load(Build(EstimatedSpec())).loaded, 1);
  CNiffReader& r = h.reader;
  EXPECT_TRUE(r.StavesEstimated());
  const int slot = r.OpenCursor();
  // Widths 1600 and 800, heights 100 and 81, margin 200, one gap of 3000 - 400 - 181.
  const std::vector<std::vector<int>> expected = {{200, 200, 1800, 300}, {1000, 2719, 1800, 2800}};
  // Both staves end at 2000 - 200 = 1800, and their left edges follow from the widths: 1800 - 1600
  // = 200 and 1800 - 800 = 1000. The second top is 300 plus the gap of 2419, or 2719, which puts
  // its bottom at 2800, one margin above the page end.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(r.SeekStaff(slot, i), i);
    const NiffRect sr = r.GetStaffRect(slot);
    EXPECT_EQ(std::vector<int>({sr.left, sr.top, sr.right, sr.bottom}), expected[static_cast<size_t>(i)]) << i;
  }
}

TEST(NiffReaderGeometry, EstimateFailuresAndHiddenTags) {
  FileSpec noMeasure = EstimatedSpec();
  // Replaces the content with a lone event slice, which gives no measure width to add up.
  noMeasure.pages[0].systems[0].staves[1].content = Chunk("tmsl", QByteArray(1, 2) + Be16(0) + Be16(1) + Placement(1, 1));
  FileSpec oneStaff = EstimatedSpec();
  oneStaff.pages[0].systems[0].staves.resize(1);
  oneStaff.pages[0].systems[0].staves[0].placed = false;
  FileSpec stemWithoutHeight = EstimatedSpec();
  stemWithoutHeight.pages[0].systems[0].staves[1].content += Chunk("stem", Tag(22, QByteArray(3, 0)));
  FileSpec hiddenPageTags = OnePageSpec();
  // Leaves the chunk's entry out of the length table, so the start of the tags behind its fixed
  // part cannot be looked up. For the page header this ends in 57364; for staff headers it ends in
  // the message of a failed estimate.
  hiddenPageTags.leaveOutOfTable = {"pghd"};
  FileSpec hiddenStaffTags = OnePageSpec();
  hiddenStaffTags.leaveOutOfTable = {"sthd"};
  hiddenStaffTags.pages[0].systems[0].staves[0].content = MeasureStart(100, 100);
  struct Case {
    const char* name;
    FileSpec spec;
    unsigned message;
  };
  const Case cases[] = {{"staff without measure start", noMeasure, 57362},
                        {"page of one estimated staff", oneStaff, 57362},
                        {"stem without height", stemWithoutHeight, 57364},
                        {"page header missing from the table", hiddenPageTags, 57364},
                        {"staff headers missing from the table", hiddenStaffTags, 57362}};
  for (const Case& c : cases) {
    ReaderHarness h;
    const ReaderRun run = h.Load(Build(c.spec));
    EXPECT_EQ(run.loaded, 0) << c.name;
    EXPECT_EQ(run.message, c.message) << c.name;
  }
}

// The first staff reaches 100 + 2400 = 2500, past the page width of 2000, so the 2000 by 3000 page
// must come back turned to 3000 by 2000. Turning cannot help the square page: its width stays 2000
// and its height grows to the lowest staff bottom, 2200, plus 201.
TEST(NiffReaderGeometry, CreatorTextExtendsStavesAndPagesAreRepaired) {
  FileSpec f;
  PageSpec page;
  page.width = 2000, page.height = 3000;
  SystemSpec system;
  StaffSpec a, b;
  a.x = 100, a.y = 200, a.w = 2400, a.h = 100;
  b.x = 300, b.y = 500, b.w = 1000, b.h = 100;
  system.staves = {a, b};
  page.systems = {system};
  f.pages = {page};
  PageSpec square = page;
  square.width = square.height = 2000;
  square.systems[0].staves[1].y = 2100;
  f.pages.push_back(square);
  // The order of the two values matters, since the information entry stays in the spec once it has
  // been added.
  for (const bool creator : {false, true}) {
    if (creator) f.info = {{"ISFT", "KESTRUNE's TONELIFT 3.0"}};
    ReaderHarness h;
    ASSERT_EQ(h.Load(Build(f)).loaded, 1);
    CNiffReader& r = h.reader;
    EXPECT_EQ(r.CreatorExtendsStaves(), creator);
    const int slot = r.OpenCursor();
    ASSERT_EQ(r.SeekStaff(slot, 1), 1);
    // With the creator text the second staff is drawn out to the right edge of the first, 2500;
    // without it the staff keeps its own 300 + 1000.
    EXPECT_EQ(r.GetStaffRect(slot).right, creator ? 2500 : 1300);
    int32_t w = 0, hgt = 0;
    r.GetPageSize(slot, &w, &hgt);
    EXPECT_EQ(std::vector<int>({w, hgt}), std::vector<int>({3000, 2000}));
    ASSERT_EQ(r.SeekPage(slot, 1), 1);
    r.GetPageSize(slot, &w, &hgt);
    EXPECT_EQ(std::vector<int>({w, hgt}), std::vector<int>({2000, 2200 + 200 + 1}));
  }
}

// Return codes checked here: the new index on success, -1 for a step past the end or an
// unpositioned result, -4 for an index out of range and -2 for a closed cursor.
TEST(NiffReaderCursors, SeeksStepAndStayInRange) {
  FileSpec f;
  f.pages = {SimplePage(2, 2), SimplePage(1, 3)};
  f.pages[0].systems[0].staves[1].content = MeasureStart(10, 20) + Chunk("clef", QByteArray(3, 0));
  ReaderHarness h;
  ASSERT_EQ(h.Load(Build(f)).loaded, 1);
  CNiffReader& r = h.reader;
  const int slot = r.OpenCursor();
  // A step back from a fresh cursor lands on the last page. The step forward from there fails and
  // must leave the cursor where it was.
  EXPECT_EQ(r.SeekPage(slot, CNiffReader::kPrevious), 1);
  EXPECT_EQ(r.SeekPage(slot, CNiffReader::kNext), -1);
  EXPECT_EQ(r.GetPageIndex(slot), 1);
  EXPECT_EQ(r.SeekPage(slot, 2), -4);
  EXPECT_EQ(r.SeekPage(slot, CNiffReader::kUnpositioned), -1);
  EXPECT_EQ(r.SeekPage(slot, CNiffReader::kNext), 0);
  // Seeking a staff with no system chosen selects system 0 on the way. Moving to another system
  // afterwards drops the staff position, so a caller must seek the staff again.
  EXPECT_EQ(r.SeekStaff(slot, CNiffReader::kLast), 1);
  EXPECT_EQ(r.GetSystemIndex(slot), 0);
  EXPECT_EQ(r.SeekSystem(slot, CNiffReader::kNext), 1);
  EXPECT_EQ(r.GetStaffIndex(slot), -1);
  EXPECT_EQ(r.SeekSystem(slot, 0), 0);
  EXPECT_EQ(r.SeekStaff(slot, 1), 1);
  std::vector<std::string> ids;
  r.NextStaffChunk(slot, CNiffReader::kUnpositioned);
  while (const uint8_t* c = r.NextStaffChunk(slot, CNiffReader::kNext)) ids.push_back(NiffIdText(CNiffReader::ChunkId(c)));
  EXPECT_EQ(ids, std::vector<std::string>({"sthd", "tmsl", "clef"}));
  // Index 0 is the first chunk after the staff header, whereas stepping from the unpositioned
  // state delivers the header itself first.
  EXPECT_EQ(NiffIdText(CNiffReader::ChunkId(r.NextStaffChunk(slot, 0))), "tmsl");
  int x = 0, y = 0;
  EXPECT_EQ(r.GetCurrentPlacement(slot, &x, &y), 1);
  EXPECT_EQ(std::vector<int>({x, y}), std::vector<int>({10, 20}));
  const int clone = r.CloneCursor(slot);
  EXPECT_EQ(r.GetStaffIndex(clone), 1);
  EXPECT_EQ(r.GetCurrentChunk(clone), r.GetCurrentChunk(slot));
  EXPECT_EQ(r.GetStaffCount(1, 0), 3);
  EXPECT_EQ(r.GetStaffCount(1, 1), -1);
  EXPECT_EQ(r.GetStaffLines(0, 1, 1), 5);
  EXPECT_EQ(r.CloseCursor(clone), 0);
  EXPECT_EQ(r.CloseCursor(clone), -2);
  EXPECT_EQ(r.SeekPage(clone, 0), -2);
}

// Cursors need no loaded file. Slots run from 0 to 7, a clone takes up a slot like any other
// cursor, and a closed slot is handed out again.
TEST(NiffReaderCursors, NinthCursorIsRefused) {
  CNiffReader r;
  for (int i = 0; i < 8; ++i) EXPECT_EQ(r.OpenCursor(), i);
  EXPECT_EQ(r.OpenCursor(), -3);
  EXPECT_EQ(r.CloneCursor(3), -3);
  r.CloseCursor(5);
  EXPECT_EQ(r.OpenCursor(), 5);
}

TEST(NiffReaderStrings, StringsAndFileInformation) {
  FileSpec f = OnePageSpec();
  f.info = {{"ISFT", "Hand made"}, {"INAM", "Sonata"}, {"ICRD", "1999"}, {"IART", "Composer"}};
  f.midiClocks = 480;
  f.standardUnits = 2, f.absoluteUnits = 118;
  ReaderHarness h;
  ASSERT_EQ(h.Load(Build(f)).loaded, 1);
  CNiffReader& r = h.reader;
  EXPECT_EQ(r.GetString(0), "Piano");
  // Strings are addressed by byte offset into the table, not by index, so offset 2 in "Piano"
  // yields its tail. Offsets outside the table give an empty string.
  EXPECT_EQ(r.GetString(2), "ano");
  EXPECT_EQ(r.GetString(-1), "");
  EXPECT_EQ(r.GetString(100000), "");
  NiffFileInfo info;
  r.FillFileInfo(info);
  EXPECT_EQ(info.version, "6b");
  EXPECT_EQ(info.programType, "engraving program");
  EXPECT_EQ(info.units, "11800 PPM");
  EXPECT_EQ(info.midiClocks, "480 per quarter");
  // Four entries go in and three are listed: the date is passed over, which moves the artist up to
  // index 2.
  ASSERT_EQ(info.infoCount, 3);
  EXPECT_EQ(info.labels[1] + "=" + info.texts[1], "Name=Sonata");
  EXPECT_EQ(info.labels[2], "Artist");
  EXPECT_EQ(info.pages + "/" + info.systems + "/" + info.staves, "1/2/4");
  EXPECT_EQ(NiffChunkKind(NiffId("pghd")), 1);
  EXPECT_EQ(NiffChunkKind(NiffId("user")), 40);
  EXPECT_EQ(NiffChunkKind(NiffId("ITCH")), 48);
  EXPECT_EQ(NiffChunkKind(NiffId("zzzz")), 0);
}

// Walks everything a loaded file offers, as the import would.
void WalkAll(CNiffReader& r) {
  const int slot = r.OpenCursor();
  // Each loop ends when a seek returns something other than the index asked for, so no counts are
  // needed beforehand and a damaged count cannot keep the walk going past what the reader accepts.
  for (int p = 0; r.SeekPage(slot, p) == p; ++p) {
    for (int s = 0; r.SeekSystem(slot, s) == s; ++s) {
      (void)r.GetSystemHeader(slot);
      for (int t = 0; r.SeekStaff(slot, t) == t; ++t) {
        r.NextStaffChunk(slot, CNiffReader::kUnpositioned);
        while (const uint8_t* c = r.NextStaffChunk(slot, CNiffReader::kNext)) {
          for (const uint8_t* tag = r.NextTag(c, nullptr); tag; tag = r.NextTag(c, tag)) (void)CNiffReader::TagId(tag);
          int x = 0, y = 0;
          r.GetCurrentPlacement(slot, &x, &y);
        }
      }
    }
  }
  // Starts one before the table so that a negative offset is tried as well.
  for (int64_t at = -1; at < 40; ++at) (void)r.GetString(at);
  r.CloseCursor(slot);
}

TEST(NiffReaderDamage, DamagedFilesEndWithAMessage) {
  FileSpec f = EstimatedSpec();
  // Adds a stem with both its tags and a staff grouping, so the damage also reaches the code that
  // reads them. The undamaged stem needs tag 17, because a stem without its height fails the load.
  f.pages[0].systems[0].staves[0].content += Chunk("stem", Tag(17, Be16(40)) + Tag(22, QByteArray(3, 1)));
  f.pages[0].systems[0].groupings = Chunk("stfg", QByteArray(1, 2) + Be16(0) + Be16(1));
  ReaderHarness h;
  EXPECT_TRUE(SweepDamage(Build(f), {0xFF, 0x80, 0x01, 0x7F}, [&](const QByteArray& damaged) {
    // The reader is new for every damaged image, while the recorder is shared and has to be
    // emptied each time.
    CNiffReader reader;
    h.messages.texts.clear();
    const QString path = WriteFile(h.dir.file(QStringLiteral("damaged.nif")), damaged);
    const int loaded = reader.Load(path);
    if (loaded) WalkAll(reader);
    // Damage may be harmless, so loading is allowed. The rule is that a load returns 1 with no
    // message or 0 with exactly one.
    if (loaded == (h.messages.texts.size() == 0 ? 1 : 0) && h.messages.texts.size() <= 1)
      return testing::AssertionSuccess();
    return testing::AssertionFailure() << "loaded " << loaded << " with " << h.messages.texts.size() << " messages";
  }));
}

}  // namespace
