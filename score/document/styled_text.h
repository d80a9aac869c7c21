// The text of a lyric: up to 8 lines (verses), each the byte 4, a style byte and its characters.
// Style low four bits: 11 extender to the staff's end, 12 running hyphen, 13 word end, 14 hyphen,
// 15 extender; bit 4 aligns the line to the left.
#pragma once

#include <cstdint>
#include <string>

constexpr char kLineMark = 4;
constexpr int kMaxLyricLines = 8;
constexpr uint8_t kStyleAlignLeft = 0x10;

// 13, or 29 when the score option to align lyrics to the left is on.
void LineStyleInitDefault(uint8_t* style);
uint8_t DefaultLineStyle();
// Low nibble 13 (word end) or 14 (hyphen); the high bits stay.
inline uint8_t StyleAsWordEnd(uint8_t style) { return static_cast<uint8_t>((style & ~0x02) | 0x0D); }
inline uint8_t StyleAsHyphen(uint8_t style) { return static_cast<uint8_t>((style & ~0x01) | 0x0E); }

// Inserts the byte 4 and the style (the default style when null) at the position.
void InsertLineHeader(std::string& text, int position, const uint8_t* style);

class CStyledText {
 public:
  CStyledText() = default;
  explicit CStyledText(const char* text) { Assign(text); }
  virtual ~CStyledText() = default;

  // Null gives one empty default line; a string whose first byte is a marker 1, 2 or 3 has each
  // marker replaced by a header of style 13, 14 or 15; any other string is kept as it is.
  int Assign(const char* text);
  void AssignEncoded(std::string encoded) { m_text = std::move(encoded); }
  const std::string& Encoded() const { return m_text; }

  int GetLineCount() const;
  int GetLineStart(int n) const;
  int GetLineLength(int n) const;
  uint8_t GetStyleAt(int headerPosition) const;  // the default style outside the text
  uint8_t GetLineStyle(int n) const;
  std::string GetLine(int n) const;
  int FindLineStart(uint8_t* style, int* position) const;
  int SetLineHeader(int headerPosition, uint8_t style);
  int SetLine(int n, const char* characters, const uint8_t* style);
  int SetLineStyle(int n, uint8_t style);
  void TrimEmptyLines();
  int AppendLine(const char* characters, uint8_t style);
  int InsertEmptyLine(int n, bool allowDropping, const uint8_t* style);
  int RemoveLine(int n);
  // Lines joined by the byte 0x19: word ends followed by a space, extenders and running hyphens as "_".
  std::string GetDisplayText() const;

 private:
  bool LineExists(int n) const { return n >= 0 && GetLineStart(n) < static_cast<int>(m_text.size()); }

  std::string m_text;
};
