/*
 * Edits lyric text held as one encoded string, where a line is a mark byte, a style byte and its
 * characters. Lines are found by scanning for marks, so no index has to be kept in step when text
 * is inserted or erased. Reading a line that does not exist gives default or empty answers, while
 * the editing calls create or drop lines, several of them through SetLine.
 */
#include "score/document/styled_text.h"

#include <cstring>
#include <stdexcept>

#include "settings/settings_records.h"
#include "platform/bytes.h"

namespace {
// Option word of the score document settings; bit 0x20 aligns lyrics to the left.
constexpr size_t kScoreOptionWord = 44;
constexpr uint16_t kOptionAlignLyricsLeft = 0x20;
}  // namespace

uint8_t DefaultLineStyle() {
  const uint16_t options = GetLE16(&theScoreDocumentSettings, kScoreOptionWord);
  return (options & kOptionAlignLyricsLeft) ? 13 | kStyleAlignLeft : 13;
}

void LineStyleInitDefault(uint8_t* style) {
  if (style) *style = DefaultLineStyle();
}

void InsertLineHeader(std::string& text, int position, const uint8_t* style) {
  const char header[2] = {kLineMark, static_cast<char>(style ? *style : DefaultLineStyle())};
  text.insert(static_cast<size_t>(position), header, 2);
}

int CStyledText::Assign(const char* text) {
  if (!text) {
    m_text.clear();
    InsertLineHeader(m_text, 0, nullptr);
    return 1;
  }
  m_text = text;
  const size_t first = m_text.find_first_of("\x01\x02\x03");
  // The not-found value also differs from 0, so text without markers, or with its first one
  // further in, is left as it came.
  if (first != 0) return 1;
  std::string out;
  out.reserve(m_text.size() + 8);
  for (char c : m_text) {
    if (c >= 1 && c <= 3) {
      out.push_back(kLineMark);
      out.push_back(static_cast<char>(12 + c));
    } else {
      out.push_back(c);
    }
  }
  m_text = std::move(out);
  return 1;
}

int CStyledText::GetLineCount() const {
  const size_t n = m_text.size();
  if (n < 2) return 0;
  // A lone header with a word-end style is what an empty lyric looks like, so it counts as no
  // line; a lone extender header still counts as one.
  if (n == 2 && (static_cast<uint8_t>(m_text[1]) & 0x0F) == 13) return 0;
  int count = 1;
  for (size_t i = 2; i < n; ++i)
    if (m_text[i] == kLineMark) ++count;
  return count;
}

// Counts marks from byte 2, past the first line's header, and gives the text's length when line n
// is absent, which is the test LineExists relies on.
int CStyledText::GetLineStart(int n) const {
  if (n < 1) return 0;
  int found = 0;
  for (size_t i = 2; i < m_text.size(); ++i)
    if (m_text[i] == kLineMark && ++found == n) return static_cast<int>(i);
  return static_cast<int>(m_text.size());
}

int CStyledText::GetLineLength(int n) const {
  if (n < 0) return 0;
  if (!LineExists(n)) return 2;
  const int start = GetLineStart(n);
  const size_t next = m_text.find(kLineMark, static_cast<size_t>(start) + 2);
  return (next == std::string::npos ? static_cast<int>(m_text.size()) : static_cast<int>(next)) - start;
}

uint8_t CStyledText::GetStyleAt(int headerPosition) const {
  // Editing asks for lines that do not exist yet: those have the default style.
  if (headerPosition < 0 || static_cast<size_t>(headerPosition) + 1 >= m_text.size()) return DefaultLineStyle();
  return static_cast<uint8_t>(m_text[static_cast<size_t>(headerPosition) + 1]);
}

uint8_t CStyledText::GetLineStyle(int n) const {
  if (n >= kMaxLyricLines || !LineExists(n) || GetLineStart(n) + 1 >= static_cast<int>(m_text.size()))
    return DefaultLineStyle();
  return GetStyleAt(GetLineStart(n));
}

std::string CStyledText::GetLine(int n) const {
  if (!LineExists(n)) return {};
  const int start = GetLineStart(n);
  const int length = GetLineLength(n);
  if (length <= 2) return {};
  return m_text.substr(static_cast<size_t>(start) + 2, static_cast<size_t>(length) - 2);
}

// Reads and advances `position`, so repeated calls step from header to header; at the end it
// returns -1 and leaves `position` alone.
int CStyledText::FindLineStart(uint8_t* style, int* position) const {
  const size_t from = *position < 1 ? 0 : static_cast<size_t>(*position);
  const size_t at = m_text.find(kLineMark, from);
  if (at == std::string::npos || at + 1 >= m_text.size()) return -1;
  if (style) *style = static_cast<uint8_t>(m_text[at + 1]);
  *position = static_cast<int>(at) + 2;
  return static_cast<int>(at);
}

int CStyledText::SetLineHeader(int headerPosition, uint8_t style) {
  const size_t at = static_cast<size_t>(headerPosition);
  if (m_text.size() < at + 2) m_text.resize(at + 2);
  m_text[at] = kLineMark;
  m_text[at + 1] = static_cast<char>(style);
  return headerPosition + 2;
}

int CStyledText::SetLine(int n, const char* characters, const uint8_t* style) {
  if (n > kMaxLyricLines - 1 || n < 0) return 0;
  if (LineExists(n)) {
    m_text.erase(static_cast<size_t>(GetLineStart(n)), static_cast<size_t>(GetLineLength(n)));
  } else {
    while (n > 0 && !LineExists(n - 1)) InsertLineHeader(m_text, static_cast<int>(m_text.size()), nullptr);
  }
  if (characters) {
    // The characters go in first and the header at the same position, which pushes them to the
    // right behind it.
    const int at = GetLineStart(n);
    m_text.insert(static_cast<size_t>(at), characters);
    InsertLineHeader(m_text, at, style);
  }
  return 1;
}

int CStyledText::SetLineStyle(int n, uint8_t style) {
  if (n > kMaxLyricLines - 1) return 0;
  const std::string line = GetLine(n);
  return SetLine(n, line.c_str(), &style);
}

void CStyledText::TrimEmptyLines() {
  for (int n = GetLineCount() - 1; n >= 1; --n) {
    if (GetLineLength(n) != 2 || (GetLineStyle(n) & 0x0F) != 13) break;
    m_text.erase(static_cast<size_t>(GetLineStart(n)), 2);
  }
  if (m_text.empty()) Assign(nullptr);
}

int CStyledText::AppendLine(const char* characters, uint8_t style) {
  TrimEmptyLines();
  const int n = GetLineCount();
  if (n >= kMaxLyricLines) return -1;
  SetLine(n, characters, &style);
  return n;
}

int CStyledText::InsertEmptyLine(int n, bool allowDropping, const uint8_t* style) {
  TrimEmptyLines();
  if (n > kMaxLyricLines - 1 || n < 0) return 0;
  if (GetLineCount() >= kMaxLyricLines) {
    if (!allowDropping) return 0;
    // Dropping the last of the eight lines makes room before the new header is inserted.
    SetLine(kMaxLyricLines - 1, nullptr, nullptr);
  }
  while (!LineExists(n)) InsertLineHeader(m_text, static_cast<int>(m_text.size()), nullptr);
  InsertLineHeader(m_text, GetLineStart(n), style);
  return 1;
}

int CStyledText::RemoveLine(int n) {
  TrimEmptyLines();
  if (n < 0 || n >= GetLineCount()) return 0;
  const int result = SetLine(n, nullptr, nullptr);
  TrimEmptyLines();
  return result;
}

std::string CStyledText::GetDisplayText() const {
  std::string out;
  const int count = GetLineCount();
  for (int n = 0; n < count; ++n) {
    if (n > 0) out.push_back('\x19');
    switch (GetLineStyle(n) & 0x0F) {
      case 12:
      case 15:
        out.push_back('_');
        break;
      case 13:
        out += GetLine(n);
        out.push_back(' ');
        break;
      default:
        out += GetLine(n);
        break;
    }
  }
  return out;
}
