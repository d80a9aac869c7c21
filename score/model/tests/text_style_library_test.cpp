// The built-in styles and the style library file: what it reads, and that it is written only after a
// change, never over a file that is not a library, and never lost on a failed write.
#include <gtest/gtest.h>

#include <QFile>
#include <cstring>

#include "platform/bytes.h"
#include "platform/testing/save_file_doubles.h"
#include "platform/testing/scratch_dir.h"
#include "platform/win_types.h"
#include "score/model/text_style_library.h"
#include "settings/settings_records.h"

namespace {

// The record is a plain byte array, so the font is copied out instead of being read through a cast
// pointer, which need not be aligned.
LOGFONT StyleFontOf(const TextStyleRecord& r) {
  LOGFONT f;
  std::memcpy(&f, r.data() + text_style::kFont, sizeof f);
  return f;
}

// Starts from the first built-in style, so every field but the name holds a usable value. The name
// field is cleared first and at most its size less one is copied, which leaves a terminator even
// for a name that is too long.
TextStyleRecord NamedStyle(const char* name) {
  TextStyleRecord r = CTextStyleList::BuiltIn(0);
  std::memset(r.data(), 0, text_style::kNameSize);
  std::memcpy(r.data(), name, std::min<size_t>(std::strlen(name), text_style::kNameSize - 1));
  return r;
}

// Builds the 8 bytes in front of the records: the four letters and four version bytes, 0 0 0 1 by
// default. The parameters set the first and the last version byte, so a test can swap their order.
QByteArray StyleHeader(uint8_t version0 = 0, uint8_t version3 = 1) {
  QByteArray bytes("STSL");
  bytes.append(static_cast<char>(version0)).append('\0').append('\0').append(static_cast<char>(version3));
  return bytes;
}

// The file is closed by its destructor on return, so a library opened next reads the complete
// content.
void WriteStyleFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray ReadStyleFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(TextStyleDefaults, FiveStylesInOrderWithTheLyricColour) {
  // The colour has to be set before the list is made below, since the lyric style takes it from
  // these settings.
  theScoreViewSettings.lyricColor = 0xFF0000;
  const struct {
    const char* name;
    const char* face;
    int height, weight, italic;
    COLORREF color;
  } expected[] = {
      {" Default", "Times New Roman", -16, 0, 0, 0},
      {" Lyric", "Times New Roman", -13, 0, 0, 0xFF0000},
      {" Title (header)", "Times New Roman", -29, 700, 0, 0},
      {" Composer name (header)", "Arial", -21, 0, 1, 0},
      {" Instrument name", "Times New Roman", -14, 700, 1, 0},
  };
  const CTextStyleList list;
  ASSERT_EQ(list.GetSize(), 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const LOGFONT f = StyleFontOf(list[i]);
    EXPECT_STREQ(list.GetName(i), expected[i].name);
    EXPECT_STREQ(f.lfFaceName, expected[i].face);
    EXPECT_EQ(f.lfHeight, expected[i].height);
    EXPECT_EQ(f.lfWeight, expected[i].weight);
    EXPECT_EQ(f.lfItalic, expected[i].italic);
    EXPECT_EQ(f.lfCharSet, 1);
    EXPECT_EQ(GetLE32(list[i].data(), text_style::kColor), expected[i].color);
  }
  EXPECT_EQ(list.FindStyleByName(" Lyric"), 1);
  EXPECT_EQ(list.FindStyleByName(" lyric"), -1) << "names compare with their case";
}

// Destroying leaves the pointer null, so a second call finds nothing to do. The last line makes
// the table again, because it is shared by the whole process and later tests may use it.
TEST(TextStyleDefaults, TheProcessTableIsMadeAndDroppedTwiceHarmlessly) {
  DestroyTextStyleList();
  EXPECT_EQ(theTextStyleList, nullptr);
  CreateTextStyleList();
  ASSERT_NE(theTextStyleList, nullptr);
  EXPECT_EQ(theTextStyleList->GetSize(), 5);
  DestroyTextStyleList();
  DestroyTextStyleList();
  EXPECT_EQ(theTextStyleList, nullptr);
  CreateTextStyleList();
}

TEST(TextStyleLibraryFile, ReadsWholeRecordsAfterAnExactHeader) {
  ScratchDir dir;
  const QString path = dir.file("Orvantum.tsl");
  const QByteArray record(reinterpret_cast<const char*>(NamedStyle("Mine").data()), text_style::kSize);
  // The result and the count are separate matters: with a partial record at the end Load reports
  // false, yet the whole record before it is kept. A header alone is a valid, empty library. A
  // header that is too short, foreign or has its version bytes the other way round yields no
  // records, even when a good one follows.
  const struct {
    const char* what;
    QByteArray bytes;
    bool loaded;
    int count;
  } cases[] = {
      {"header only", StyleHeader(), true, 0},
      {"one record and a partial one", StyleHeader() + record + QByteArray(50, 'x'), false, 1},
      {"two records", StyleHeader() + record + record, true, 2},
      {"version bytes 01 00 00 00", StyleHeader(1, 0) + record, false, 0},
      {"short header", QByteArray("STSL"), false, 0},
      {"foreign", QByteArray("GIF89a........"), false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteStyleFile(path, c.bytes);
    CTextStyleLibrary library(path);
    EXPECT_EQ(library.GetSize(), c.count);
    // The constructor has already loaded the file but gives no result. The list is emptied and
    // loaded again to get at the return value.
    library.SetSize(0);
    EXPECT_EQ(library.Load(), c.loaded);
    library.Close();
  }
}

TEST(TextStyleLibraryFile, WritesOnlyAChangedLibraryAndKeepsForeignFiles) {
  ScratchDir dir;
  const QString path = dir.file("Orvantum.tsl");
  {
    CTextStyleLibrary library(path);
    EXPECT_EQ(library.GetSize(), 0) << "no file: an empty library";
    // NamedStyle cuts this name to 63 characters before the library sees it, and the check after
    // loading shows that all 63 and the terminator survive the file.
    library.Add(NamedStyle("An exceptionally long style name of seventy characters, for the cut.."));
    library.Add(NamedStyle("Second"));
    EXPECT_EQ(library.Close(), CTextStyleLibrary::CloseResult::kSaved);
  }
  const QByteArray saved = ReadStyleFile(path);
  // An 8-byte header and two records of 132 bytes make 272.
  EXPECT_EQ(saved.size(), 8 + 2 * 132);
  {
    CTextStyleLibrary library(path);
    ASSERT_EQ(library.GetSize(), 2);
    EXPECT_EQ(std::strlen(library.GetName(0)), 63u);
    EXPECT_EQ(library.FindStyleByName("Second"), 1);
    // Nothing was added since loading, so Close reports no change and leaves the file as it is.
    EXPECT_EQ(library.Close(), CTextStyleLibrary::CloseResult::kUnchanged);
  }
  EXPECT_EQ(ReadStyleFile(path), saved);

  const QByteArray foreign("not a style library at all");
  WriteStyleFile(path, foreign);
  {
    CTextStyleLibrary library(path);
    // The added style makes the library a changed one, so Close has a reason to write. It must
    // still refuse, because the file at this path is not a library.
    library.Add(NamedStyle("New"));
    const CTextStyleLibrary::CloseResult result = library.Close();
    EXPECT_EQ(result, CTextStyleLibrary::CloseResult::kForeign);
    EXPECT_TRUE(TextStyleLibraryCloseMessage(result, path).contains("not a text style library"));
  }
  EXPECT_EQ(ReadStyleFile(path), foreign) << "a foreign file is never written over";
  {
    CTextStyleLibrary library(path);  // closed by its destructor, silently, and still not written
    library.Add(NamedStyle("New"));
  }
  EXPECT_EQ(ReadStyleFile(path), foreign);
}

TEST(TextStyleLibraryFile, AFailedWriteKeepsTheOldFileAndSaysSo) {
  ScratchDir dir;
  const QString path = dir.file("Orvantum.tsl");
  {
    // The first save runs without the failure, so there is a good file that the second one could
    // spoil.
    CTextStyleLibrary library(path);
    library.Add(NamedStyle("Kept"));
    ASSERT_EQ(library.Close(), CTextStyleLibrary::CloseResult::kSaved);
  }
  const QByteArray saved = ReadStyleFile(path);
  {
    // Saving fails at the flush step while this object lives. It must therefore be in place before
    // Close, and the block ends its effect before the file is compared.
    FailingSaves full(SaveStep::kFlush);
    CTextStyleLibrary library(path);
    // The list now holds "Kept" and "Lost". The old bytes must remain after the failure, so the
    // new content may not reach the file before the flush has succeeded.
    library.Add(NamedStyle("Lost"));
    const CTextStyleLibrary::CloseResult result = library.Close();
    EXPECT_EQ(result, CTextStyleLibrary::CloseResult::kFailed);
    EXPECT_TRUE(TextStyleLibraryCloseMessage(result, path).contains("could not be written"));
  }
  EXPECT_EQ(ReadStyleFile(path), saved);
}

}  // namespace
