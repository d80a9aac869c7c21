/*
 * Decides in one pass which stems belong together and leaves the record changes to a BeamEditor.
 * Normal and grace columns each have their own open group, so grace notes do not break up a normal
 * group. A stem is linked only when a later item shows which sides need beams, and the offsets
 * still held are shifted after each insertion.
 */
#include "score/engine/beam_notes.h"

#include "score/model/stem_editing.h"

namespace {

struct Group {
  int count = 0;
  int last = -1;
  int direction = 4;
  int closed = 0;          // 0 open, 1 closed, 2 closed at a selected barline
  bool markNext = false;   // the next beamed stem starts a new group (mark 240)
};

}  // namespace

int GetBeamCount(int durationCode) { return BeamLevelsOfCode(durationCode); }

int AutoBeamWalk(std::vector<BeamWalkItem> items, bool allStems, BeamEditor& editor) {
  Group groups[2];  // normal columns, grace columns
  int operations = 0;

  // Records after a stem move when beam records are inserted behind it.
  auto shiftAfter = [&](int stemOffset, int shift) {
    if (shift == 0) return;
    for (BeamWalkItem& it : items)
      if (it.offset > stemOffset) it.offset += shift;
    for (Group& g : groups)
      if (g.last > stemOffset) g.last += shift;
  };

  auto finish = [&](Group& g) {
    if (!g.closed || g.count == 0) return;
    if (!editor.IsBeamLinked(g.last, BeamEditor::kMaskStart, g.direction)) {
      if (g.count >= 2) shiftAfter(g.last, editor.ExtendBeam(g.last, BeamEditor::kMaskStart, g.direction));
    }
    if (g.closed == 2) {
      editor.SetGroupMark(g.last, BeamEditor::kMaskEnd);
      if (g.count == 1) shiftAfter(g.last, editor.StartBeam(g.last, BeamEditor::kMaskEnd, g.direction));
      g.markNext = true;
    }
    // A closed group of one stem is counted as well, so the result can exceed the number of beams
    // made.
    ++operations;
    g.count = 0;
    g.last = -1;
    g.closed = 0;
  };

  for (size_t i = 0; i < items.size(); ++i) {
    const BeamWalkItem item = items[i];
    if (item.kind == BeamWalkItem::kStem) {
      Group& g = groups[item.grace ? 1 : 0];
      const bool takesPart = item.selected || allStems;
      if (takesPart && GetBeamCount(item.durationCode) > 0) {
        if (g.markNext) {
          editor.SetGroupMark(item.offset, BeamEditor::kMaskStart);
          g.markNext = false;
        }
        if (g.count == 0) {
          g.direction = item.rightOfHeads ? 8 : 4;
        } else {
          // With three beamable stems the first gets mask 15 when the second arrives, the second
          // 255 when the third arrives, and the third 240 when the group closes.
          shiftAfter(g.last, editor.ExtendBeam(g.last, g.count == 1 ? BeamEditor::kMaskEnd : BeamEditor::kMaskBoth,
                                               g.direction));
        }
        // Read from the list again, not from the copy, because the insertion above may have
        // shifted this stem.
        g.last = items[i].offset;
        ++g.count;
      } else if (g.count > 0) {
        g.closed = 1;
      }
    } else if (item.kind == BeamWalkItem::kBarline) {
      for (Group& g : groups) {
        if (g.count == 0) continue;
        if (item.selected) {
          g.closed = 2;
        } else {
          if (g.count == 1) shiftAfter(g.last, editor.StartBeam(g.last, BeamEditor::kMaskStart, g.direction));
          g.closed = 1;
        }
      }
    }
    for (Group& g : groups) finish(g);
  }
  // The end of the staff closes open groups as an unselected stem would, without the single-stem
  // beam a barline gives.
  for (Group& g : groups) {
    if (g.count > 0) g.closed = 1;
    finish(g);
  }
  return operations;
}
