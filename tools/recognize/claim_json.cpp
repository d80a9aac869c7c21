/*
 * Records stems, notes and key signature items before and after the inherited claim checks and
 * prints the differences as a piece of JSON. CheckStemClaims has to run before PrintClaimChanges,
 * which otherwise prints four empty lists. Stems are paired by their index and key signatures by
 * walking both lists in order. The output begins with a comma, so it continues an object the
 * caller has already opened and must close.
 */
#include "claim_json.h"

#include <cstdio>
#include <vector>

#include "recognition/symbols/loc_stem.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/recognition_context.h"

namespace {

using CjStem = WatchedClaimStages::Stem;
using CjKey = WatchedClaimStages::Key;
using CjSnapshot = WatchedClaimStages::Snapshot;

// Copies values instead of keeping pointers to the stems, since the checks change those same stems
// between the two snapshots.
CjSnapshot cjTake(CPageLocalizer& loc) {
  CjSnapshot out;
  for (int s = 0; s < loc.CountStaves(); ++s) {
    CLocStave& stave = *loc.GetStave(s);
    for (int i = 0; i < stave.StemCount(); ++i) {
      const CLocStem& stem = stave.GetStem(i);
      CjStem c{s, int(stem.stem.left), stem.dotCount, stem.marks, {}};
      // At most 16 notes of a stem are copied, whatever its note count says, and both snapshots
      // are cut the same way.
      for (int j = 0; j < stem.noteCount && j < 16; ++j)
        c.notes.push_back({stem.notes[j].position, stem.notes[j].dots, stem.notes[j].accidental});
      out.stems.push_back(c);
    }
  }
  for (int i = 0; i < loc.keySignatureList.GetCount(); ++i) {
    const SymbolItem& item = *loc.keySignatureList.GetItem(i);
    out.keys.push_back({item.stave, item.rect});
  }
  return out;
}

bool cjSame(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Writing the separator before an item avoids a trailing comma; the caller sets the flag again for
// each new list.
void cjSeparator(bool* first) {
  std::printf("%s", *first ? "" : ", ");
  *first = false;
}

}  // namespace

// A second call replaces both snapshots, so only the latest run is printed.
void WatchedClaimStages::CheckStemClaims() {
  before_ = cjTake(context_.Localizer());
  RecognitionStages::CheckStemClaims();
  after_ = cjTake(context_.Localizer());
  ran_ = true;
}

void WatchedClaimStages::PrintClaimChanges() const {
  // The checks remove no stem, so the two snapshots list the same stems in the same order.
  const bool comparable = ran_ && before_.stems.size() == after_.stems.size();
  std::printf(",\n  \"claims\": {\"dots\": [");
  bool first = true;
  for (size_t i = 0; comparable && i < before_.stems.size(); ++i) {
    const CjStem &a = before_.stems[i], &b = after_.stems[i];
    // The stem's own dots carry -1 where a note has its position: a stem on stave 0 at x 140 going
    // from 1 dot to 0 prints [0, 140, -1, 1, 0].
    if (a.dots != b.dots) {
      cjSeparator(&first);
      std::printf("[%d, %d, -1, %d, %d]", a.stave, a.x, a.dots, b.dots);
    }
    for (size_t j = 0; j < a.notes.size() && j < b.notes.size(); ++j)
      if (a.notes[j].dots != b.notes[j].dots) {
        cjSeparator(&first);
        std::printf("[%d, %d, %d, %d, %d]", a.stave, a.x, a.notes[j].position, a.notes[j].dots, b.notes[j].dots);
      }
  }
  std::printf("],\n    \"accidentals\": [");
  first = true;
  for (size_t i = 0; comparable && i < before_.stems.size(); ++i) {
    const CjStem &a = before_.stems[i], &b = after_.stems[i];
    for (size_t j = 0; j < a.notes.size() && j < b.notes.size(); ++j)
      if (a.notes[j].accidental != b.notes[j].accidental) {
        cjSeparator(&first);
        std::printf("[%d, %d, %d, %d]", a.stave, a.x, a.notes[j].position, a.notes[j].accidental);
      }
  }
  std::printf("],\n    \"marks\": [");
  first = true;
  for (size_t i = 0; comparable && i < before_.stems.size(); ++i) {
    const CjStem &a = before_.stems[i], &b = after_.stems[i];
    if (a.marks == b.marks) continue;
    cjSeparator(&first);
    std::printf("[%d, %d, %d, %d]", a.stave, a.x, a.marks, b.marks);
  }
  std::printf("],\n    \"key_signatures\": [");
  first = true;
  size_t k = 0;  // the checks only remove items: what the after list lacks, in order
  for (const CjKey& key : before_.keys) {
    // With A, B, C before and A, C after, A matches and moves k on, B meets C and is printed as
    // removed, then C matches. An item missing from the after list leaves k where it is.
    const bool kept = k < after_.keys.size() && after_.keys[k].stave == key.stave &&
                      cjSame(after_.keys[k].rect, key.rect);
    if (kept) {
      ++k;
      continue;
    }
    cjSeparator(&first);
    std::printf("[%d, %d, %d, %d, %d]", key.stave, int(key.rect.left), int(key.rect.top), int(key.rect.right),
                int(key.rect.bottom));
  }
  // Closes the last list and the claims object, but not the object around them.
  std::printf("]}");
}
