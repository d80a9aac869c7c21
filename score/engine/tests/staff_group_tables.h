// Staff tables written as one group word per staff (each entry's ordinal its index), for the tests
// of the staff groups and the Bracketing Options dialog.
#pragma once

#include <cstdint>
#include <vector>

#include "score/model/score_blocks.h"

inline std::vector<uint8_t> GroupTableOf(const std::vector<int>& groups) {
  std::vector<uint8_t> t(staff_table::kSize, 0);
  Put16(t.data(), staff_table::kCount, static_cast<int>(groups.size()));
  for (size_t i = 0; i < groups.size(); ++i) {
    uint8_t* e = staff_table::Entry(t.data(), static_cast<int>(i));
    e[staff_table::kId] = static_cast<uint8_t>(i);
    Put16(e, staff_table::kGroups, groups[i]);
  }
  return t;
}

inline std::vector<int> GroupsOf(const uint8_t* table) {
  std::vector<int> w;
  for (int i = 0; i < staff_table::Count(table); ++i)
    w.push_back(GetU16(staff_table::Entry(const_cast<uint8_t*>(table), i), staff_table::kGroups));
  return w;
}
