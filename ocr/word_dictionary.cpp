/*
 * Decodes a dictionary's bytes into an array of nodes joined by child and sibling indexes, and
 * answers word lookups by walking it one character at a time from the root. LoadDictionary reads
 * the file and hands the bytes to LoadDictionaryBytes, which builds the nodes aside and installs
 * them once the whole list has passed its checks. Both work on the current reading's state, so a
 * dictionary must be loaded there before a lookup can succeed. Without one the root is 0, and the
 * lookups fail before they touch the node array.
 */
#include "ocr/word_dictionary.h"

#include <cstdio>
#include <memory>

#include "ocr/accent_form.h"
#include "ocr/library_report.h"
#include "ocr/reading_context.h"

namespace ocr {
namespace {

DictionaryState& State() { return Reading().dictionary; }

void Clear(DictionaryState& s) {
  s.nodes.clear();
  s.root = 0;
  s.loaded = kLanguageNone;
}

const DictNode kNullNode{};

int32_t FindChild(const DictionaryState& s, int32_t node, uint8_t c) {
  // Index 0 ends a sibling list and doubles as the "not found" result, since slot 0 never holds a
  // record.
  for (int32_t d = s.nodes[node].child; d != 0; d = s.nodes[d].sibling)
    if (s.nodes[d].character == c) return d;
  return 0;
}

// Follows the form's own characters in the loop and branches off at each accent mark stored below
// a plain vowel or c. A branch steps over the mark in the dictionary without using up a character
// of the form, so "ete" matches a stored e, mark, t, e, mark. When no branch succeeds, the loop
// goes on with the unaccented path.
bool AccentTolerant(const DictionaryState& s, int32_t node, std::string_view form, size_t pos, bool prefix) {
  for (; pos < form.size(); ++pos) {
    const char c = form[pos];
    node = FindChild(s, node, static_cast<uint8_t>(c));
    if (node == 0) return false;
    if (c == 'a' || c == 'c' || c == 'e' || c == 'i' || c == 'o' || c == 'u') {
      for (int32_t d = s.nodes[node].child; d != 0; d = s.nodes[d].sibling)
        if (IsAccentMark(static_cast<char>(s.nodes[d].character)) && AccentTolerant(s, d, form, pos + 1, prefix))
          return true;
    }
  }
  return prefix || s.nodes[node].terminal;
}

}  // namespace

const char* DictionaryFileName(int32_t language) {
  switch (language) {
    case kEnglish: return "english.wdc";
    case kFrench: return "french.wdc";
    case kDutch: return "dutch.wdc";
    default: return nullptr;
  }
}

int LoadDictionaryBytes(std::string_view bytes, int32_t language) {
  DictionaryState& s = State();
  s.language = language;
  // Dropping the old nodes first keeps a failed load from leaving another language's words to
  // answer the lookups.
  Clear(s);
  if (!DictionaryFileName(language)) {
    s.language = kLanguageNone;
    return kDictionaryBadLanguage;
  }
  std::vector<DictNode> nodes(1);
  size_t pos = 0;
  // The terminator is looked for only where a record would start, so a 0xFF inside an index does
  // not end the list.
  while (pos < bytes.size() && static_cast<uint8_t>(bytes[pos]) != 0xFF) {
    if (pos + kWdcRecordSize > bytes.size()) {
      ReportLibraryError("LoadDictionary", "Truncated record %zu in the %s dictionary", nodes.size(),
                         DictionaryFileName(language));
      return kDictionaryDamaged;
    }
    const int32_t number = static_cast<int32_t>(nodes.size());
    if (number > kWdcMaxRecords) {
      ReportLibraryError("LoadDictionary", "The %s dictionary holds more than %d records",
                         DictionaryFileName(language), kWdcMaxRecords);
      return kDictionaryDamaged;
    }
    const auto* r = reinterpret_cast<const uint8_t*>(bytes.data() + pos);
    DictNode node;
    node.character = r[0];
    node.terminal = r[1] & 1;
    // Flags 0x05, for example, mark a terminal and give (0x05 >> 1) & 7 = 2, which adds 2 << 16 =
    // 131072 to the child index and nothing to the sibling index.
    node.child = r[2] | (r[3] << 8) | (((r[1] >> 1) & 7) << 16);
    node.sibling = r[4] | (r[5] << 8) | (((r[1] >> 4) & 7) << 16);
    // Links must be strictly smaller than the record's own number. This keeps every index inside
    // the array and makes each walk along children or siblings end.
    if (node.child >= number || node.sibling >= number) {
      ReportLibraryError("LoadDictionary", "Record %d of the %s dictionary links forward", number,
                         DictionaryFileName(language));
      return kDictionaryDamaged;
    }
    nodes.push_back(node);
    pos += kWdcRecordSize;
  }
  if (nodes.size() < 2) {
    ReportLibraryError("LoadDictionary", "The %s dictionary is empty", DictionaryFileName(language));
    return kDictionaryDamaged;
  }
  s.root = static_cast<int32_t>(nodes.size()) - 1;
  s.nodes = std::move(nodes);
  s.loaded = language;
  return 0;
}

int LoadDictionary(const std::string& folder, int32_t language) {
  DictionaryState& s = State();
  const char* name = DictionaryFileName(language);
  if (!name) {
    s.language = kLanguageNone;
    Clear(s);
    return kDictionaryBadLanguage;
  }
  s.language = language;
  // The folder is not compared: asking for the loaded language again keeps its nodes, whatever
  // folder is named.
  if (s.loaded == language) return 0;
  const std::string path = folder + "/" + name;
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) {
    Clear(s);
    ReportLibraryMessage("LoadDictionary", 1, "Cannot open %s", path.c_str());
    return kDictionaryMissing;
  }
  // Read no more than the largest dictionary the indexes can address, plus its terminator.
  constexpr size_t kLimit = static_cast<size_t>(kWdcMaxRecords + 1) * kWdcRecordSize + 1;
  std::string bytes;
  char buffer[65536];
  size_t got;
  // May run past the limit by up to one buffer; the record count check in LoadDictionaryBytes then
  // refuses an oversized list.
  while (bytes.size() <= kLimit && (got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
    bytes.append(buffer, got);
  if (std::ferror(file.get())) {
    Clear(s);
    ReportLibraryError("LoadDictionary", "Cannot read %s", path.c_str());
    return kDictionaryMissing;
  }
  return LoadDictionaryBytes(bytes, language);
}

int32_t DictionaryLanguage() { return State().language; }
int32_t LoadedDictionaryLanguage() { return State().loaded; }
int32_t DictionaryRoot() { return State().root; }

// An index out of range gives the null node, which is not terminal and has no links, so walks stop
// there. The reference lasts only until the dictionary is replaced or dropped.
const DictNode& DictionaryNode(int32_t index) {
  const DictionaryState& s = State();
  return index > 0 && index < static_cast<int32_t>(s.nodes.size()) ? s.nodes[index] : kNullNode;
}

void UnloadDictionary() {
  DictionaryState& s = State();
  Clear(s);
  s.language = kLanguageNone;
}

int32_t NodeOf(std::string_view form) {
  const DictionaryState& s = State();
  if (s.root == 0) return -1;
  int32_t node = s.root;
  for (char c : form) {
    node = FindChild(s, node, static_cast<uint8_t>(c));
    if (node == 0) return -1;
  }
  return node;
}

bool InDictExact(std::string_view form, bool allowPrefix) {
  const int32_t node = NodeOf(form);
  return node >= 0 && (allowPrefix || State().nodes[node].terminal);
}

bool InDictAccentTolerant(std::string_view form) {
  const DictionaryState& s = State();
  return s.root != 0 && AccentTolerant(s, s.root, form, 0, false);
}

bool PrefixAccentTolerant(std::string_view form) {
  const DictionaryState& s = State();
  return s.root != 0 && AccentTolerant(s, s.root, form, 0, true);
}

}  // namespace ocr
