// A RIFF INFO entry ("IART", "ICOP", "IENG", "INAM", "ISFT") and its text.
#pragma once

#include <string>
#include <string_view>

#include "interchange/niff/niff_chunk.h"

// Length 0 until a text is set, then the text's length plus its terminating zero. The entry keeps
// the pad byte counted in its parent itself, as the parity changes with the text.
class CNiffInfoEntry : public CNiffChunk {
 public:
  explicit CNiffInfoEntry(NiffChunkId id);

  void Write(QIODevice& file) const override;

  // Replaces the text and adjusts the lengths. Returns false, the entry unchanged, when memory
  // runs out.
  bool SetText(std::string_view text);

  bool HasText() const { return hasText_; }
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
  bool hasText_ = false;
};
