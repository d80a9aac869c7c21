// The automatic drum track pattern of a score document: drum style names for ranges of measures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CDrumPattern {
 public:
  struct Entry {
    std::string name;
    int32_t first = 0;
    int32_t last = 0;
    bool operator==(const Entry&) const = default;
  };
  static constexpr int32_t kOpenEnd = 2147483647;

  void Clear() { m_entries.clear(); }
  // The entry that was last before ends one measure before the new one.
  void AddEntry(const std::string& name, int32_t first, int32_t last);
  // Begins one measure after the last entry's first measure (0 in an empty list) and runs open.
  void AppendNamed(const std::string& name);
  int GetNamedCount() const;
  void ResetIteration() { m_next = 0; }
  bool GetNext(Entry* out);
  const std::vector<Entry>& Entries() const { return m_entries; }

 private:
  std::vector<Entry> m_entries;
  size_t m_next = 0;
};
