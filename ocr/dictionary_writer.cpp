/*
 * Turns a word list into the bytes of a compact word graph. BuildDictionary sorts the words and
 * grows a trie from them, then GraphWriter walks it depth first and emits fixed-size records that
 * refer to each other by number. A record is written only after its child and next sibling, so
 * equal endings meet the same numbers and are stored once. The root's record comes last, followed
 * by one 0xFF byte.
 */
#include "ocr/dictionary_writer.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "ocr/word_dictionary.h"

namespace ocr {
namespace {

struct TrieNode {
  uint8_t character;
  bool terminal;
  std::vector<int32_t> children;  // in ascending character order
};

// Writes the trie bottom up, giving equal (character, terminal, child, sibling) records one number.
class GraphWriter {
 public:
  explicit GraphWriter(const std::vector<TrieNode>& trie) : trie_(trie) {}

  // The number of the first record of the list, 0 for an empty list, -1 when out of numbers.
  int32_t WriteList(const std::vector<int32_t>& list) {
    int32_t sibling = 0;
    // Backwards, because a record holds its next sibling's number, which must exist first. For
    // "bar", "bat", "car" and "cat", the records t, r, a, c become 1 to 4, then b reuses a as
    // child 3 and becomes 5.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      const TrieNode& node = trie_[*it];
      const int32_t child = WriteList(node.children);
      if (child < 0) return -1;
      sibling = Record(node.character, node.terminal, child, sibling);
      if (sibling < 0) return -1;
    }
    return sibling;
  }

  int32_t Record(uint8_t character, bool terminal, int32_t child, int32_t sibling) {
    // The child has bits 9 to 27, the 19 bits a record can store, so the fields do not overlap.
    const uint64_t key = character | (uint64_t{terminal} << 8) | (uint64_t(child) << 9) | (uint64_t(sibling) << 28);
    if (auto it = numbers_.find(key); it != numbers_.end()) return it->second;
    const int32_t number = static_cast<int32_t>(bytes_.size() / kWdcRecordSize) + 1;
    if (number > kWdcMaxRecords) return -1;
    // Holds bits 16 to 18 of both numbers: child 70000 (0x11170) puts 1 here and 0x1170 in its two
    // bytes.
    const uint8_t flags = static_cast<uint8_t>(terminal | (((child >> 16) & 7) << 1) | (((sibling >> 16) & 7) << 4));
    const char record[kWdcRecordSize] = {static_cast<char>(character), static_cast<char>(flags),
                                         static_cast<char>(child & 0xFF), static_cast<char>((child >> 8) & 0xFF),
                                         static_cast<char>(sibling & 0xFF), static_cast<char>((sibling >> 8) & 0xFF)};
    bytes_.append(record, kWdcRecordSize);
    numbers_.emplace(key, number);
    return number;
  }

  std::string& bytes() { return bytes_; }

 private:
  const std::vector<TrieNode>& trie_;
  std::unordered_map<uint64_t, int32_t> numbers_;
  std::string bytes_;
};

}  // namespace

std::string BuildDictionary(std::vector<std::string> forms, std::string* error) {
  std::sort(forms.begin(), forms.end());
  forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
  std::vector<TrieNode> trie(1, TrieNode{0, false, {}});
  for (const std::string& form : forms) {
    // The explicit length keeps the NUL in the search set; character 0 is left to the root's
    // record.
    if (form.empty() || form.find_first_of(std::string("\xFF\0", 2)) != std::string::npos) {
      if (error) *error = "unusable word \"" + form + "\"";
      return {};
    }
    int32_t node = 0;
    for (char c : form) {
      const auto ch = static_cast<uint8_t>(c);
      // Words arrive sorted, so a matching child can only be the last one.
      std::vector<int32_t>& kids = trie[node].children;
      if (!kids.empty() && trie[kids.back()].character == ch) {
        node = kids.back();
      } else {
        trie.push_back(TrieNode{ch, false, {}});
        const int32_t added = static_cast<int32_t>(trie.size()) - 1;
        // Indexed afresh, since push_back may have moved the nodes and left kids dangling.
        trie[node].children.push_back(added);
        node = added;
      }
    }
    trie[node].terminal = true;
  }
  GraphWriter writer(trie);
  const int32_t first = writer.WriteList(trie[0].children);
  if (first < 0 || writer.Record(0, false, first, 0) < 0) {
    if (error) *error = "more than " + std::to_string(kWdcMaxRecords) + " records";
    return {};
  }
  writer.bytes().push_back('\xFF');
  return std::move(writer.bytes());
}

}  // namespace ocr
