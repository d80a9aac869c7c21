// One recognition session: what the recognition of a page job holds and what it lends its passes.
// It owns the page localizer (with its occupancy map), the text recogniser, the program's localizer
// stages and classifiers and the wavy-line test; the road that runs it (the program, `recognize`,
// the batch, a test) lends it the progress, the message boxes and the line output into the score,
// and builds its options from the settings. Nothing of a session is shared: two sessions may
// recognise two pages on two threads at once.
#pragma once

#include <cstddef>

#include "ocr/text_recognizer.h"
#include "recognition/page/recognition_messages.h"
#include "recognition/symbols/line_localizer.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/recognition_options.h"
#include "recognition/symbols/recognition_stages.h"
#include "recognition/symbols/region_driver.h"
#include "recognition/symbols/rest_classifier.h"
#include "recognition/symbols/wavy_line.h"

struct RecognitionPage;
struct ScoreStore;
class SymbolDriverObserver;

// Test hook of the symbol driver: the allocator of its sign table (which 0) and work buffers
// (which 1); null is operator new.
using SymbolDriverAllocator = void* (*)(std::size_t bytes, int which);

class RecognitionContext {
 public:
  explicit RecognitionContext(const RecognitionOptions& options = {});
  ~RecognitionContext();
  RecognitionContext(const RecognitionContext&) = delete;
  RecognitionContext& operator=(const RecognitionContext&) = delete;

  // What the passes read of the settings; set before a run.
  RecognitionOptions options;
  // The store the page job writes into (the page driver sets it for its run).
  ScoreStore* store = nullptr;

  CPageLocalizer& Localizer() { return localizer_; }
  // The page's words, read when the job asks for text.
  CTextRecognizer& Text() { return text_; }
  LocalizerStages& Stages() { return *stages_; }
  RegionClassifierFactory& Classifiers() { return *classifiers_; }
  RecognitionProgress& Progress() { return *progress_; }
  RecognitionMessages& Messages() { return *messages_; }
  LineOutputEngine& LineOutput() { return *lines_; }

  // What a road, tool or test puts in place of the defaults, not owned (null restores the
  // default): the program's stages and classifiers, a progress with nothing to cancel, messages
  // on standard error, a line output that writes nothing.
  void SetStages(LocalizerStages* stages) { stages_ = stages ? stages : &programStages_; }
  void SetClassifiers(RegionClassifierFactory* factory) { classifiers_ = factory ? factory : &programClassifiers_; }
  void SetProgress(RecognitionProgress* progress) { progress_ = progress ? progress : &noProgress_; }
  void SetMessages(RecognitionMessages* messages) { messages_ = messages ? messages : &StandardErrorMessages(); }
  void SetLineOutput(LineOutputEngine* lines) { lines_ = lines ? lines : &noLines_; }

  // The page's passes get the session's messages and wavy-line test.
  void LendTo(RecognitionPage& page);
  // The text recogniser's word rectangles into the localizer's text areas.
  int MarkTextAreas();

  // Tool and test hooks of the drivers: the symbol driver's watcher and allocator, the region
  // driver's profile buffer allocator (null: operator new).
  SymbolDriverObserver* observer = nullptr;
  SymbolDriverAllocator driverAllocator = nullptr;
  RegionBufferAllocator regionAllocator = nullptr;

 private:
  class TextAreas final : public TextAreaMarker {
   public:
    explicit TextAreas(CPageLocalizer& localizer) : localizer_(localizer) {}
    void MarkTextArea(int kind, const ShortRect& rect) override;

   private:
    CPageLocalizer& localizer_;
  };

  CPageLocalizer localizer_;
  CTextRecognizer text_;
  TextAreas textAreas_{localizer_};
  RecognitionStages programStages_;
  RestClassifierFactory programClassifiers_;
  WavyLineBarlineTest wavyTest_;
  RecognitionProgress noProgress_;
  LineOutputEngine noLines_;
  LocalizerStages* stages_ = &programStages_;
  RegionClassifierFactory* classifiers_ = &programClassifiers_;
  RecognitionProgress* progress_ = &noProgress_;
  RecognitionMessages* messages_ = &StandardErrorMessages();
  LineOutputEngine* lines_ = &noLines_;
};
