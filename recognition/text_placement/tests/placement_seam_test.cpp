// The page driver and the placement: the words of a page are placed once, while the recognizer
// still holds them, and the session's recognizer has let them go when the page is done.
#include <gtest/gtest.h>

#include <string>

#include "image/packed_dib.h"
#include "image/text_recognizer_service.h"
#include "ocr/text_recognizer.h"
#include "platform/testing/scoped_service.h"
#include "recognition/page/recognition_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/page_driver.h"
#include "recognition/symbols/symbol_driver.h"
#include "recognition/symbols/tests/page_score.h"

namespace {

// Notes what the page driver passes in and places nothing. Staves and words are counted inside the
// call, because the recognizer is no longer initialised once the page is done.
class RecordingPlacement final : public RecognizedTextPlacement {
 public:
  void PlaceRecognizedText(ScoreHeader* header, int row, const RecognitionPage& page,
                           RecognitionContext& session) override {
    ++calls;
    rowSeen = row;
    headerSeen = header;
    staves = page.staffList ? page.staffList->count : 0;
    // An uninitialised recognizer gives -1, which keeps it apart from one holding no words (0) and
    // from a call that never came (-2).
    words = session.Text().IsInitialised() ? static_cast<int>(session.Text().Words().size()) : -1;
  }
  int calls = 0, rowSeen = -1, staves = 0, words = -2;
  ScoreHeader* headerSeen = nullptr;
};

}  // namespace

// Runs the page driver on a page image, first with the text option and then without; each pass
// builds its own job, score and placement, so the call count starts at 0.
TEST(PlacementSeam, RecognizePageCallsThePlacementOnceWithTheWordsStillThere) {
  for (const int text : {1, 0}) {
    SCOPED_TRACE(text ? "text read" : "no text");
    TiffPage image;
    std::string error;
    ASSERT_TRUE(LoadTiffPage(std::string(ORVANTA_SONG_DIR) + "/song.tif", 0, image, error)) << error;
    TestPageJob job;
    job.packed = PackPageImage(image.width, image.height, image.dpi, image.bits.data());
    job.job.image = BilevelPageImageOf(job.packed.data());
    job.job.pageNumber = 1;
    job.job.text = text;
    job.job.language = 1;
    TestOnePartScore score;
    ASSERT_TRUE(score.ok);
    score.context.Text().SetDictionaryFolder(ORVANTA_DICTIONARY_DIR);
    RecordingPlacement placement;
    // Declared after `placement`, so this guard is destroyed first, while the object it was given
    // still exists.
    ScopedService<RecognizedTextPlacement> installed(SetRecognizedTextPlacement, &placement);
    ScopedService<TextRecognizerService> reader(SetTextRecognizer, &TheOcrTextRecognizer());
    ASSERT_EQ(RecognizePage(score.context, score.store, score.header, &job.job), 1);
    // Holds for both passes: the driver calls the placement even when no text was asked for, so a
    // placement has to cope with a recognizer that is not initialised.
    EXPECT_EQ(placement.calls, 1);
    EXPECT_EQ(placement.rowSeen, 0);
    EXPECT_EQ(placement.headerSeen, score.header);
    EXPECT_EQ(placement.staves, 2);
    if (text)
      EXPECT_GE(placement.words, 25) << "the title, the composer and the verse are there";
    else
      EXPECT_EQ(placement.words, -1) << "no recognizer without the text option";
    EXPECT_FALSE(score.context.Text().IsInitialised()) << "the reading ends with the page";
  }
}
