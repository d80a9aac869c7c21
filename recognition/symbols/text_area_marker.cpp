/*
 * Forwards each marked rectangle, with its kind, to the page localizer through one file-local
 * object that all callers share.
 */
#include "recognition/symbols/text_area_marker.h"

#include "recognition/symbols/page_localizer.h"

namespace {

class LocalizerTextAreas final : public TextAreaMarker {
 public:
  void MarkTextArea(int kind, const ShortRect& rect) override { LocAddTextArea(kind, rect); }
};
LocalizerTextAreas g_localizerTextAreas;

}  // namespace

TextAreaMarker& LocalizerTextAreaMarker() { return g_localizerTextAreas; }
