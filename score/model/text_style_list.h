// The text styles of a score: records of 132 bytes (name, font description, colour), kept and
// stored byte for byte (little-endian). A new list holds the five built-in styles.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace text_style {
constexpr size_t kName = 0, kFont = 64, kColor = 124, kReserved = 128;
constexpr size_t kNameSize = 64, kSize = 132;
constexpr int kBuiltInCount = 5;
}  // namespace text_style

using TextStyleRecord = std::array<uint8_t, text_style::kSize>;

// Colour, flags, font height and width, italic and underline, the name and the face name; the
// weight, strike-out, character set and the other font fields do not count.
bool TextStylesEqual(const TextStyleRecord& a, const TextStyleRecord& b);

class CTextStyleList {
 public:
  CTextStyleList();  // the built-in styles
  int GetSize() const { return static_cast<int>(m_styles.size()); }
  // New records are zero; existing ones stay.
  void SetSize(int count);
  // Appends a copy of the record; its index.
  int Add(const TextStyleRecord& record);
  TextStyleRecord& operator[](int i) { return m_styles[static_cast<size_t>(i)]; }
  const TextStyleRecord& operator[](int i) const { return m_styles[static_cast<size_t>(i)]; }
  void SetName(int i, const char* name);
  const char* GetName(int i) const;
  bool operator==(const CTextStyleList& other) const { return m_styles == other.m_styles; }
  // The first record equal to `record` by TextStylesEqual; -1 when none.
  int FindStyle(const TextStyleRecord& record) const;
  // The first record whose name is `name` (case-sensitive); -1 when none.
  int FindStyleByName(const char* name) const;
  void RemoveAt(int i) { m_styles.erase(m_styles.begin() + i); }

  // Built-in style i: 0 default, 1 lyric (in the lyric colour of the view settings), 2 title,
  // 3 composer, 4 instrument name.
  static TextStyleRecord BuiltIn(int i);
  // The styles the page header draws the title and the composer in: the built-in style of that
  // name wherever the list holds it (stored files keep the composer at 2 and the title at 3, a new
  // list the other way round), else index 2 for the title and 3 for the composer.
  int TitleStyle() const;
  int ComposerStyle() const;

 protected:
  std::vector<TextStyleRecord> m_styles;
};

// The process-wide style table (the score clipboard's); null before CreateTextStyleList and after
// DestroyTextStyleList.
extern CTextStyleList* theTextStyleList;
void CreateTextStyleList();
// Harmless when there is no list.
void DestroyTextStyleList();
