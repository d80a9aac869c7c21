// Loader of RCDATA records: defaults of the settings records, file-dialog filters and other tables.
#pragma once

#include <cstddef>
#include <cstdint>

class CResourceData {
 public:
  CResourceData() = default;
  // Loads at once (see Load).
  CResourceData(unsigned id, void* buffer, size_t size) { Load(id, buffer, size); }
  ~CResourceData() { Reset(); }
  CResourceData(const CResourceData&) = delete;
  CResourceData& operator=(const CResourceData&) = delete;

  // Finds the record; when `buffer` is given, zero-fills all of it and copies the smaller of the
  // record and the buffer into it. Returns the record's size, 0 when there is none (the buffer is
  // then all zero).
  size_t Load(unsigned id, void* buffer, size_t size);
  // Forgets the record (records live as long as the program; nothing is freed).
  int Reset();

  const uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }

 private:
  unsigned id_ = 0;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};
