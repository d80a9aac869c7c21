// Export of scores as NIFF and FFIN files: entry points, files, results, setup and data sections.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "interchange/niff/niff_exporter.h"
#include "interchange/niff/tests/exported_file.h"
#include "platform/testing/save_file_doubles.h"
#include "platform/testing/scratch_dir.h"
#include "score/model/record_fields.h"
#include "score/model/staff_definitions.h"
#include "score/model/staff_stream.h"
#include "score/model/tests/score_fixture.h"

namespace {

// Builds small scores, exports them through CNiffExporter and checks the files read back by
// ReadExported, along with result codes, messages and the cursor of row 0. A test first builds
// parts, then edits raw tables and records through header and store, and calls Export last. The
// fixture's score wraps that same store and header, so it must exist before Export dereferences
// it. Output normally goes to the fixture's scratch directory, where Files lists what an export
// left behind. Expected staff data is written as short strings, which StaffContent produces from
// the chunks of one staff.
class NiffExport : public ScoreFixture {
 protected:
  // A score of `parts` parts, each of one page, one system and `staves` staves (identifiers 0 up).
  void BuildParts(int parts, int staves) {
    SetUpKindsAndFormat();
    // A fatal assertion returns only from the function it stands in, so a failure inside AddPart
    // has to be passed on here, and callers wrap BuildParts the same way.
    for (int p = 0; p < parts; ++p) ASSERT_NO_FATAL_FAILURE(AddPart(staves, 1, 1, 0));
    score = std::make_unique<CScore>(store, header);
  }
  // Instruments numbered as given, named "I<number>", with a transposition of number - 4.
  void SetInstruments(const std::vector<int>& numbers) {
    Put16(header->instruments, instrument_table::kCount, static_cast<int>(numbers.size()));
    for (size_t i = 0; i < numbers.size(); ++i) {
      uint8_t* e = instrument_table::Entry(header->instruments, static_cast<int>(i));
      Put16(e, instrument_table::kNumber, numbers[i]);
      std::snprintf(reinterpret_cast<char*>(e + instrument_table::kName), instrument_table::kNameSize, "I%d", numbers[i]);
      std::snprintf(reinterpret_cast<char*>(e + instrument_table::kShortName), instrument_table::kShortNameSize, "i%d",
                    numbers[i]);
      // Stored as one byte in two's complement: instrument 1 gives -3, kept as 0xFD, and the setup
      // test casts it back to int8_t before comparing.
      e[instrument_table::kTranspose] = static_cast<uint8_t>(numbers[i] - 4);
    }
  }
  // Row 0 on a staff of part 0, page 0, system `system`.
  void Seek(int staff, int system = 0) { ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, system, staff, 0, false)); }
  // Appends a record before the "send" of row 0's staff.
  uint8_t* Append(int kind, int x) { return PutRecord(StreamSendOffset(S()), kind, x); }
  // Returns null when the record could not be added, so callers wrap the call in ASSERT_TRUE. The
  // measure takes 16 bits; type, ending and ending count take one byte each.
  uint8_t* AppendBarline(int x, int measure, int type = 0x81, int ending = 0, int count = 0) {
    uint8_t* rec = Append(1, x);
    if (rec) {
      Put16(rec, barline::kMeasure, measure);
      rec[barline::kType] = static_cast<uint8_t>(type);
      rec[barline::kEnding] = static_cast<uint8_t>(ending);
      rec[barline::kEndingCount] = static_cast<uint8_t>(count);
    }
    return rec;
  }
  // Returns void because ASSERT_NE needs it, so callers check it with ASSERT_NO_FATAL_FAILURE. The
  // note count shares the flags byte and is shifted into place, leaving the other flags zero.
  void AppendStem(int duration, int notes = 1) {
    uint8_t* rec = Append(10, 0);
    ASSERT_NE(rec, nullptr);
    rec[stem::kDuration] = static_cast<uint8_t>(duration);
    rec[stem::kFlags] = static_cast<uint8_t>(notes << stem::kNoteCountShift);
  }
  // Format 7 takes the FFIN entry point. The others take the NIFF one: 4 turns the first switch
  // off and yields version 6a, 5 and 6 turn it on, and 5 also sets the three remaining switches.
  // The path may come out as several numbered files when the score has more than one part.
  int Export(int format, const QString& path) {
    CNiffExporter exporter;
    return format == 7 ? exporter.ExportFfin(*score, path)
                       : exporter.ExportNiffParts(*score, path, format != 4, format == 5, format == 5, format == 5);
  }
  QStringList Files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }

  ScratchDir dir;
  std::unique_ptr<CScore> score;
};

// Keeps the order of the chunks in the file, so a test can check the listing order as well as the
// numbers.
std::vector<int> PartIds(const ExportedFile& f) {
  std::vector<int> ids;
  for (const ExportedChunk* p : f.All("part")) ids.push_back(ExportedU16(p->fixed, 0));
  return ids;
}

}  // namespace

// A single part keeps the given file name, while several NIFF parts get one numbered file each.
// FFIN puts all three parts into one file under the plain name.
TEST_F(NiffExport, FilesAndVersionsOfEachFormat) {
  const struct {
    const char* name;
    int parts, format;
    QStringList files;
    const char* form;
    const char* version;
  } cases[] = {
      {"one part as 6b", 1, 6, {"Song.nif"}, "NIFF", "6b"},
      {"three parts as 6a", 3, 4, {"Song_part1.nif", "Song_part2.nif", "Song_part3.nif"}, "NIFF", "6a"},
      {"twelve parts", 12, 6, {}, "NIFF", "6b"},
      {"three parts as FFIN", 3, 7, {"Song.nif"}, "FFIN", "1.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildParts(c.parts, 1));
    // Row 0 is placed on the last part, away from the start, so the checks at the end of the round
    // can tell a restored cursor from one that was reset.
    ASSERT_TRUE(CursorSeekStaff(header, 0, c.parts - 1, 0, 0, 0, 0, false));
    ScratchDir out;
    EXPECT_EQ(Export(c.format, out.file("Song.nif")), kNiffExportDone);
    const QStringList files = QDir(out.path()).entryList(QDir::Files, QDir::Name);
    // Sorted by name, part 10 comes before part 2, so this case checks the count and three chosen
    // names instead of an ordered list.
    if (c.parts == 12) {
      EXPECT_EQ(files.size(), 12);
      for (const char* name : {"Song_part1.nif", "Song_part10.nif", "Song_part12.nif"})
        EXPECT_TRUE(files.contains(name)) << name;
    } else {
      EXPECT_EQ(files, c.files);
    }
    for (const QString& name : files) {
      const ExportedFile f = ReadExported(out.file(name));
      EXPECT_TRUE(f.errors.empty()) << f.errors.front();
      EXPECT_EQ(f.formType, c.form);
      EXPECT_EQ(f.version, c.version);
      // Parts have one page each, so the FFIN file holds as many page headers as parts, and a NIFF
      // part file holds one.
      EXPECT_EQ(f.All("pghd").size(), static_cast<size_t>(c.format == 7 ? c.parts : 1));
    }
    EXPECT_EQ(CursorGetPartIndex(header, 0), c.parts - 1) << "row 0 stays where it stood";
    EXPECT_EQ(CursorGetDepth(header, 0), kDepthStaff);
  }
}

// The part index counts from 0 and the file number from 1. The suffix goes before the last dot of
// the file name: "Song.a.nif" with index 11 becomes "Song.a_part12.nif". A dot in a directory name
// does not count, and neither does one that starts the file name, so "/d/.nif" is treated as
// having no extension.
TEST(NiffExportNames, PartFileNames) {
  const struct {
    const char* path;
    int part;
    const char* expected;
  } cases[] = {
      {"/d/Song.nif", 0, "/d/Song_part1.nif"},    {"/d/Song.nif", 9, "/d/Song_part10.nif"},
      {"/d/Song.niff", 1, "/d/Song_part2.niff"},  {"/d.x/Song", 0, "/d.x/Song_part1"},
      {"/d/.nif", 2, "/d/.nif_part3"},            {"Song.a.nif", 11, "Song.a_part12.nif"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CNiffExporter::MakePartFileName(c.path, c.part).toStdString(), c.expected) << c.path << " " << c.part;
}

// The blocking directory does not show up in Files, which lists plain files only, so an empty list
// means that no part file and no work file remain.
TEST_F(NiffExport, AFailingPartFileStopsTheExportAndWritesNone) {
  ASSERT_NO_FATAL_FAILURE(BuildParts(3, 1));
  ASSERT_TRUE(QDir(dir.path()).mkdir("Song_part2.nif"));  // cannot be created as a file
  EXPECT_EQ(Export(4, dir.file("Song.nif")), kNiffExportNotWritten);
  EXPECT_TRUE(Files().isEmpty()) << "the set is one save: the first part's work file goes too";
}

// The same old file serves all three steps without being rewritten, so damage done by one round
// would also show in the next.
TEST_F(NiffExport, AFailedWriteLeavesTheOldFileWhole) {
  ASSERT_NO_FATAL_FAILURE(BuildParts(1, 1));
  const QString path = dir.file("Song.nif");
  ASSERT_EQ(SaveBytes(path, "old contents"), SaveStep::kNone);
  for (SaveStep step : {SaveStep::kWrite, SaveStep::kFlush, SaveStep::kCommit}) {
    FailingSaves failing(step, 100);
    EXPECT_EQ(Export(6, path), kNiffExportNotWritten);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("old contents"));
    EXPECT_EQ(Files(), QStringList{"Song.nif"}) << "no temporary file is left";
  }
}

// Fails the save of one path (at `step`); every other save is a plain one.
class FailingPartSave : public SaveFileMaker {
 public:
  // The base maker is swapped last, after path_ and step_ are set, because members are initialised
  // in the order of their declaration and Make may be called once this object is installed.
  FailingPartSave(QString path, SaveStep step) : path_(std::move(path)), step_(step), previous_(SetSaveFileMaker(this)) {}
  // Putting the previous maker back ends the failure with the scope, which is why the tests open a
  // block around the export.
  ~FailingPartSave() override { SetSaveFileMaker(previous_); }
  std::unique_ptr<SaveFile> Make(const QString& path) override {
    // The comparison is exact, so the path given to the constructor must be spelled as the
    // exporter passes it; dir.file builds both from the same directory.
    if (path == path_) return std::make_unique<FailingSaveFile>(path, step_, 10);
    return std::make_unique<SaveFile>(path);
  }

 private:
  QString path_;
  SaveStep step_;
  SaveFileMaker* previous_;
};

// The part files of a score are one save: a failure at any part, in its writing or in the renames
// that put the set in place, keeps the whole old set.
TEST_F(NiffExport, FailedPartKeepsTheOldSet) {
  ASSERT_NO_FATAL_FAILURE(BuildParts(3, 1));
  const QStringList names = {"Song_part1.nif", "Song_part2.nif", "Song_part3.nif"};
  // Three parts times three steps make nine rounds. A commit failure at part 2 or 3 is the hard
  // case, since earlier parts may already have been renamed over their old files.
  for (const char* failing : {"Song_part1.nif", "Song_part2.nif", "Song_part3.nif"}) {
    for (SaveStep step : {SaveStep::kWrite, SaveStep::kFlush, SaveStep::kCommit}) {
      SCOPED_TRACE(std::string(failing) + " step " + std::to_string(static_cast<int>(step)));
      // The old set is written again in each round, with contents that differ by name, so a file
      // restored under the wrong name would be noticed.
      for (const QString& name : names) ASSERT_EQ(SaveBytes(dir.file(name), ("old " + name).toUtf8()), SaveStep::kNone);
      {
        FailingPartSave fail(dir.file(failing), step);
        EXPECT_EQ(Export(6, dir.file("Song.nif")), kNiffExportNotWritten);
      }
      for (const QString& name : names) {
        QFile file(dir.file(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), ("old " + name).toUtf8()) << name.toStdString();
      }
      // The names are listed in sorted order, which is the order Files returns, so the lists can
      // be compared directly.
      EXPECT_EQ(Files(), names) << "no work file is left";
    }
  }
  // Without an old set, a failed rename leaves no part of the new one.
  for (const QString& name : names) ASSERT_TRUE(QFile::remove(dir.file(name)));
  {
    // Failing the last rename with no old files present means that the parts already in place must
    // be removed, not replaced by earlier contents.
    FailingPartSave fail(dir.file("Song_part3.nif"), SaveStep::kCommit);
    EXPECT_EQ(Export(6, dir.file("Song.nif")), kNiffExportNotWritten);
  }
  EXPECT_TRUE(Files().isEmpty()) << Files().join(' ').toStdString();
  // With the failing maker gone, the same export succeeds, which shows that the failures left
  // nothing behind that blocks a later save.
  EXPECT_EQ(Export(6, dir.file("Song.nif")), kNiffExportDone);
  for (const QString& name : names) EXPECT_EQ(ReadExported(dir.file(name)).formType, "NIFF");
}

// Repeats the export with the failure placed seven allocations later each time, until the export
// gets through. A failed round must give the not-built result, leave no file and bring the count
// of live chunks back to its starting value.
TEST_F(NiffExport, OutOfMemoryWritesNothing) {
  ASSERT_NO_FATAL_FAILURE(BuildParts(2, 2));
  const long chunksBefore = CNiffChunk::LiveCount();
  const int depthBefore = CursorGetDepth(header, 0);
  int sweeps = 0;
  for (unsigned skip = 0;; skip += 7) {
    NiffFailAllocations(skip, 1);
    const int result = Export(7, dir.file("Song.fin"));
    // Failures are switched off before the result is looked at, so that the checks and the next
    // round's preparations do not run into them.
    NiffFailAllocations(0, 0);
    if (result == kNiffExportDone) break;  // past the last allocation of the tree
    ++sweeps;
    EXPECT_EQ(result, kNiffExportNotBuilt) << "failing allocation " << skip;
    EXPECT_TRUE(Files().isEmpty()) << "failing allocation " << skip;
    EXPECT_EQ(CNiffChunk::LiveCount(), chunksBefore);
  }
  // At least eleven failing rounds are required, with skips from 0 to 70. Fewer would mean that
  // the export hardly allocates through the hooked path, and the loop would prove little.
  EXPECT_GT(sweeps, 10);
  EXPECT_EQ(CursorGetDepth(header, 0), depthBefore);
}

// Both formats list the whole instrument table, eight entries with gaps in their numbers, even
// though the score has only two parts.
TEST_F(NiffExport, PartsOfTheSetupSection) {
  ASSERT_NO_FATAL_FAILURE(BuildParts(2, 1));
  SetInstruments({1, 2, 3, 5, 8, 13, 21, 34});
  const QString path = dir.file("Song.nif");
  for (int format : {4, 7}) {
    SCOPED_TRACE(format);
    ASSERT_EQ(Export(format, path), kNiffExportDone);
    // Format 4 writes one file per part, so the first part's file is read; FFIN uses the path as
    // given.
    const ExportedFile f = ReadExported(format == 7 ? path : dir.file("Song_part1.nif"));
    ASSERT_TRUE(f.errors.empty()) << f.errors.front();
    EXPECT_EQ(PartIds(f), (std::vector<int>{1, 2, 3, 5, 8, 13, 21, 34}));
    for (const ExportedChunk* p : f.All("part")) {
      const int id = ExportedU16(p->fixed, 0);
      // The names are looked up through string table offsets at bytes 2 and 4. FFIN is expected to
      // leave both empty, while NIFF carries the long and the short name.
      EXPECT_EQ(f.String(ExportedU16(p->fixed, 2)), format == 7 ? "" : "I" + std::to_string(id));
      EXPECT_EQ(f.String(ExportedU16(p->fixed, 4)), format == 7 ? "" : "i" + std::to_string(id));
      EXPECT_EQ(p->fixed[6], 1) << "one staff";
      EXPECT_EQ(static_cast<int8_t>(p->fixed[9]), id - 4) << "the transposition";
      EXPECT_EQ(p->tagOrder, (format == 7 ? std::vector<int>{} : std::vector<int>{0x17, 0x17, 0x17, 0x17}));
      if (format == 4) {
        // Four tags with this id are expected on the part, and the map entry checked is the one
        // for verse 4: one byte 04, then 001e, which is 30.
        EXPECT_EQ(p->tags.at(kNiffTagLyricVerseOffset), QByteArray::fromHex("04001e")) << "verse 4 at 30";
      }
    }
    const ExportedChunk* info = f.All("nnfo").at(0);
    EXPECT_EQ(info->tags.count(kNiffTagPartCount), format == 7 ? 1u : 0u);
    // The count is that of the score's parts, 2, not of the eight instruments listed.
    if (format == 7) {
      EXPECT_EQ(ExportedU16(info->tags.at(kNiffTagPartCount), 0), 2);
    }
  }
}

TEST_F(NiffExport, InstrumentsOnSeveralStavesBecomePartsOfTheirOwn) {
  // Piano (3) on staves 0 and 1, violin (5) on staff 2; instrument 4 is used by no staff.
  ASSERT_NO_FATAL_FAILURE(BuildParts(1, 3));
  // Table order and staff order differ on purpose. Part ids are given out by staff, so the piano's
  // two staves take 0 and 1 and the violin 2, while the part chunks follow the table, which puts
  // id 2 first.
  SetInstruments({5, 4, 3});
  uint8_t* part = header->rows[0].partBlock;
  for (auto [staff, instrument] : {std::pair{0, 3}, {1, 3}, {2, 5}})
    Put16(PartStaffDefinition(part, staff), staff_definition::kInstrument, instrument);
  ASSERT_EQ(Export(5, dir.file("s.nif")), kNiffExportDone);
  const ExportedFile f = ReadExported(dir.file("s.nif"));
  ASSERT_TRUE(f.errors.empty()) << f.errors.front();
  EXPECT_EQ(PartIds(f), (std::vector<int>{2, 0, 1})) << "violin listed first, as in the table";
  std::vector<int> staffParts;
  for (const ExportedChunk* s : f.All("sthd")) staffParts.push_back(ExportedU16(s->tags.at(kNiffTagPartId), 0));
  EXPECT_EQ(staffParts, (std::vector<int>{0, 1, 2}));
  // One message for the piano is enough, although the split adds a part for its second staff.
  EXPECT_EQ(messages.shown.size(), 1);
  EXPECT_TRUE(messages.shown.value(0).contains("more than one stave per system"));
}

TEST_F(NiffExport, FontsAndInfoEntries) {
  ASSERT_NO_FATAL_FAILURE(BuildParts(1, 1));
  // Sizes come out as the height without its sign times 20, so -12 gives 240. Style adds 1 for
  // bold, 2 for italic and 4 for underline. Only the weight 700 sets bold here: neither 600 nor
  // 800 does.
  const struct {
    int height, weight, italic, underline;
    int size, style;
  } fonts[] = {{-12, 700, 1, 0, 240, 3}, {-10, 600, 0, 1, 200, 4}, {-8, 800, 0, 0, 160, 0}};
  score->TextStyles().SetSize(3);
  for (int i = 0; i < 3; ++i) {
    LOGFONT lf;
    lf.lfHeight = fonts[i].height;
    lf.lfWeight = fonts[i].weight;
    lf.lfItalic = static_cast<uint8_t>(fonts[i].italic);
    lf.lfUnderline = static_cast<uint8_t>(fonts[i].underline);
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "Face%d", i);
    std::memcpy(score->TextStyles()[i].data() + text_style::kFont, &lf, sizeof lf);
  }
  for (const char* title : {"", "Evening Song"}) {
    SCOPED_TRACE(title);
    std::snprintf(header->title, sizeof header->title, "%s", title);
    std::snprintf(header->composer, sizeof header->composer, "%s", *title ? "Someone" : "");
    ASSERT_EQ(Export(6, dir.file("f.nif")), kNiffExportDone);
    const ExportedFile f = ReadExported(dir.file("f.nif"));
    const auto fntd = f.All("fntd");
    ASSERT_EQ(fntd.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      // The wide layout stores the face's string offset in four bytes, joined here from two 16-bit
      // reads, which puts the size at byte 4 and the style at byte 10.
      EXPECT_EQ(f.String((ExportedU16(fntd[i]->fixed, 0) << 16) | (ExportedU16(fntd[i]->fixed, 2) & 0xFFFF)),
                "Face" + std::to_string(i));
      EXPECT_EQ(ExportedU16(fntd[i]->fixed, 4), fonts[i].size);
      EXPECT_EQ(fntd[i]->fixed[10], fonts[i].style);
    }
    std::vector<std::string> info;
    // The last byte of each entry is its terminator and is cut off before the comparison.
    for (const ExportedChunk& c : f.chunks)
      if (c.path == "/NIFF/setp/INFO") info.push_back(c.id + "=" + c.fixed.left(c.fixed.size() - 1).toStdString());
    std::vector<std::string> expected = {"ICOP=NIFF conversion: Kestrune Orvanta score converter",
                                         "IENG=Kestrune Orvanta interchange engineering", "ISFT=KESTRUNE's ORVANTA 2.0"};
    // An empty title or composer writes no entry at all, so the first round expects just the three
    // fixed ones.
    if (*title) expected.insert(expected.end(), {"IART=Someone", "INAM=Evening Song"});
    EXPECT_EQ(info, expected);
  }
}

// Data section: a staff's walk as the time-slices, barlines and repeat signs it writes.
std::vector<std::string> StaffContent(const ExportedFile& f, int staff) {
  std::vector<std::string> out;
  // Counts staff headers through the whole file, starting before the first, so `staff` is an index
  // over all systems and pages: with three staves a system, 3 is the first staff of the second
  // system.
  int seen = -1;
  for (const ExportedChunk& c : f.chunks) {
    if (c.id == "sthd") ++seen;
    // Chunks outside a staff list are dropped by path, and the header and texts by id, which
    // leaves the musical content in file order.
    if (seen != staff || c.path.find("/staf") == std::string::npos || c.id == "sthd" || c.id == "text") continue;
    std::string s = c.id;
    // A slice reads as type:numerator/denominator@x, the x taken from its placement tag.
    // "tmsl2:4/4@400" is an event slice (2) at 4/4, 400 units from its measure's start; type 1
    // marks a measure start.
    if (c.id == "tmsl")
      s += std::to_string(static_cast<int>(c.fixed[0])) + ":" + std::to_string(ExportedU16(c.fixed, 1)) + "/" +
           std::to_string(ExportedU16(c.fixed, 3)) + "@" + std::to_string(ExportedU16(c.tags.at(1), 0));
    if (c.id == "barl") s += std::to_string(static_cast<int>(c.fixed[0])) + "," + std::to_string(static_cast<int>(c.fixed[1]));
    if (c.id == "rept") s += std::to_string(static_cast<int>(c.fixed[2]));
    if (c.id == "altg") s += std::to_string(static_cast<int>(c.fixed[0])) + "'" + f.String(ExportedU16(c.fixed, 1)) + "'";
    if (c.id == "keys") s += std::to_string(static_cast<int>(c.fixed[0]));
    // Added to whatever chunk carries an ending number, so a measure start inside ending 1 reads
    // like "tmsl1:1/1@120e1".
    if (c.tags.count(kNiffTagEndingNumber)) s += "e" + std::to_string(static_cast<int>(c.tags.at(kNiffTagEndingNumber)[0]));
    out.push_back(s);
  }
  return out;
}

// Between the same two slices, each kind must write its own run of barlines and repeat signs.
// Kinds 0x8D and 0x99 write none, yet their slices remain, so time still moves on.
TEST_F(NiffExport, BarlineKindsWriteTheirChunks) {
  const struct {
    int kind;
    std::vector<std::string> chunks;  // between the barline's event slice and its measure start
  } cases[] = {
      {0x81, {"barl1,1"}},
      {0x84, {"barl1,1", "barl2,1"}},
      {0x8A, {"rept2", "barl2,1", "rept1"}},
      {0x8C, {"rept2", "barl1,1", "barl2,1", "barl1,1", "rept1"}},
      {0x8D, {}},
      {0x91, {"rept2", "barl2,1", "barl2,1", "rept1"}},
      {0x92, {"barl1,1", "barl1,1", "barl1,1"}},
      {0x99, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildParts(1, 1));
    ASSERT_NO_FATAL_FAILURE(Seek(0));
    ASSERT_TRUE(AppendBarline(100, 1));
    // The first barline stands at 100 and starts the measure, so this one at 500 is expected at
    // 400, counted from there.
    ASSERT_TRUE(AppendBarline(500, 2, c.kind));
    ASSERT_EQ(Export(6, dir.file("b.nif")), kNiffExportDone);
    // The barline's time is the measure count times the measure length, unreduced.
    std::vector<std::string> expected = {"tmpo", "barl1,1", "tmsl1:0/1@100", "tmsl2:4/4@400"};
    expected.insert(expected.end(), c.chunks.begin(), c.chunks.end());
    expected.push_back("tmsl1:1/1@400");
    EXPECT_EQ(StaffContent(ReadExported(dir.file("b.nif")), 0), expected);
  }
}

// Positions restart at each barline: the column at 170 stands 50 past the barline at 120 and comes
// out at 46, since chord columns are written 4 units to the left. The barline at 300 comes out at
// 180.
TEST_F(NiffExport, StaffWalkTimesEndingsAndClefs) {
  ASSERT_NO_FATAL_FAILURE(BuildParts(1, 2));
  ASSERT_NO_FATAL_FAILURE(Seek(0));
  // Staff 0: a chord column first, a first ending of two numbers, then a second ending.
  ASSERT_TRUE(Append(15, 50));
  ASSERT_NO_FATAL_FAILURE(AppendStem(3));
  ASSERT_TRUE(Append(15, 80));
  ASSERT_NO_FATAL_FAILURE(AppendStem(3));
  ASSERT_TRUE(AppendBarline(120, 2, 0x81, 0x01, 2));
  ASSERT_TRUE(Append(4, 150));  // a clef change without a key signature after it
  ASSERT_TRUE(Append(15, 170));
  ASSERT_TRUE(AppendBarline(300, 3, 0x81, 0x13));
  // Measure 3 is repeated, so no measure lies between this barline and the one before it, and its
  // event slice reads 0/4.
  ASSERT_TRUE(AppendBarline(400, 3, 0x84, 0x20));
  ASSERT_NO_FATAL_FAILURE(Seek(1));
  // Here the barline is the staff's first record, so it gets no event slice, unlike the one on
  // staff 0 that follows two chord columns.
  ASSERT_TRUE(AppendBarline(120, 2, 0x81, 0x01, 2));
  ASSERT_EQ(Export(4, dir.file("w.nif")), kNiffExportDone);
  const ExportedFile f = ReadExported(dir.file("w.nif"));
  ASSERT_TRUE(f.errors.empty()) << f.errors.front();
  EXPECT_EQ(StaffContent(f, 0), (std::vector<std::string>{
                                    "tmpo",  // the score's initial tempo, on the first staff
                                    "tmsl2:0/1@46", "stem", "tmsl2:1/2@76", "stem", "tmsl2:4/4@120", "barl1,2",
                                    "altg1'1. 2.'", "tmsl1:1/1@120e1", "clef", "keys0", "tmsl2:0/1@46", "tmsl2:4/4@180", "barl1,2",
                                    "altg3'3.'", "tmsl1:1/1@180e3", "tmsl2:0/4@100", "barl1,2", "barl2,2", "altg2'<none>'",
                                    "tmsl1:2/1@100"}));
  EXPECT_EQ(StaffContent(f, 1), (std::vector<std::string>{"barl1,1", "tmsl1:1/1@120e1"}))
      << "the last staff's barlines end there; endings are written on the first staff only";
}

TEST_F(NiffExport, GroupingsOfASystem) {
  ASSERT_NO_FATAL_FAILURE(BuildParts(1, 3));
  ASSERT_TRUE(CursorEnterPart(header, 0, 0) > 0 && CursorEnterPage(header, 0, 0) > 0 && CursorEnterSystem(header, 0, 0) > 0);
  uint8_t* table = CursorGetActiveStaffTable(header, 0);
  ASSERT_NE(table, nullptr);
  // Bits on one staff open a group and bits on a later staff close it: 0x20 to 0x40 spans staves 0
  // and 1, and 0x200 to 0x400 spans staves 1 and 2. The middle staff closes the first and opens
  // the second, hence both bits.
  const int words[] = {0x20, 0x40 | 0x200, 0x400};
  for (int i = 0; i < 3; ++i) Put16(staff_table::Entry(table, i), staff_table::kGroups, words[i]);
  ASSERT_EQ(Export(6, dir.file("g.nif")), kNiffExportDone);
  const ExportedFile f = ReadExported(dir.file("g.nif"));
  std::vector<std::string> groups;
  for (const ExportedChunk* g : f.All("stfg"))
    groups.push_back(std::to_string(static_cast<int>(g->fixed[0])) + ":" + std::to_string(ExportedU16(g->fixed, 1)) + "-" +
                     std::to_string(ExportedU16(g->fixed, 3)));
  EXPECT_EQ(groups, (std::vector<std::string>{"3:0-1", "2:1-2"}));
  EXPECT_EQ(f.All("stfg").at(0)->path, "/NIFF/data/page/syst/grup");
}

TEST_F(NiffExport, MissingTemplateStavesAreWrittenEmpty) {
  // Template staves 0 and 1 play a piano (3), staff 2 a violin (5); the second system keeps staff 1.
  SetUpKindsAndFormat();
  ASSERT_NO_FATAL_FAILURE(AddPart(3, 1, 2, 0));
  SetInstruments({3, 5});
  uint8_t* part = header->rows[0].partBlock;
  for (auto [staff, instrument] : {std::pair{0, 3}, {1, 3}, {2, 5}})
    Put16(PartStaffDefinition(part, staff), staff_definition::kInstrument, instrument);
  ASSERT_NO_FATAL_FAILURE(Seek(1, 1));
  const int top = CursorGetStaffRect(header, 0)->top;
  const int step = CursorGetStaffRect(header, 0)->bottom - top + 60;  // the staff's height and spacing
  ASSERT_NO_FATAL_FAILURE(Seek(1, 0));
  ASSERT_TRUE(AppendBarline(300, 2));
  ASSERT_NO_FATAL_FAILURE(Seek(1, 1));
  ASSERT_TRUE(AppendBarline(20, 2));
  ASSERT_TRUE(AppendBarline(300, 3));
  // Row 0 goes up from the staff to its system, whose staff table is replaced below.
  CursorLeaveStaff(header, 0);
  uint8_t kept[staff_table::kSize] = {};
  std::memcpy(kept, part + part_block::kStaffTable, sizeof kept);
  // Entry 1 is moved into slot 0 and the count set to 1, so the system keeps template staff 1
  // alone while the part's own table still lists three.
  std::memcpy(staff_table::Entry(kept, 0), staff_table::Entry(kept, 1), staff_table::kEntrySize);
  Put16(kept, staff_table::kCount, 1);
  ASSERT_TRUE(SystemSetStaffTable(store, header, 0, kept));
  ASSERT_EQ(CursorGetStaffCount(header, 0), 1);
  // The fixture's score is created only now, because this test adds its part directly instead of
  // calling BuildParts.
  score = std::make_unique<CScore>(store, header);

  ASSERT_EQ(Export(5, dir.file("c.nif")), kNiffExportDone);
  const ExportedFile f = ReadExported(dir.file("c.nif"));
  ASSERT_TRUE(f.errors.empty()) << f.errors.front();
  // Each empty staff moves what follows down by a staff height and spacing.
  EXPECT_EQ(ExportedU16(f.All("pghd").at(0)->tags.at(kNiffTagHeight), 0), 3000 + 2 * step);
  const auto systems = f.All("syhd");
  ASSERT_EQ(systems.size(), 2u);
  EXPECT_EQ(ExportedU16(systems[1]->tags.at(kNiffTagHeight), 0), 3 * step);
  std::vector<std::string> staves;
  for (const ExportedChunk* s : f.All("sthd"))
    staves.push_back(std::to_string(ExportedU16(s->tags.at(kNiffTagId), 0)) + "p" +
                     std::to_string(ExportedU16(s->tags.at(kNiffTagPartId), 0)) + "@" +
                     std::to_string((ExportedU16(s->tags.at(kNiffTagAbsolutePlacement), 2) - top) / step));
  ASSERT_EQ(staves.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(staves.begin() + 3, staves.end()),
            (std::vector<std::string>{"0p0@0", "1p1@1", "2p2@2"}));
  // The empty staves carry the present staff's barlines on their own clocks, and no name; the last
  // template staff's barlines end there.
  for (int staff : {3, 4, 5}) {
    SCOPED_TRACE(staff);
    std::vector<std::string> content = StaffContent(f, staff);
    // Only the end of each walk is compared. The barlines at 20 and 300 put the last one 280 units
    // into its measure on all three staves.
    EXPECT_EQ(std::vector<std::string>(content.end() - 3, content.end()),
              (std::vector<std::string>{"tmsl2:4/4@280", staff == 5 ? "barl1,1" : "barl1,2", "tmsl1:2/1@280"}));
  }
  // Three names come from the first system and one from the second, whose other two staves are the
  // empty ones.
  EXPECT_EQ(f.All("text").size(), 4u) << "names of the four present staves only";
}

// Instrument 1 must not be counted as a second staff of instrument 3. If it were, the piano case
// above would repeat itself, with an extra part and a message.
TEST_F(NiffExport, AFullInstrumentTableCountsNoOtherInstrument) {
  // The table holds instrument 3 only; staff 1 names instrument 1, which finds the table full.
  ASSERT_NO_FATAL_FAILURE(BuildParts(1, 2));
  SetInstruments({3});
  uint8_t* part = header->rows[0].partBlock;
  Put16(PartStaffDefinition(part, 0), staff_definition::kInstrument, 3);
  Put16(PartStaffDefinition(part, 1), staff_definition::kInstrument, 1);
  ASSERT_EQ(Export(5, dir.file("t.nif")), kNiffExportDone);
  const ExportedFile f = ReadExported(dir.file("t.nif"));
  EXPECT_EQ(PartIds(f), std::vector<int>{0}) << "instrument 3 keeps one staff a system";
  EXPECT_TRUE(messages.shown.isEmpty()) << messages.shown.join('\n').toStdString();
}

TEST_F(NiffExport, StringsPastSixteenBitOffsetsFailTheNarrowLayouts) {
  ASSERT_NO_FATAL_FAILURE(BuildParts(1, 1));
  // 1,200 styles with faces of 30 characters: over 32 KB of strings.
  score->TextStyles().SetSize(1200);
  for (int i = 0; i < 1200; ++i) {
    LOGFONT lf;
    // Twelve letters and spaces plus 18 digits make 30 characters, 31 with the terminator, so
    // 1,200 faces take 37,200 bytes. That is past 32,767 but below 65,536, so the limit tested is
    // the signed 16-bit one.
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "Face number %018d", i);
    std::memcpy(score->TextStyles()[i].data() + text_style::kFont, &lf, sizeof lf);
  }
  const struct {
    // Formats 4 and 7 store string offsets in 16 bits and must refuse the score without leaving a
    // file. Format 6 has four-byte offsets and goes through.
    int format;
    int result;
  } cases[] = {{4, kNiffExportNotBuilt}, {7, kNiffExportNotBuilt}, {6, kNiffExportDone}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    ScratchDir out;
    EXPECT_EQ(Export(c.format, out.file("s.nif")), c.result);
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files).size(), c.result == kNiffExportDone ? 1 : 0);
  }
}
