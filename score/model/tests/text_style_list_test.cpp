// Finding an equal text style: which fields make two styles the same.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/win_types.h"
#include "score/model/text_style_list.h"

namespace {

// The font lies inside a byte array, so it is copied out, edited and copied back; without the last
// copy the edit would be lost.
void EditFont(TextStyleRecord& r, const std::function<void(LOGFONT&)>& edit) {
  LOGFONT f;
  std::memcpy(&f, r.data() + text_style::kFont, sizeof f);
  edit(f);
  std::memcpy(r.data() + text_style::kFont, &f, sizeof f);
}

TEST(TextStyleList, FindStyleComparesTheStyleFieldsOnly) {
  struct Case {
    const char* what;
    std::function<void(TextStyleRecord&)> edit;
    int found;  // index in a fresh list of the built-in styles, from style 4 edited
  };
  // Style 4 has weight 700, italic 1 and a 15-letter face name, so each edit really changes a
  // byte. Weight, strike-out, charset and the bytes behind the face name's terminator do not
  // count; the other edits make it a different style. The name starts with a space, so the case is
  // changed at its second character.
  const Case cases[] = {
      {"unchanged", [](TextStyleRecord&) {}, 4},
      {"weight", [](TextStyleRecord& r) { EditFont(r, [](LOGFONT& f) { f.lfWeight = 400; }); }, 4},
      {"strike-out and charset",
       [](TextStyleRecord& r) { EditFont(r, [](LOGFONT& f) { f.lfStrikeOut = 1, f.lfCharSet = 0; }); }, 4},
      {"bytes after the face name's end",
       [](TextStyleRecord& r) { EditFont(r, [](LOGFONT& f) { f.lfFaceName[30] = 'x'; }); }, 4},
      {"height", [](TextStyleRecord& r) { EditFont(r, [](LOGFONT& f) { f.lfHeight = -15; }); }, -1},
      {"width", [](TextStyleRecord& r) { EditFont(r, [](LOGFONT& f) { f.lfWidth = 3; }); }, -1},
      {"italic", [](TextStyleRecord& r) { EditFont(r, [](LOGFONT& f) { f.lfItalic = 0; }); }, -1},
      {"underline", [](TextStyleRecord& r) { EditFont(r, [](LOGFONT& f) { f.lfUnderline = 1; }); }, -1},
      {"face case", [](TextStyleRecord& r) { EditFont(r, [](LOGFONT& f) { f.lfFaceName[0] = 't'; }); }, -1},
      {"name case", [](TextStyleRecord& r) { r[text_style::kName + 1] = 'i'; }, -1},
      {"colour", [](TextStyleRecord& r) { r[text_style::kColor] = 1; }, -1},
      {"flags", [](TextStyleRecord& r) { r[text_style::kReserved] = 1; }, -1},
  };
  const CTextStyleList list;
  for (const Case& c : cases) {
    // A new copy for each case keeps the edits from adding up.
    TextStyleRecord r = list[4];
    c.edit(r);
    EXPECT_EQ(list.FindStyle(r), c.found) << c.what;
  }
}

TEST(TextStyleList, FindStyleGivesTheFirstOfEqualStyles) {
  CTextStyleList list;
  const int added = list.Add(list[1]);
  EXPECT_EQ(added, 5);
  // Styles 1 and 5 are equal, and the lower index wins.
  EXPECT_EQ(list.FindStyle(list[5]), 1);
  CTextStyleList empty;
  // A new list already holds the five built-in styles, so it has to be emptied by hand.
  empty.SetSize(0);
  EXPECT_EQ(empty.FindStyle(list[0]), -1);
}

}  // namespace
