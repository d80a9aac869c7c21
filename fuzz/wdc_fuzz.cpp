// A text recognizer's dictionary (.wdc) loaded, then looked up as the recognizer looks up words.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "ocr/word_dictionary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzStartUp();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (ocr::LoadDictionaryBytes(bytes, 1) == 0) {
    std::vector<std::string> suggestions;
    for (const char* word : {"the", "evening", "song", "val-ley", "Zeit", "a", ""}) {
      ocr::IsInDict(word, true);
      ocr::InDictAccentTolerant(word);
      suggestions.clear();
      ocr::SuggestApprox(word, suggestions);
    }
  }
  ocr::UnloadDictionary();
  return 0;
}
