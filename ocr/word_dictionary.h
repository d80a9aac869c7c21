// The word dictionaries of the text recogniser and their lookups.
//
// A .wdc file is a list of 6-byte node records numbered from 1, ended by a byte 0xFF in place of a
// record (or by the end of the file); the last record is the root, whose child list holds the first
// letters. Record: character, flags (bit 0 terminal, bits 1-3 and 4-6 the bits 16-18 of the child
// and sibling indexes), child index and sibling index (bits 0-15, little-endian); 0 means none.
// Every index points to an earlier record, so records may be shared (a word graph) but never form a
// cycle. Words are Windows-1252 bytes with accented letters decomposed (accent_form.h).
//
// Each reading (reading_context.h) keeps one dictionary loaded at a time, with its current language.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ocr {

enum Language : int32_t { kLanguageNone = 0, kEnglish = 1, kFrench = 2, kDutch = 3 };

constexpr int32_t kWdcRecordSize = 6;
constexpr int32_t kWdcMaxRecords = 0x7FFFF;  // indexes are 19 bits wide
constexpr int kDictionaryMissing = -1;       // file cannot be opened or read
constexpr int kDictionaryBadLanguage = -4;
constexpr int kDictionaryDamaged = -6;       // truncated, empty, oversized or badly linked

struct DictNode {
  uint8_t character = 0;
  bool terminal = false;
  int32_t child = 0;
  int32_t sibling = 0;
};

// A reading's dictionary.
struct DictionaryState {
  std::vector<DictNode> nodes;  // slot 0 is the null index
  int32_t root = 0;
  int32_t language = kLanguageNone;
  int32_t loaded = kLanguageNone;
};

// The file name of a language's dictionary ("english.wdc", ...), or nullptr.
const char* DictionaryFileName(int32_t language);
// Sets the language and loads its dictionary from `folder` unless it is loaded already. A language
// outside 1..3 sets none. A file that cannot be read or is damaged leaves no dictionary loaded (the
// language stays set) and returns its error code.
int LoadDictionary(const std::string& folder, int32_t language);
// Loads a dictionary from a file's bytes, as LoadDictionary does after reading the file.
int LoadDictionaryBytes(std::string_view bytes, int32_t language);
int32_t DictionaryLanguage();
int32_t LoadedDictionaryLanguage();
// The root's index (the number of records), 0 when no dictionary is loaded.
int32_t DictionaryRoot();
const DictNode& DictionaryNode(int32_t index);
// Drops the loaded dictionary and sets no language.
void UnloadDictionary();

// The node of the word's last character, following the exact characters; -1 when there is none.
// The empty word gives the root.
int32_t NodeOf(std::string_view form);
bool InDictExact(std::string_view form, bool allowPrefix);
// Lookups in which a plain vowel or c also matches its accented forms.
bool InDictAccentTolerant(std::string_view form);
bool PrefixAccentTolerant(std::string_view form);

// Whether a recognised word is a dictionary word, allowing elisions (French), possessives
// (English), surrounding punctuation, compounds and capitals. With allowHyphen, a word ending in
// "-" (continued on the next line) only needs to begin a dictionary word.
bool IsInDict(std::string_view word, bool allowHyphen);
// Dictionary words that differ from the word by a few substituted letters, appended to `results`
// in the order the search meets them. Returns the number added.
int32_t SuggestApprox(std::string_view word, std::vector<std::string>& results);

}  // namespace ocr
