/*
 * Ties one session together: the stages get a reference back to it, a page borrows its messages
 * and wavy-line test and must not use them after the session ends, and word rectangles become the
 * localizer's text areas.
 */
#include "recognition/symbols/recognition_context.h"

#include "recognition/page/recognition_page.h"

RecognitionContext::RecognitionContext(const RecognitionOptions& givenOptions)
    : options(givenOptions), localizer_(*this), programStages_(*this) {}

RecognitionContext::~RecognitionContext() = default;

void RecognitionContext::LendTo(RecognitionPage& page) {
  page.messages = messages_;
  page.wavyTest = &wavyTest_;
}

int RecognitionContext::MarkTextAreas() { return MarkRecognizedTextAreas(text_, textAreas_); }

void RecognitionContext::TextAreas::MarkTextArea(int kind, const ShortRect& rect) {
  localizer_.textAreaList.AppendItem(kind, ToRect(rect));
}
