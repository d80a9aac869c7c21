// A written stem's pixels painted out of the page: stem, flag, heads snapped onto the staff lines
// beside them, accidentals; or only the accidentals the later search found.
#include <gtest/gtest.h>

#include "recognition/symbols/tests/stem_test_records.h"
#include "recognition/symbols/loc_stem.h"
#include "recognition/symbols/occupancy_map.h"
#include "recognition/symbols/tests/page_image.h"

namespace {

// Lines at rows 40, 56, 72, 88 and 104; an up stem at x 200 with a head in the space 56..72 (its
// accidental found by the head search) and one on the line 88 (its accidental found later).
CLocStem maStem(CLocalizerBase& params) {
  params.Setup(TestStaffRecord(16, 10, 0, 399, 40), 400, 160, 18, 18);
  CLocStem s;
  s.stem = RECT{200, 30, 202, 95};
  s.AddNote(133, RECT{182, 57, 200, 71});
  s.AddNote(130, RECT{182, 81, 200, 95});
  s.notes[0].accidental = 0x80;
  s.notes[0].accidentalRect = RECT{150, 50, 160, 78};
  s.notes[1].accidental = 0x20;
  s.notes[1].accidentalRect = RECT{160, 70, 170, 96};
  s.notes[1].searchPass = 1;
  s.stem = RECT{200, 30, 202, 95};
  s.flagCount = 1;
  s.flagRect = RECT{202, 30, 220, 60};
  return s;
}

// The stem above marked on an all-ink page.
struct maMarked {
  explicit maMarked(bool headsOnly) {
    job.image = image.Page();
    map.Init(&job, StaffList(), 3);
    marked = maStem(params).MarkArea(map, headsOnly, params);
  }
  CLocalizerBase params;
  TestPageImage image{400, 160, true};
  PageJobRecord job;
  COccupancyMap map;
  int marked = 0;
};

TEST(StemMarkArea, MarksStemFlagHeadsAndAccidentals) {
  maMarked m(false);
  TestPageImage& image = m.image;
  EXPECT_EQ(m.marked, 2);
  const struct {
    int x, y;
    bool marked;
    const char* what;
  } points[] = {
      {198, 26, true, "the stem grown by its width and S / 4"},  {197, 40, false, "left of the grown stem"},
      {203, 98, true, "the grown stem's bottom corner"},        {201, 99, false, "below the grown stem"},
      {215, 35, true, "the flag"},                                {190, 56, true, "a head's top snapped onto line 56"},
      {190, 55, false, "not into the space above"},               {190, 71, true, "down to line 72"},
      {190, 78, true, "a head on a line grown by a quarter"},     {190, 97, true, "below it too"},
      {190, 98, false, "and no further"},                          {155, 60, true, "an accidental of the head search"},
      {165, 90, true, "an accidental found later"},               {100, 60, false, "elsewhere"},
  };
  for (const auto& p : points) EXPECT_EQ(!image.Ink(p.x, p.y), p.marked) << p.what;
}

TEST(StemMarkArea, HeadsOnlyMarksTheLaterAccidentals) {
  maMarked m(true);
  TestPageImage& image = m.image;
  EXPECT_EQ(m.marked, 2);
  EXPECT_FALSE(image.Ink(165, 90)) << "searched later: marked";
  EXPECT_TRUE(image.Ink(155, 60)) << "the head search's own: left";
  EXPECT_TRUE(image.Ink(201, 60)) << "the stem: left";
  EXPECT_TRUE(image.Ink(190, 64)) << "the head: left";
}

}  // namespace
