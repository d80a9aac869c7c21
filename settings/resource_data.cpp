/*
 * Points at a resource record without owning its bytes, and on request copies them into a caller's
 * buffer; each Load replaces the record held before.
 */
#include "settings/resource_data.h"

#include <algorithm>
#include <cstring>

#include "platform/resources.h"

size_t CResourceData::Load(unsigned id, void* buffer, size_t size) {
  const RcData record = LoadRcData(id);
  id_ = record ? id : 0;
  data_ = record.data;
  size_ = record.size;
  if (buffer) {
    std::memset(buffer, 0, size);
    if (data_) std::memcpy(buffer, data_, std::min(size, size_));
  }
  return size_;
}

int CResourceData::Reset() {
  id_ = 0;
  data_ = nullptr;
  size_ = 0;
  return 0;
}
