// Recognition sessions share nothing: two pages recognised on two threads at once, their words read
// or not, come out as each does alone.
#include "recognition/symbols/recognition_context.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "image/text_recognizer_service.h"
#include "recognition/symbols/symbol_driver.h"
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

// The placement of every session: it writes down each session's words with their rectangles, so
// that the words of sessions on two threads come out apart.
class WordsPlacement final : public RecognizedTextPlacement {
 public:
  static WordsPlacement& Instance() {
    static WordsPlacement placement;
    return placement;
  }
  void PlaceRecognizedText(ScoreHeader*, int, const RecognitionPage&, RecognitionContext& session) override {
    std::ostringstream read;
    for (const RecognizedWord& w : session.Text().Words())
      read << w.text << ' ' << w.rect.left << ',' << w.rect.top << ',' << w.rect.right << ',' << w.rect.bottom << '\n';
    const std::lock_guard<std::mutex> lock(mutex_);
    read_[&session] = read.str();
  }
  std::string Take(const RecognitionContext& session) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = read_.find(&session);
    if (found == read_.end()) return {};
    std::string words = found->second;
    read_.erase(found);
    return words;
  }

 private:
  std::mutex mutex_;
  std::map<const RecognitionContext*, std::string> read_;
};

// The page recognised in a session of its own: with `text`, the words read and where; per staff,
// each record's tag and common header (kind, length, extent; a continuation's own fields) and a
// stem's whole body; record identifiers (a counter of the program) are left out. Empty when the
// page was not recognised.
std::string RecognizedPage(const std::string& name, bool text) {
  TestPageJob page;
  rcScore score;
  if (!page.Load(name) || !score.ok) return {};
  RecognitionOptions options;
  options.flags = recognition_flag::kEndings | recognition_flag::kTriplets;
  if (text) options.flags |= recognition_flag::kText;
  page.job.text = text ? 1 : 0;
  page.job.language = 1;
  RecognitionContext context(options);
  context.Text().SetDictionaryFolder(ORVANTA_DICTIONARY_DIR);
  if (RecognizePage(context, score.store, score.header, &page.job) != 1) return {};
  std::ostringstream out;
  out << WordsPlacement::Instance().Take(context) << "head width " << page.job.headWidthOut << "\n";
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
  ScopedService<TextRecognizerService> reader(SetTextRecognizer, &TheOcrTextRecognizer());
  ScopedService<RecognizedTextPlacement> placement(SetRecognizedTextPlacement, &WordsPlacement::Instance());
  const struct {
    std::string first, second;
    bool text;
  } cases[] = {
      {"beam_groups_20", "driver_cases_20", false},
      // A song page with its title and verse, and a page of music whose zones hold no words.
      {ORVANTA_SONG_DIR "/song_06.tif", "beam_groups_20", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? "with text" : "music only");
    const std::string aloneFirst = RecognizedPage(c.first, c.text), aloneSecond = RecognizedPage(c.second, c.text);
    ASSERT_FALSE(aloneFirst.empty());
    ASSERT_FALSE(aloneSecond.empty());
    ASSERT_NE(aloneFirst, aloneSecond);
    if (c.text) {
      EXPECT_NE(aloneFirst.find("head width"), 0u) << "the song's words were read";
    }
    for (int round = 0; round < 2; ++round) {
      std::string together[2];
      std::thread a([&] { together[0] = RecognizedPage(c.first, c.text); });
      std::thread b([&] { together[1] = RecognizedPage(c.second, c.text); });
      a.join();
      b.join();
      EXPECT_EQ(together[0], aloneFirst) << "round " << round;
      EXPECT_EQ(together[1], aloneSecond) << "round " << round;
    }
  }
}

}  // namespace
