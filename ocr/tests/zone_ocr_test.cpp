// The zone driver's event stream and the page zones, over the rendered zone fixtures pasted on
// blank pages.
#include "ocr/zone_ocr.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QObject>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "image/image_list.h"
#include "image/rotation.h"
#include "image/tiff_file.h"
#include "ocr/image_list.h"
#include "ocr/library_report.h"
#include "ocr/ocr_memory.h"
#include "ocr/page_zones.h"
#include "ocr/word_dictionary.h"
#include "ocr/word_search.h"
#include "platform/window_message.h"
#include "report_capture.h"

using namespace ocr;

namespace {

struct ZoneEvent {
  int32_t code;
  intptr_t value;
  bool operator==(const ZoneEvent&) const = default;
};
struct CharBox {
  uint8_t c;
  int32_t left, top, width, height;
};

// Records the events, boxes and progress of one run and restores the library's settings.
class ZoneRecorder {
 public:
  // The callbacks carry no context argument, so the records are static and shared by all
  // recorders; each new one empties them. The setters return the previous setting, which the
  // members keep for the destructor. The word search is reset too, so a prefix left by an earlier
  // run can't join the first word.
  explicit ZoneRecorder(int32_t mode = kOutputFull)
      : mode_(SetOutputMode(mode)),
        output_(SetOutputCallback(Output)),
        boxes_(SetCharBoxCallback(Box)),
        progress_(SetProgressCallback(Progress)) {
    events().clear();
    chars().clear();
    percents().clear();
    cancelAt() = -1;
    ResetWordSearch();
  }
  // Recorders can nest: the inner one goes first and puts back the outer one's callbacks, then the
  // outer one puts back the originals.
  ~ZoneRecorder() {
    SetOutputMode(mode_);
    SetOutputCallback(output_);
    SetCharBoxCallback(boxes_);
    SetProgressCallback(progress_);
  }
  ZoneRecorder(const ZoneRecorder&) = delete;
  ZoneRecorder& operator=(const ZoneRecorder&) = delete;

  static std::vector<ZoneEvent>& events() {
    static std::vector<ZoneEvent> list;
    return list;
  }
  static std::vector<CharBox>& chars() {
    static std::vector<CharBox> list;
    return list;
  }
  static std::vector<int32_t>& percents() {
    static std::vector<int32_t> list;
    return list;
  }
  // Progress value at which to cancel; -1 stands for no cancelling. Set it after the recorder is
  // built, since the constructor resets it.
  static int32_t& cancelAt() {
    static int32_t at = -1;
    return at;
  }
  // The characters of the code 0 events.
  static std::string Text() {
    std::string text;
    for (const ZoneEvent& e : events())
      if (e.code == kOutChar) text += static_cast<char>(e.value);
    return text;
  }
  // Keeps the codes in the order they were sent, not the order of the wanted list, so a test can
  // check a sequence of line and block ends.
  static std::vector<int32_t> Codes(std::initializer_list<int32_t> wanted) {
    std::vector<int32_t> out;
    for (const ZoneEvent& e : events())
      for (const int32_t w : wanted)
        if (e.code == w) out.push_back(e.code);
    return out;
  }

 private:
  static int Output(int32_t code, intptr_t value) {
    events().push_back({code, value});
    return 0;
  }
  static void Box(uint8_t c, int32_t, int32_t left, int32_t top, int32_t width, int32_t height) {
    chars().push_back({c, left, top, width, height});
  }
  static int Progress(int32_t percent) {
    percents().push_back(percent);
    return percent == cancelAt() ? 1 : 0;
  }

  int32_t mode_;
  OutputCallback output_;
  CharBoxCallback boxes_;
  ProgressCallback progress_;
};

// A zone fixture, owned for the test.
class ZoneFixture {
 public:
  // A null list from the reader makes get() return null, so a test has to check get() before it
  // uses the image.
  explicit ZoneFixture(const char* name) {
    uint16_t compression = 0;
    list_ = ReadImageFilePages((std::string(ORVANTA_ZONE_DIR) + "/" + name + ".tif").c_str(), &compression, nullptr);
  }
  ~ZoneFixture() {
    if (list_) FreeImageList(list_);
  }
  ZoneFixture(const ZoneFixture&) = delete;
  ZoneFixture& operator=(const ZoneFixture&) = delete;
  // The image belongs to the list and is gone once the fixture is destroyed.
  ImageRecord* get() const { return list_ ? GetListItem(list_, 0) : nullptr; }

 private:
  ItemList* list_ = nullptr;
};

// A blank bilevel page owned for the test.
class BlankPage {
 public:
  BlankPage(int32_t width, int32_t height, int32_t dpi) {
    // CreateImage takes the height before the width, the reverse of this constructor.
    CreateImage(&image_, height, width, IMAGE_BILEVEL);
    SetImageXResolution(&image_, dpi);
    SetImageYResolution(&image_, dpi);
  }
  ~BlankPage() { FreeImageData(&image_); }
  BlankPage(const BlankPage&) = delete;
  BlankPage& operator=(const BlankPage&) = delete;
  ImageRecord* get() { return &image_; }

  // Copies the source's rows [fromY, toY) (all by default) and its columns [0, width) to (x, y).
  void Paste(const ImageRecord* source, int32_t x, int32_t y, int32_t fromY = 0, int32_t toY = -1,
             int32_t width = -1) {
    // Only ink is copied, so a paste adds to what the page holds and clears nothing. There is no
    // clipping: the page must have room for the pasted rows and columns. Row fromY lands on row y;
    // with y 20, fromY 5 and toY 9 the page rows 20 to 23 are written.
    if (toY < 0) toY = GetImageHeight(source);
    if (width < 0) width = GetImageWidth(source);
    for (int32_t sy = fromY; sy < toY; ++sy) {
      const uint8_t* from = GetImageRow(source, sy);
      uint8_t* to = GetImageRow(&image_, y + sy - fromY);
      for (int32_t sx = 0; sx < width; ++sx)
        if (GetBilevelPixel(from, sx)) SetBilevelPixel(to, x + sx);
    }
  }
  void Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) SetBilevelPixel(GetImageRow(&image_, y), x);
  }

 private:
  ImageRecord image_{};
};

// The rows of the ink bands of an image (text lines), as [first, end) pairs.
std::vector<std::pair<int32_t, int32_t>> InkBands(const ImageRecord* image) {
  std::vector<std::pair<int32_t, int32_t>> bands;
  bool in = false;
  for (int32_t y = 0; y < GetImageHeight(image); ++y) {
    bool ink = false;
    const uint8_t* row = GetImageRow(image, y);
    for (int32_t x = 0; x < GetImageWidth(image) && !ink; ++x) ink = GetBilevelPixel(row, x);
    // A band opens with a placeholder end, set at the next blank row, or after the loop when the
    // ink runs to the last row.
    if (ink && !in) bands.push_back({y, y});
    if (in && !ink) bands.back().second = y;
    in = ink;
  }
  if (in) bands.back().second = GetImageHeight(image);
  return bands;
}

class ZoneDriver : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(LoadDictionary(ORVANTA_DICTIONARY_DIR, kEnglish), 0); }
};

TEST_F(ZoneDriver, AZoneIsReadIntoCharactersWithLineAndZoneEnds) {
  ZoneFixture zone("english_300");
  ASSERT_NE(zone.get(), nullptr);
  ZoneRecorder recorder;
  // 20 and 60 are the part of the progress scale given to this zone. The first report comes at a
  // tenth of it, 20 + 40 / 10 = 24, the last at 60.
  AreaOcr(zone.get(), 20, 60);
  // No space in "flowers,and": the line end arrives as an event of its own, not as a character.
  EXPECT_EQ(ZoneRecorder::Text(), "The garden was full of small flowers,and the modern house stood behind them.");
  const std::vector<ZoneEvent>& events = ZoneRecorder::events();
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events[0].code, kOutFontSize);
  EXPECT_EQ(events[1], (ZoneEvent{kOutFontKind, 1}));
  EXPECT_EQ(events.back(), (ZoneEvent{kOutBlockEnd, 2}));
  // Two lines: one line end between them, the last closes the zone.
  EXPECT_EQ(ZoneRecorder::Codes({kOutLineEnd, kOutBlockEnd}).size(), 2u);
  EXPECT_EQ(ZoneRecorder::percents().front(), 24);
  EXPECT_EQ(ZoneRecorder::percents().back(), 60);
  // One box per character, inside the zone.
  size_t characters = 0;
  for (const ZoneEvent& e : events) characters += e.code == kOutChar && e.value != ' ';
  ASSERT_EQ(ZoneRecorder::chars().size(), characters);
  for (const CharBox& b : ZoneRecorder::chars()) {
    EXPECT_GE(b.left, 0);
    EXPECT_LE(b.left + b.width, GetImageWidth(zone.get()));
  }
}

TEST_F(ZoneDriver, WhiteTinyAndCancelledZonesSendLittle) {
  BlankPage white(400, 200, 300);
  {
    ZoneRecorder recorder;
    AreaOcr(white.get(), 0, 100);
    EXPECT_TRUE(ZoneRecorder::events().empty());
    EXPECT_EQ(ZoneRecorder::percents(), std::vector<int32_t>{100});
  }
  // Print of 5-pixel characters: one image event, then the zone end.
  BlankPage tiny(400, 200, 300);
  for (int32_t y = 20; y < 180; y += 12)
    for (int32_t x = 20; x < 380; x += 8) tiny.Fill(x, y, x + 5, y + 6);
  {
    ZoneRecorder recorder;
    AreaOcr(tiny.get(), 0, 100);
    ASSERT_EQ(ZoneRecorder::events().size(), 2u);
    // The image event's value is the address of the zone image itself, so a receiver has to use it
    // while the zone exists.
    EXPECT_EQ(ZoneRecorder::events()[0], (ZoneEvent{kOutImage, reinterpret_cast<intptr_t>(tiny.get())}));
    EXPECT_EQ(ZoneRecorder::events()[1], (ZoneEvent{kOutBlockEnd, 2}));
  }
  // Cancelled at the first checks (before and after the lines are built): nothing is sent, and
  // the shapes, lines and large objects are freed (the leak check sees to that).
  ZoneFixture zone("english_300");
  for (const int32_t at : {10, 20}) {
    ZoneRecorder recorder;
    ZoneRecorder::cancelAt() = at;
    AreaOcr(zone.get(), 0, 100);
    EXPECT_TRUE(ZoneRecorder::events().empty());
    EXPECT_EQ(ZoneRecorder::percents().back(), at);
  }
}

TEST_F(ZoneDriver, MemoryFailuresEndTheZoneCleanlyAndTheNextZoneIsRead) {
  ZoneFixture zone("english_300");
  ReportCapture capture;
  // One allocation fails at a point further into the run each time. What these runs output is not
  // checked; they have to end without a crash, and the run after them must read the whole text,
  // which shows that a failed zone leaves nothing behind that spoils the next.
  for (const unsigned after : {0u, 40u, 400u, 4000u, 40000u}) {
    SCOPED_TRACE(after);
    ZoneRecorder recorder;
    OcrFailNextAllocations(1, after);
    AreaOcr(zone.get(), 0, 100);
    // Clears a failure still pending when the run needed fewer allocations, before it can hit a
    // later one.
    OcrFailNextAllocations(0);
  }
  ZoneRecorder recorder;
  AreaOcr(zone.get(), 0, 100);
  EXPECT_EQ(ZoneRecorder::Text(), "The garden was full of small flowers,and the modern house stood behind them.");
}

TEST_F(ZoneDriver, JustifiedParagraphsJoinTheirLinesRaggedOnesBreakThem) {
  ZoneFixture zone("english_300");
  const auto bands = InkBands(zone.get());
  ASSERT_EQ(bands.size(), 2u);
  // Lines set 16 rows apart.
  const int32_t pitch = std::max(bands[0].second - bands[0].first, bands[1].second - bands[1].first) + 16;
  const int32_t w = GetImageWidth(zone.get());
  // Justified: three copies of the first line, then half of the second.
  BlankPage justified(w + 40, 4 * pitch + 40, 300);
  for (int32_t i = 0; i < 3; ++i) justified.Paste(zone.get(), 20, 20 + i * pitch, bands[0].first, bands[0].second);
  justified.Paste(zone.get(), 20, 20 + 3 * pitch, bands[1].first, bands[1].second, w / 2);
  EXPECT_EQ(ParagraphTest(justified.get()), kParagraph);
  {
    ZoneRecorder recorder;
    AreaOcr(justified.get(), 0, 100);
    // Four lines, three joined ends: a line end lets the paragraph go on, the block end closes it.
    EXPECT_EQ(ZoneRecorder::Codes({kOutLineEnd, kOutBlockEnd}),
              (std::vector<int32_t>{kOutLineEnd, kOutLineEnd, kOutLineEnd, kOutBlockEnd}));
  }
  // Ragged: the right margin wanders.
  BlankPage ragged(w + 40, 4 * pitch + 40, 300);
  for (int32_t i = 0; i < 4; ++i)
    ragged.Paste(zone.get(), 20, 20 + i * pitch, bands[0].first, bands[0].second, i % 2 ? w / 2 : w);
  {
    ZoneRecorder recorder;
    AreaOcr(ragged.get(), 0, 100);
    EXPECT_EQ(ZoneRecorder::Codes({kOutLineEnd, kOutBlockEnd}), std::vector<int32_t>(4, kOutBlockEnd));
  }
}

TEST_F(ZoneDriver, CharacterModeSendsOnlyCharactersAndPostsThem) {
  ZoneFixture zone("long");
  {
    ZoneRecorder recorder(kOutputChars);
    AreaOcr(zone.get(), 0, 100);
    EXPECT_EQ(ZoneRecorder::Codes({kOutChar}).size(), ZoneRecorder::events().size());
    EXPECT_EQ(ZoneRecorder::Text(), "understanding everything");
  }
  // The default output posts the characters to the target as window messages.
  class Target : public QObject {
   public:
    std::string text;

   protected:
    void customEvent(QEvent* e) override {
      if (WindowMessageEvent* m = AsWindowMessage(e); m && m->msg == kWmChar) text += static_cast<char>(m->wParam);
    }
  } target;
  // Set by hand instead of through a ZoneRecorder, whose own output callback would take the place
  // of the default one under test.
  const int32_t mode = SetOutputMode(kOutputChars);
  SetOutputTarget(&target);
  ResetWordSearch();
  AreaOcr(zone.get(), 0, 100);
  // target is a local object, so the driver must let go of it before the test ends.
  SetOutputTarget(nullptr);
  SetOutputMode(mode);
  // Posted messages wait in Qt's queue. They are already addressed to target, so they arrive
  // although it is no longer the output target.
  QCoreApplication::sendPostedEvents(&target);
  EXPECT_EQ(target.text, "understanding everything");
}

TEST_F(ZoneDriver, AnUnderlinedWordIsAnnouncedAndClosedAtTheLineEnd) {
  ZoneFixture zone("long");
  const int32_t w = GetImageWidth(zone.get()), h = GetImageHeight(zone.get());
  std::vector<CharBox> boxes;
  {
    ZoneRecorder recorder;
    AreaOcr(zone.get(), 0, 100);
    // Copied, because the next recorder empties the shared list.
    boxes = ZoneRecorder::chars();
  }
  ASSERT_EQ(boxes.size(), 23u);
  // A rule under "everything", 4 pixels below the bottom of its "e".
  BlankPage page(w, h + 20, 300);
  page.Paste(zone.get(), 0, 0);
  // The 13 letters of "understanding" come first and the space has no box, so index 13 is the
  // first letter of "everything"; 13 + 10 gives the 23 checked above.
  const CharBox& e = boxes[13];
  const int32_t y = e.top + e.height + 4;
  page.Fill(e.left, y, boxes.back().left + boxes.back().width, y + 3);
  ZoneRecorder recorder;
  AreaOcr(page.get(), 0, 100);
  std::vector<ZoneEvent> stream;
  for (const ZoneEvent& ev : ZoneRecorder::events())
    if (ev.code == kOutChar || ev.code == kOutUnderline) stream.push_back(ev);
  // The underline opens after the space, right before the first letter it covers. No text follows
  // the word, so it is closed after the last letter.
  std::vector<ZoneEvent> expected;
  for (const char c : std::string("understanding")) expected.push_back({kOutChar, c});
  expected.push_back({kOutChar, ' '});
  expected.push_back({kOutUnderline, 1});
  for (const char c : std::string("everything")) expected.push_back({kOutChar, c});
  expected.push_back({kOutUnderline, 0});
  EXPECT_EQ(stream, expected);
}

TEST_F(ZoneDriver, ASkewedZoneIsStraightenedAndItsBoxesStayOnThePage) {
  ZoneFixture zone("english_300");
  const int32_t w = GetImageWidth(zone.get()), h = GetImageHeight(zone.get());
  BlankPage level(w + 200, h + 200, 300);
  level.Paste(zone.get(), 100, 100);
  std::vector<CharBox> levelBoxes;
  {
    ZoneRecorder recorder;
    AreaOcr(level.get(), 0, 100);
    levelBoxes = ZoneRecorder::chars();
  }
  ASSERT_FALSE(levelBoxes.empty());
  struct Case {
    double degrees;
    bool rotated;
  };
  // 0.05 degrees is under the 0.1 from which a zone counts as rotated; 2.0 is over it. The boxes
  // must fit the skewed page in both cases.
  for (const Case& c : {Case{0.05, false}, Case{2.0, true}}) {
    SCOPED_TRACE(c.degrees);
    ImageRecord skewed{};
    ASSERT_EQ(Rotate(&skewed, level.get(), -c.degrees, 1), 0);
    // Where the level page's points went on the skewed page.
    const double a = skewed.angle, ox = skewed.offsetX, oy = skewed.offsetY;
    skewed.angle = skewed.offsetX = skewed.offsetY = 0;
    ReportCapture capture;
    const int verbosity = SetLibraryVerbosity(3);
    ZoneRecorder recorder;
    AreaOcrDeskewed(&skewed, 0, 100);
    SetLibraryVerbosity(verbosity);
    ASSERT_FALSE(ReportCapture::messages().empty());
    const std::string& message = ReportCapture::messages().front();
    const size_t at = message.find("Angle pour redresser la zone: ");
    ASSERT_NE(at, std::string::npos) << message;
    const double measured = std::atof(message.c_str() + at + 30);
    EXPECT_EQ(std::fabs(measured) >= 0.1, c.rotated) << measured;
    const std::vector<CharBox>& boxes = ZoneRecorder::chars();
    ASSERT_EQ(boxes.size(), levelBoxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
      SCOPED_TRACE(i);
      const double cx = levelBoxes[i].left + levelBoxes[i].width / 2.0, cy = levelBoxes[i].top + levelBoxes[i].height / 2.0;
      // Takes the centre of a level box through the same rotation and shift; at angle 0 this is cx
      // + ox and cy + oy. At 2 degrees a point 400 columns out moves by 400 * sin(2 degrees),
      // about 14 rows, so boxes left in straightened coordinates would miss the 2.5 pixels
      // allowed.
      const double sx = std::cos(a) * cx + std::sin(a) * cy + ox, sy = std::cos(a) * cy - std::sin(a) * cx + oy;
      // Centres are compared because upright boxes around tilted letters grow, while their centres
      // barely move.
      EXPECT_NEAR(boxes[i].left + boxes[i].width / 2.0, sx, 2.5);
      EXPECT_NEAR(boxes[i].top + boxes[i].height / 2.0, sy, 2.5);
    }
    FreeImageData(&skewed);
  }
}

// Page zones.

TEST(PageZones, TheParagraphTestTellsPicturesAndTheRest) {
  BlankPage black(300, 300, 300);
  black.Fill(0, 0, 300, 300);
  BlankPage blank(300, 300, 300);
  EXPECT_EQ(ParagraphTest(black.get()), kPicture);
  EXPECT_EQ(ParagraphTest(blank.get()), kParagraphOther);
}

// Zones found on a page, freed according to what DetectZones returned. At 1 the single item shares
// the page's pixels, so the shallow free leaves those to the page; otherwise the zones have pixels
// of their own that go with the list.
struct ZoneList {
  ItemList* list = NewImageList();
  int whole = 0;
  ~ZoneList() {
    if (whole == 1)
      FreeImageListShallow(list);
    else
      FreeImageList(list);
  }
};

TEST(PageZones, ColumnsBecomeZonesInReadingOrderAndSmallPagesStayWhole) {
  ZoneFixture zone("english_300");
  const int32_t w = GetImageWidth(zone.get());
  BlankPage columns(2 * w + 400, 1200, 300);
  columns.Paste(zone.get(), 100, 300);
  columns.Paste(zone.get(), w + 300, 300);
  {
    ZoneRecorder recorder;
    ZoneList zones;
    zones.whole = DetectZones(columns.get(), 1, 24, 24, zones.list);
    EXPECT_EQ(zones.whole, 0);
    ASSERT_EQ(zones.list->count, 2);
    // A zone's offset is its page position negated. The columns start at 100 and w + 300, so each
    // limit leaves 100 columns of slack.
    EXPECT_LT(-zones.list->items[0]->offsetX, 200);
    EXPECT_GT(-zones.list->items[1]->offsetX, w + 200);
  }
  {
    // The trace's zone dump: the final zones as G4 files named by level and count.
    QTemporaryDir dir;
    SetOcrZoneDumpFolder(dir.path().toStdString());
    // The run without trace comes first, while the folder is empty, to show that setting the
    // folder alone writes nothing.
    for (const bool trace : {false, true}) {
      SetOcrTrace(trace);
      ZoneList zones;
      zones.whole = DetectZones(columns.get(), 1, 24, 24, zones.list);
      SetOcrTrace(false);
      ASSERT_EQ(zones.list->count, 2);
      const QStringList files = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
      if (!trace) {
        EXPECT_TRUE(files.isEmpty());
        continue;
      }
      ASSERT_EQ(files, (QStringList{"area2-0.tif", "area2-1.tif"}));
      for (int i = 0; i < 2; ++i) {
        TiffHandle* handle = TiffOpenRead(dir.filePath(files[i]).toLocal8Bit().constData());
        ASSERT_NE(handle, nullptr);
        ImageRecord saved{};
        EXPECT_EQ(ReadTiffImage(handle, &saved), 0);
        EXPECT_EQ(GetImageWidth(&saved), GetImageWidth(zones.list->items[i]));
        EXPECT_EQ(GetImageHeight(&saved), GetImageHeight(zones.list->items[i]));
        FreeImageData(&saved);
        TiffClose(handle);
      }
    }
    SetOcrZoneDumpFolder("");
  }
  struct Case {
    const char* name;
    // The tile size is passed twice to DetectZones. Each case meets one condition alone: 8-pixel
    // tiles on a page of 1200 rows, then 23-pixel tiles on one of 400.
    int32_t dpi, height, level, tile;
  };
  // Tiles of 8 pixels are below 9; a zone under 500 rows is final.
  for (const Case& c : {Case{"100 dpi", 100, 1200, 1, 8}, Case{"400 rows", 300, 400, 2, 23}}) {
    SCOPED_TRACE(c.name);
    BlankPage page(2 * w + 400, c.height, c.dpi);
    page.Paste(zone.get(), 100, 50);
    page.Paste(zone.get(), w + 300, 50);
    ZoneList zones;
    zones.whole = DetectZones(page.get(), c.level, c.tile, c.tile, zones.list);
    EXPECT_EQ(zones.whole, 1);
    ASSERT_EQ(zones.list->count, 1);
    // Same pixel pointer as the page, which is why such a list is freed shallowly.
    EXPECT_EQ(zones.list->items[0]->dib, page.get()->dib);
  }
}

// A long line of a light face (1-pixel stems 8 pixels apart, 30 rows: ink on 7.8 % of its 24-pixel
// tiles) is a zone; a band of lone dots (one in each tile, under 1 %) is none.
TEST(PageZones, ALightLineIsAZoneAndLoneDotsAreNone) {
  const auto stems = [](BlankPage& page) {
    // 250 stems, the last in column 2092. A 24-pixel tile spans three of them, and the 30 rows
    // spread over two rows of tiles: 3 * 30 / (2 * 576) = 7.8 % ink.
    for (int32_t x = 100; x < 2100; x += 8) page.Fill(x, 300, x + 1, 330);
  };
  const auto dots = [](BlankPage& page) {
    // One pixel in the middle of a tile (612 = 25 * 24 + 12) is 1 / 576, about 0.17 % of it.
    for (int32_t x = 12; x < 2400; x += 24) page.Fill(x, 612, x + 1, 613);
  };
  struct Case {
    const char* name;
    bool line, dots;
    int32_t zones;
  };
  for (const Case& c : {Case{"light line", true, false, 1}, Case{"line and dots", true, true, 1},
                        Case{"dots", false, true, 0}}) {
    SCOPED_TRACE(c.name);
    BlankPage page(2400, 1200, 300);
    if (c.line) stems(page);
    if (c.dots) dots(page);
    ZoneList zones;
    zones.whole = DetectZones(page.get(), 1, 24, 24, zones.list);
    ASSERT_EQ(zones.list->count, c.zones);
    if (c.zones == 0) continue;
    // The zone holds the whole line.
    const ImageRecord* zone = zones.list->items[0];
    const int32_t x0 = static_cast<int32_t>(-zone->offsetX), y0 = static_cast<int32_t>(-zone->offsetY);
    EXPECT_LE(x0, 100);
    EXPECT_LE(y0, 300);
    EXPECT_GE(x0 + GetImageWidth(zone), 2093);
    EXPECT_GE(y0 + GetImageHeight(zone), 330);
  }
}

TEST(PageZones, APageIsReadZoneByZoneAndPicturesAreHandedOut) {
  ASSERT_EQ(LoadDictionary(ORVANTA_DICTIONARY_DIR, kEnglish), 0);
  ZoneFixture zone("english_300");
  const int32_t w = GetImageWidth(zone.get());
  BlankPage page(2 * w + 400, 1400, 300);
  page.Paste(zone.get(), 100, 200);
  page.Paste(zone.get(), w + 300, 200);
  page.Fill(300, 700, 900, 1300);
  ZoneRecorder recorder;
  OcrPageZones(page.get());
  const std::string line = "The garden was full of small flowers,and the modern house stood behind them.";
  // Both columns hold the same text, so this shows two full zones with no character between them,
  // not which came first.
  EXPECT_EQ(ZoneRecorder::Text(), line + line);
  EXPECT_EQ(ZoneRecorder::Codes({kOutImage}).size(), 1u);
  EXPECT_EQ(ZoneRecorder::percents().front(), 5);
  EXPECT_EQ(ZoneRecorder::percents().back(), 100);
  // An empty page reports the start and the end only.
  BlankPage empty(2000, 2000, 300);
  // Empties the shared records, so the checks on the first page have to come before it.
  ZoneRecorder again;
  OcrPageZones(empty.get());
  EXPECT_TRUE(ZoneRecorder::events().empty());
  EXPECT_EQ(ZoneRecorder::percents(), (std::vector<int32_t>{5, 100}));
}

}  // namespace
