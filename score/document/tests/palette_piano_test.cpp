// A piano score written with the palette tools from the engine's side: key, time, quarters, a
// beamed pair of eighths, a tie, a slur, mf, a hairpin and a barline, each put in at a page point
// as the score view would. Page 1 is compared with data/palette_piano.png; after an intended change
// of drawing, rewrite it with
//   ORVANTA_UPDATE_REFERENCE=1 build-sanitize/score/document/orvanta_score_document_tests --gtest_filter='PalettePiano.*'
// and look at the new image before committing it.
#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include "settings/resource_data.h"
#include "settings/settings_records.h"
#include "score/document/testing/image_compare.h"
#include "score/engine/engine_services.h"
#include "score/engine/kind_table.h"
#include "score/engine/page_image.h"
#include "score/engine/palette_tools.h"
#include "score/engine/score_setup.h"
#include "score/engine/tests/palette_fakes.h"
#include "score/model/chord_edit_services.h"
#include "score/model/spare_header.h"

namespace {

const QString kPianoReference = QStringLiteral(ORVANTA_TEST_DATA "/palette_piano.png");

class PalettePiano : public PaletteFixture {
 protected:
  void SetUp() override {
    PaletteFixture::SetUp();
    SetStoreChordEditing(store, &EngineChordEditing());
    savedSettings_ = theScoreDocumentSettings;
    CResourceData(setting::kScoreDocument, &theScoreDocumentSettings, sizeof theScoreDocumentSettings);
    StartEngine();
    NewScoreSettings settings;
    LoadNewScoreDefaults(settings, 1);
    settings.systemsPerPage = 4;
    ASSERT_EQ(SetUpNewScore(*engine, settings), 1);
    CursorReset(header, 0);
    ASSERT_TRUE(CursorEnterPart(header, 0, 0));
    ASSERT_EQ(engine->ApplyAutomaticClefsToPart(1), 1);
    InstallPaletteToolHandlers(true);
    ASSERT_EQ(UndoStartHistory(store), 1);
  }
  void TearDown() override {
    InstallPaletteToolHandlers(false);
    engine.reset();
    StoreFreeSpareHeader(store);
    theScoreDocumentSettings = savedSettings_;
    PaletteFixture::TearDown();
  }
  // Row 0 on a staff of the first system; its page rectangle.
  RECT Staff(int staff) {
    RECT r{};
    EXPECT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, staff, 0, false));
    EXPECT_TRUE(engine->GetStaffRect(0, &r));
    return r;
  }
  // A tool at a page point or over a band, through the engine's entry point as the view calls it.
  bool Edit(int tool, RECT rect, uint32_t mode = palette_tool::kInsert) {
    palette.mode = mode;
    return engine->EditAtPoint(tool, &rect, nullptr) == 1;
  }
  void SelectBand(const RECT& band) {
    RECT r = band;
    engine->SelectInRect(0, &r, true, 4);
  }
  // The bytes of both staves of the first system.
  std::vector<uint8_t> SystemBytes() {
    std::vector<uint8_t> all;
    for (int staff = 0; staff < 2; ++staff) {
      Staff(staff);
      // Selection marks are no content: the stream's and the records' are left out.
      std::vector<uint8_t> one = StaffBytes();
      one[0] &= 0x7F;
      const uint8_t* s = CursorStream(header, 0);
      ForEachRecord(CursorStream(header, 0), 0, [&](int, uint8_t* rec) {
        const size_t at = static_cast<size_t>(rec - s) + record::kFlags;
        if (at < one.size()) one[at] &= static_cast<uint8_t>(~record::kSelected);
        return true;
      });
      all.insert(all.end(), one.begin(), one.end());
    }
    return all;
  }
  static testing::AssertionResult SameBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a == b) return testing::AssertionSuccess();
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    return testing::AssertionFailure() << "bytes differ from " << at << " (sizes " << a.size() << ", " << b.size()
                                       << "): " << (at < a.size() ? a[at] : -1) << " against " << (at < b.size() ? b[at] : -1);
  }
  int CountIn(int staff, const char* tag) {
    Staff(staff);
    int n = 0;
    ForEachRecord(CursorStream(header, 0), 0, [&](int, uint8_t* rec) {
      n += TagIs(rec, tag) ? 1 : 0;
      return true;
    });
    return n;
  }

 private:
  ScoreDocumentSettings savedSettings_{};
};

TEST_F(PalettePiano, PianoScoreWrittenWithThePaletteMatchesItsReference) {
  const RECT treble = Staff(0);
  const int line = (treble.bottom - treble.top) / 4;  // line spacing
  auto stepY = [&](int step) { return treble.top + (136 - step) * line / 2; };
  const int x0 = treble.left;
  auto at = [](int x, int y) { return RECT{x, y, x, y}; };

  ASSERT_TRUE(Edit(16483, at(x0 + 130, stepY(134)))) << "G major";
  ASSERT_TRUE(Edit(16478, at(x0 + 200, stepY(132)))) << "3/4";
  ASSERT_EQ(CountIn(1, "kysg"), 1) << "the key reaches the bass staff";
  Staff(0);
  for (int x : {x0 + 300, x0 + 400, x0 + 500}) ASSERT_TRUE(Edit(16403, at(x, stepY(132)))) << "a quarter";
  ASSERT_TRUE(Edit(16456, at(x0 + 580, stepY(132)))) << "a barline";
  // A beamed pair of eighths: from the right, then from the left, both in the upper half (stems
  // down), so that the second joins the first's beam.
  palette.Select(16410);
  ASSERT_TRUE(Edit(16404, at(x0 + 650, stepY(133))));
  palette.flags.fill(0);
  palette.Select(16412);
  ASSERT_TRUE(Edit(16404, at(x0 + 730, stepY(132))));
  palette.flags.fill(0);
  ASSERT_TRUE(Edit(16403, at(x0 + 820, stepY(131))));
  EXPECT_EQ(CountIn(0, "stem"), 6);
  EXPECT_EQ(CountIn(0, "beam"), 1) << "one beam over the pair";
  EXPECT_EQ(CountIn(0, "bea~"), 1);
  Staff(0);
  // The second and third quarters stand on one step: a tie between them.
  ASSERT_TRUE(Edit(16414, at(x0 + 400 - 3, stepY(132))));
  EXPECT_EQ(CountIn(0, "tieb"), 1);
  Staff(0);
  // The last three edits: a slur over the quarters, mf under them, a hairpin under the eighths.
  engine->ClearSelection(0, nullptr);
  const std::vector<uint8_t> beforeThree = SystemBytes();
  Staff(0);
  SelectBand(RECT{x0 + 280, treble.top - 20, x0 + 520, treble.bottom + 20});
  ASSERT_TRUE(Edit(16436, RECT{x0 + 290, treble.top - 10, x0 + 510, treble.top}));
  const int mf = KindTableDynamics.GetEntries(KindTableDynamics.FindByTag("dyns", 7))->toolId;
  ASSERT_TRUE(Edit(mf, at(x0 + 300, treble.bottom + 3 * line)));
  Staff(0);
  SelectBand(RECT{x0 + 630, treble.top - 20, x0 + 840, treble.bottom + 20});
  // Dragged upward: the hairpin goes below the staff.
  ASSERT_TRUE(Edit(16504, RECT{x0 + 640, treble.bottom + 4 * line, x0 + 830, treble.bottom + 2 * line}));
  EXPECT_EQ(CountIn(0, "slur"), 1);
  EXPECT_EQ(CountIn(0, "dyns"), 1);
  EXPECT_EQ(CountIn(0, "dyna"), 1);
  engine->ClearSelection(0, nullptr);
  const std::vector<uint8_t> afterThree = SystemBytes();

  const QImage page = PaintPageImage(store, header, 0, 0, 100);
  ASSERT_FALSE(page.isNull());
  if (qEnvironmentVariableIntValue("ORVANTA_UPDATE_REFERENCE") == 1) {
    ASSERT_TRUE(page.save(kPianoReference));
  }
  const QImage reference(kPianoReference);
  ASSERT_FALSE(reference.isNull()) << "missing " << kPianoReference.toStdString();
  EXPECT_EQ(CompareWithReference(page, reference, QStringLiteral("palette_piano_actual.png"), 1000), QString());

  for (int i = 0; i < 3; ++i) ASSERT_NE(UndoStep(store, nullptr), 0);
  engine->ClearSelection(0, nullptr);
  EXPECT_TRUE(SameBytes(SystemBytes(), beforeThree));
  for (int i = 0; i < 3; ++i) ASSERT_NE(UndoRedoStep(store, nullptr), 0);
  engine->ClearSelection(0, nullptr);
  EXPECT_TRUE(SameBytes(SystemBytes(), afterThree));
}

}  // namespace
