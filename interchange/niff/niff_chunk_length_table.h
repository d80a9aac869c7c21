// "clt ": the fixed-part length of every chunk kind, so that readers find the tags of any chunk.
#pragma once

#include "interchange/niff/niff_chunk.h"

// 41 pairs of chunk id and 32-bit length, from the chunk-length catalogue.
class CNiffChunkLengthTable : public CNiffChunk {
 public:
  void Write(QIODevice& file) const override;
  bool IsWide() const { return wide_; }

 protected:
  explicit CNiffChunkLengthTable(bool wide);

 private:
  bool wide_;
};

class CNiffChunkLengthTable6a : public CNiffChunkLengthTable {
 public:
  CNiffChunkLengthTable6a() : CNiffChunkLengthTable(false) {}
};

class CNiffChunkLengthTable6b : public CNiffChunkLengthTable {
 public:
  CNiffChunkLengthTable6b() : CNiffChunkLengthTable(true) {}
};
