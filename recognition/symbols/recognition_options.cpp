/*
 * Copies the recognition settings into a value of their own, so later changes to the settings do
 * not reach it; heavyBeams is true only for a stored 1, partsFromTop for anything but 0.
 */
#include "recognition/symbols/recognition_options.h"

#include <cstring>

#include "settings/settings_records.h"

RecognitionOptions RecognitionOptionsOf(const ScoreDocumentSettings& settings, const ScoreViewSettings& view) {
  RecognitionOptions options;
  options.flags = settings.recognitionFlags;
  std::memcpy(options.articulationValues, settings.articulationValues, sizeof options.articulationValues);
  options.arpeggioStyle = settings.arpeggioStyle;
  options.fretboardStrings = settings.fretboardStrings;
  options.heavyBeams = settings.heavyBeams == 1;
  options.partsFromTop = settings.partLinking != 0;
  options.lyricColor = view.lyricColor;
  return options;
}
