// Recognition sessions share nothing: two pages recognised on two threads at once come out as each
// does alone.
#include "recognition/symbols/recognition_context.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <thread>

#include "recognition/symbols/tests/page_score.h"

namespace {

// A score of one part that is never the current store: a session writes into the store it is given.
struct rcScore {
  rcScore() {
    header = ScoreStoreInit(store);
    Put16(header->pageFormat, page_format::kSetMarker, 1);
    Put16(header->pageFormat, page_format::kDpi, 300);
    ok = ScoreInsertPart(store, header, kNextIndex, "Part", "P") != 0;
  }
  ~rcScore() { ScoreStoreDestroy(store); }
  ScoreStore* store = ScoreStoreCreate();
  ScoreHeader* header = nullptr;
  bool ok = false;
};

// The page recognised in a session of its own: per staff, each record's tag and common header
// (kind, length, extent; a continuation's own fields) and a stem's whole body; record identifiers
// (a counter of the program) are left out. Empty when the page was not recognised.
std::string RecognizedPage(const std::string& name) {
  TestPageJob page;
  rcScore score;
  if (!page.Load(name) || !score.ok) return {};
  RecognitionOptions options;
  options.flags = recognition_flag::kEndings | recognition_flag::kTriplets;
  RecognitionContext context(options);
  if (RecognizePage(context, score.store, score.header, &page.job) != 1) return {};
  std::ostringstream out;
  out << "head width " << page.job.headWidthOut << "\n";
  for (int s = 0; SeekPageStaff(score.header, 0, s) == 1; ++s) {
    out << "staff " << s << "\n";
    uint8_t* stream = CursorStream(score.header, 0);
    int at = 0;
    for (uint8_t* rec = stream ? StreamRecordAt(stream, 0) : nullptr; rec; rec = StreamStepRecord(stream, &at)) {
      const int kind = RecordGetKind(rec);
      const int shown = kind == kKindStem ? rec[record::kLength] : 16;
      // The identifier of a beam's or tuplet's continuation.
      const bool attached = std::memcmp(rec, "bea~", 4) == 0 || std::memcmp(rec, "tup~", 4) == 0;
      out << kind << ':';
      for (int i = 0; i < shown; ++i) {
        const bool id = attached && (i == int(attachment_cont::kId) || i == int(attachment_cont::kId) + 1);
        out << ' ' << (id ? 0 : int(rec[i]));
      }
      out << '\n';
    }
  }
  return out.str();
}

TEST(RecognitionContext, TwoPagesOnTwoThreadsComeOutAsEachAlone) {
  const std::string first = "beam_groups_20", second = "driver_cases_20";
  const std::string aloneFirst = RecognizedPage(first), aloneSecond = RecognizedPage(second);
  ASSERT_FALSE(aloneFirst.empty());
  ASSERT_FALSE(aloneSecond.empty());
  ASSERT_NE(aloneFirst, aloneSecond);
  for (int round = 0; round < 2; ++round) {
    std::string together[2];
    std::thread a([&] { together[0] = RecognizedPage(first); });
    std::thread b([&] { together[1] = RecognizedPage(second); });
    a.join();
    b.join();
    EXPECT_EQ(together[0], aloneFirst) << "round " << round;
    EXPECT_EQ(together[1], aloneSecond) << "round " << round;
  }
}

}  // namespace
