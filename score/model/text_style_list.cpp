/*
 * Builds, searches and edits a list of fixed-size style records, reading and writing their fields
 * at byte offsets. A new list is filled by BuiltIn, which takes names from string resources and
 * fonts from a small table. The two header lookups, for title and composer, search by those same
 * resource names and fall back to positions, so they depend on the order BuiltIn sets up.
 */
#include "score/model/text_style_list.h"

#include <cstring>
#include <new>
#include <string>

#include "platform/bytes.h"
#include "platform/resources.h"
#include "platform/text.h"
#include "platform/win_types.h"
#include "settings/settings_records.h"

CTextStyleList* theTextStyleList = nullptr;

void CreateTextStyleList() {
  if (!theTextStyleList) theTextStyleList = new (std::nothrow) CTextStyleList;
}

void DestroyTextStyleList() {
  delete theTextStyleList;
  theTextStyleList = nullptr;
}

CTextStyleList::CTextStyleList() {
  for (int i = 0; i < text_style::kBuiltInCount; ++i) m_styles.push_back(BuiltIn(i));
}

// A negative count empties the list.
void CTextStyleList::SetSize(int count) { m_styles.resize(count < 0 ? 0 : static_cast<size_t>(count), TextStyleRecord{}); }

int CTextStyleList::Add(const TextStyleRecord& record) {
  m_styles.push_back(record);
  return GetSize() - 1;
}

bool TextStylesEqual(const TextStyleRecord& a, const TextStyleRecord& b) {
  LOGFONT fa, fb;
  // The fonts are copied out because a record is a plain byte array, which need not be aligned for
  // a LOGFONT.
  std::memcpy(&fa, a.data() + text_style::kFont, sizeof fa);
  std::memcpy(&fb, b.data() + text_style::kFont, sizeof fb);
  // A name may fill its field without a terminator, so the length is bounded by the field size.
  // Bytes after a terminator do not count, and two records that differ just there are equal.
  const auto text = [](const uint8_t* p, size_t size) {
    return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), size));
  };
  // Eight bytes from offset 124 cover the colour and the four reserved bytes behind it.
  return std::memcmp(a.data() + text_style::kColor, b.data() + text_style::kColor, 8) == 0 &&
         fa.lfHeight == fb.lfHeight && fa.lfWidth == fb.lfWidth && fa.lfItalic == fb.lfItalic &&
         fa.lfUnderline == fb.lfUnderline &&
         text(a.data() + text_style::kName, text_style::kNameSize) ==
             text(b.data() + text_style::kName, text_style::kNameSize) &&
         text(reinterpret_cast<const uint8_t*>(fa.lfFaceName), sizeof fa.lfFaceName) ==
             text(reinterpret_cast<const uint8_t*>(fb.lfFaceName), sizeof fb.lfFaceName);
}

int CTextStyleList::FindStyleByName(const char* name) const {
  if (!name) return -1;
  for (int i = 0; i < GetSize(); ++i)
    if (std::strncmp(GetName(i), name, text_style::kNameSize) == 0) return i;
  return -1;
}

int CTextStyleList::FindStyle(const TextStyleRecord& record) const {
  for (int i = 0; i < GetSize(); ++i)
    if (TextStylesEqual(m_styles[static_cast<size_t>(i)], record)) return i;
  return -1;
}

void CTextStyleList::SetName(int i, const char* name) {
  CopyToField(reinterpret_cast<char*>(m_styles[static_cast<size_t>(i)].data() + text_style::kName),
              text_style::kNameSize, name);
}

const char* CTextStyleList::GetName(int i) const {
  return reinterpret_cast<const char*>(m_styles[static_cast<size_t>(i)].data() + text_style::kName);
}

namespace {
constexpr unsigned kComposerStyleName = 33208, kTitleStyleName = 33209;
}  // namespace

int CTextStyleList::TitleStyle() const {
  const int found = FindStyleByName(LoadResString8(kTitleStyleName).c_str());
  if (found >= 0) return found;
  // The title falls back to 2 unless the composer is found there. In a stored list with the
  // composer at 2 and a renamed title at 3, the search for the title fails, the composer is found
  // at 2, and the result is 3.
  return FindStyleByName(LoadResString8(kComposerStyleName).c_str()) == 2 ? 3 : 2;
}

int CTextStyleList::ComposerStyle() const {
  const int found = FindStyleByName(LoadResString8(kComposerStyleName).c_str());
  if (found >= 0) return found;
  // The mirror of TitleStyle: the fallback is 3, or 2 when the title stands at 3, so the two do
  // not land on one style.
  return FindStyleByName(LoadResString8(kTitleStyleName).c_str()) == 3 ? 2 : 3;
}

TextStyleRecord CTextStyleList::BuiltIn(int i) {
  struct Style {
    unsigned name;  // string id
    int height, weight;
    bool italic;
    const char* face;
  };
  static const Style kStyles[text_style::kBuiltInCount] = {
      {24580, -16, 0, false, "Times New Roman"},
      {24581, -13, 0, false, "Times New Roman"},
      {33209, -29, FW_BOLD, false, "Times New Roman"},
      {33208, -21, 0, true, "Arial"},
      {33210, -14, FW_BOLD, true, "Times New Roman"},
  };
  TextStyleRecord r{};
  // An index outside the table gives an all-zero record.
  if (i < 0 || i >= text_style::kBuiltInCount) return r;
  const Style& s = kStyles[i];
  CopyToField(reinterpret_cast<char*>(r.data() + text_style::kName), text_style::kNameSize, LoadResString8(s.name));
  LOGFONT font;
  font.lfHeight = s.height;
  font.lfWeight = s.weight;
  font.lfItalic = s.italic ? 1 : 0;
  font.lfCharSet = 1;
  CopyToField(font.lfFaceName, sizeof font.lfFaceName, s.face);
  std::memcpy(r.data() + text_style::kFont, &font, sizeof font);
  // The lyric colour is read from the settings at the time of the call, so styles made earlier
  // keep their old colour. The other built-in styles keep colour 0.
  if (i == 1) PutLE32(r.data(), text_style::kColor, theScoreViewSettings.lyricColor);
  return r;
}
