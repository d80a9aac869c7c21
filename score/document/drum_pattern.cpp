#include "score/document/drum_pattern.h"

void CDrumPattern::AddEntry(const std::string& name, int32_t first, int32_t last) {
  if (!m_entries.empty()) m_entries.back().last = first - 1;
  m_entries.push_back({name, first, last});
}

void CDrumPattern::AppendNamed(const std::string& name) {
  const int32_t first = m_entries.empty() ? 0 : m_entries.back().first + 1;
  m_entries.push_back({name, first, kOpenEnd});
}

int CDrumPattern::GetNamedCount() const {
  int n = 0;
  for (const Entry& e : m_entries)
    if (!e.name.empty()) ++n;
  return n;
}

bool CDrumPattern::GetNext(Entry* out) {
  if (m_next >= m_entries.size()) return false;
  *out = m_entries[m_next++];
  return true;
}
