#include "score/model/text_style_list.h"

#include <cstring>

#include "platform/text.h"
#include "platform/win_types.h"

CTextStyleList::CTextStyleList() {
  for (int i = 0; i < text_style::kBuiltInCount; ++i) m_styles.push_back(BuiltIn(i));
}

void CTextStyleList::SetSize(int count) { m_styles.resize(count < 0 ? 0 : static_cast<size_t>(count), TextStyleRecord{}); }

int CTextStyleList::Add(const TextStyleRecord& record) {
  m_styles.push_back(record);
  return GetSize() - 1;
}

void CTextStyleList::SetName(int i, const char* name) {
  CopyToField(reinterpret_cast<char*>(m_styles[static_cast<size_t>(i)].data() + text_style::kName),
              text_style::kNameSize, name);
}

const char* CTextStyleList::GetName(int i) const {
  return reinterpret_cast<const char*>(m_styles[static_cast<size_t>(i)].data() + text_style::kName);
}

TextStyleRecord CTextStyleList::BuiltIn(int i) {
  struct Style {
    const char* name;
    int height, weight;
    bool italic;
    const char* face;
  };
  static const Style kStyles[text_style::kBuiltInCount] = {
      {" Default", -16, FW_NORMAL, false, "Times New Roman"},
      {" Lyric", -13, FW_NORMAL, false, "Times New Roman"},
      {" Composer name (header)", -21, FW_NORMAL, true, "Arial"},
      {" Title (header)", -29, FW_BOLD, false, "Times New Roman"},
      {" Instrument name", -14, FW_BOLD, true, "Times New Roman"},
  };
  TextStyleRecord r{};
  if (i < 0 || i >= text_style::kBuiltInCount) return r;
  const Style& s = kStyles[i];
  CopyToField(reinterpret_cast<char*>(r.data() + text_style::kName), text_style::kNameSize, s.name);
  LOGFONT font;
  font.lfHeight = s.height;
  font.lfWeight = s.weight;
  font.lfItalic = s.italic ? 1 : 0;
  font.lfCharSet = 1;
  CopyToField(font.lfFaceName, sizeof font.lfFaceName, s.face);
  std::memcpy(r.data() + text_style::kFont, &font, sizeof font);
  return r;
}
