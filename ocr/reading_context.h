// The mutable state of one reading of text: the zone driver's output and progress callbacks, the
// word search and its fusion and split caches, the classifier's mode and networks, the dictionary,
// the page being cut into zones and the test and trace hooks. Each text recogniser owns one and
// makes it its thread's current reading while it works, so two recognisers read side by side on
// two threads; the library's functions reach the current reading through Reading(). A thread that
// has installed none reads with one of its own.
#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "ocr/char_network.h"
#include "ocr/fusion_split.h"
#include "ocr/word_dictionary.h"
#include "ocr/word_search.h"
#include "ocr/zone_ocr.h"

class CTextRecognizer;

namespace ocr {

struct ReadingContext {
  ReadingContext() = default;
  ~ReadingContext();
  ReadingContext(const ReadingContext&) = delete;
  ReadingContext& operator=(const ReadingContext&) = delete;

  // The zone driver's output (zone_ocr.h); a null callback stands for its default.
  int32_t outputMode = 0;
  OutputCallback output = nullptr;
  CharBoxCallback charBox = nullptr;
  ProgressCallback progress = nullptr;
  QPointer<QObject> outputTarget;
  const ImageRecord* currentZone = nullptr;
  bool speckledPage = false;  // the page being cut into zones was speckled (zone_specks.h)

  // The word search, its caches and the classifier.
  WordSearchState search;
  WordCaches caches;
  int italicMode = 0;
  const CharNetwork* networks[kCharNetworkModes][kCharAspectClasses] = {};  // null: built in
  std::vector<int32_t> neuronValues;                                        // a network pass's activations
  DictionaryState dictionary;

  // The page cut into zones, and the zone images saved while tracing.
  int32_t pageWidth = 0;
  int32_t pageHeight = 0;
  bool trace = false;
  std::string zoneDumpFolder;
  int32_t zoneDumps = 0;
  int32_t zoneDumpFailures = 0;

  // The allocation failures a test asked for (ocr_memory.h).
  unsigned failingAllocations = 0;
  unsigned allocationsBeforeFailing = 0;

  // The recogniser whose run the output reaches, where it loads its dictionaries (empty: beside
  // the program) and the dictionary files found missing (reported once).
  CTextRecognizer* running = nullptr;
  std::string dictionaryFolder;
  std::set<std::string> missingDictionaries;
};

// The calling thread's current reading.
ReadingContext& Reading();

// Makes a reading the thread's current one for the scope's life.
class ReadingScope {
 public:
  explicit ReadingScope(ReadingContext& reading);
  ~ReadingScope();
  ReadingScope(const ReadingScope&) = delete;
  ReadingScope& operator=(const ReadingScope&) = delete;

 private:
  ReadingContext* previous_;
};

}  // namespace ocr
