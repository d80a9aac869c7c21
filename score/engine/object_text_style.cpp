// What the text style dialog of the right mouse button is shown and what its OK gives: for the
// text or lyric under edit, or for the selected texts of the score.
#include <algorithm>
#include <functional>

#include "score/engine/object_properties.h"
#include "score/engine/score_engine.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/undo_kinds.h"

namespace {

constexpr char kSampleText[] = "Aa Bb Cc Dd Ee";

}  // namespace

bool CScoreEngine::TextStyleRequestFor(TextStyleRequest* out) {
  if (!out) return false;
  const bool editing = textEditor.IsOpen();
  if (!editing && !ApplyTextStyleToSelection(0, true)) return false;
  TextStyleRequest& request = *out;
  request = TextStyleRequest{};
  request.styles = TextStyles();
  request.lyric = editing && textEditor.lyric;
  if (!editing)
    request.sample = kSampleText;
  else if (request.lyric)
    request.sample = textEditor.text;
  else
    request.sample = textEditor.text.size() > 2 ? textEditor.text.substr(2) : std::string();
  if (editing && !request.lyric) request.style = CTextCursor(this, 0, textEditor.textOffset).GetStyleIndex(false);
  if (request.lyric) request.style = 1;
  return true;
}

int CScoreEngine::ApplyTextStyleRequest(const TextStyleRequest& request) {
  const bool editing = textEditor.IsOpen();
  // One whole-score step: the snapshots carry the style list with the texts' style indexes.
  BeginUndoStep(kUndoWholeScore);
  TextStyles() = request.styles;
  // Each deleted entry numbers the list after the earlier deletions; the chosen style follows the
  // renumbering (a deleted one falls back to style 0).
  int style = request.style;
  for (const int n : request.deleted) {
    if (!RemoveTextStyle(n)) continue;
    if (style == n) style = 0;
    else if (style > n) --style;
  }
  if (!request.lyric) {
    if (style < 0 || style >= TextStyles().GetSize()) style = 0;
    if (editing)
      CTextCursor(this, 0, textEditor.textOffset).SetStyleIndex(style);
    else
      ApplyTextStyleToSelection(style, false);
  }
  RemeasureAllTexts();
  EndUndoStep(1);
  return 1;
}
