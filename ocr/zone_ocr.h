// The zone recognition driver and its output: a zone image is labelled, cleaned, cut into lines and
// read word by word, and the result leaves as events (characters with their page boxes, line and
// zone ends, text attributes, images of what is not text) through the current reading's callbacks
// (reading_context.h).
#pragma once

#include <cstdint>

#include "image/image_record.h"
#include "ocr/text_line.h"

class QObject;

namespace ocr {

// Event codes of the output callback.
enum OcrOutputCode : int32_t {
  kOutChar = 0,        // value: the character (CP1252), 32 between words
  kOutFontKind = 1,    // 1 proportional, 0 fixed pitch
  kOutItalic = 2,      // 1 on, 0 off
  kOutBold = 3,        // never sent
  kOutUnderline = 4,   // 1 on, 0 off
  kOutFontSize = 5,    // points, even
  kOutConfidence = 6,  // 0 normal, 1 not in the dictionary, 2 doubtful
  kOutLineEnd = 7,     // a line inside a paragraph ended
  kOutBlockEnd = 8,    // 1 a paragraph's last line ended, 2 the zone ended
  kOutImage = 9,       // value: the ImageRecord* (valid during the call)
};

// Output modes: 1 every event; 2 characters only, as window messages; any other value characters,
// line ends and picture zones.
constexpr int32_t kOutputFull = 1;
constexpr int32_t kOutputChars = 2;
// The window message the character-only mode posts for each character.
constexpr uint32_t kWmChar = 0x0102;

using OutputCallback = int (*)(int32_t code, intptr_t value);
using CharBoxCallback = void (*)(uint8_t character, int32_t confidence, int32_t left, int32_t top, int32_t width,
                                 int32_t height);
// A percentage; a non-zero result asks to cancel.
using ProgressCallback = int (*)(int32_t percent);

int32_t SetOutputMode(int32_t mode);  // returns the previous mode
int32_t GetOutputMode();
// Each returns the previous callback; nullptr installs the default (the output callback posts
// characters to the target window, the progress callback accepts every value).
OutputCallback SetOutputCallback(OutputCallback callback);
CharBoxCallback SetCharBoxCallback(CharBoxCallback callback);
ProgressCallback SetProgressCallback(ProgressCallback callback);
// Where the default output callback posts its characters; nothing by default.
QObject* SetOutputTarget(QObject* target);

// Reports progress; true when the callback asks to cancel.
bool ReportProgress(int32_t percent);
// Sends one event through the output callback.
void SendOutput(int32_t code, intptr_t value);

// Measures the zone's skew and reads it straightened when it leans 0.1 degree or more.
void AreaOcrDeskewed(ImageRecord* zone, int32_t progressFrom, int32_t progressTo);
// Reads the zone as it is.
void AreaOcr(ImageRecord* zone, int32_t progressFrom, int32_t progressTo);

// Reads one recognised line: its font events, then its words with their attributes and boxes.
void ReadLine(TextLine& line, const UnderlineTable& underlines);

// A box of the zone being read mapped to page coordinates, as (left, top, right, bottom).
struct PageBox {
  int32_t left, top, right, bottom;
};
PageBox ZoneBoxToPage(const ImageRecord* zone, int32_t minX, int32_t minY, int32_t maxX, int32_t maxY);

}  // namespace ocr
