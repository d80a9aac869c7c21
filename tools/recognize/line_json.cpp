/*
 * Prints parts of a recognised page as members of a JSON object that the caller has already
 * opened: the localizer's line candidates, the stems with their notes, and the line records found
 * in the score. Each of the three printers writes straight to standard output and begins with a
 * comma, so it must follow a finished member, and none of them closes the caller's object.
 * Separators come from the loop index, or from a flag shared with the callback where records are
 * visited one by one.
 */
#include "line_json.h"

#include <cstdio>

#include "recognition/symbols/line_localizer.h"
#include "recognition/symbols/page_localizer.h"
#include <utility>
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "region_json.h"

namespace {

void PrintBox(const RECT& r) { std::printf("[%d, %d, %d, %d]", int(r.left), int(r.top), int(r.right), int(r.bottom)); }

}  // namespace

void PrintLineCandidates(const CLineLocalizer& lines) {
  std::printf(",\n  \"lines\": {\"curves\": [");
  for (size_t i = 0; i < lines.curves.size(); ++i) {
    const CLineCandidate& c = *lines.curves[i];
    std::printf("%s\n    {\"box\": ", i ? "," : "");
    PrintBox(c.box);
    std::printf(", \"stave\": %d, \"kind\": %d", c.stave, c.kind);
    // Ties and slurs finish their object inside this branch and skip the rest of the loop body.
    // Other kinds fall through to the arms, so exactly one of the two format strings writes the
    // closing brace.
    if (c.IsCurve()) {
      std::printf(", \"ends\": [%d, %d, %d, %d], \"extent\": ", c.ends[0], c.ends[1], c.ends[2], c.ends[3]);
      PrintBox(c.extent);
      const CurveResolution& r = c.resolution;
      std::printf(", \"cup\": %d, \"written\": %d, \"resolved\": %d, \"notes\": [[%d, %d], [%d, %d]]}", c.cup,
                  c.scoreLink, r.result, r.notes[0][0], r.notes[0][1], r.notes[1][0], r.notes[1][1]);
      continue;
    }
    std::printf(", \"arms\": [[%d, %d, %d, %d], [%d, %d, %d, %d]]}", c.first.x0, c.first.y0, c.first.x1, c.first.y1,
                c.second.x0, c.second.y0, c.second.x1, c.second.y1);
  }
  std::printf("],\n   \"tuplets\": [");
  for (size_t i = 0; i < lines.tuplets.size(); ++i) {
    const CTupletCandidate& t = *lines.tuplets[i];
    std::printf("%s\n    {\"direction\": %d, \"stave\": %d, \"parts\": [%d, %d], \"box\": ", i ? "," : "", t.direction,
                t.stave, t.HasLeft() ? 1 : 0, t.HasRight() ? 1 : 0);
    PrintBox(t.box);
    std::printf("}");
  }
  std::printf("],\n   \"voltas\": [");
  for (size_t i = 0; i < lines.voltas.size(); ++i) {
    const CVoltaCandidate& v = *lines.voltas[i];
    std::printf("%s\n    {\"stave\": %d, \"box\": ", i ? "," : "", v.stave);
    PrintBox(v.box);
    std::printf(", \"hooks\": [%d, %d]}", v.startHook, v.endHook);
  }
  std::printf("]}");
}

// GetStave and GetStem are reached through const_cast although the page is passed as const; the
// function only reads through them, and it has to stay that way.
void PrintStemHeads(const CPageLocalizer& loc) {
  std::printf(",\n  \"heads\": [");
  for (int s = 0; s < loc.CountStaves(); ++s) {
    const CLocStave& stave = *const_cast<CPageLocalizer&>(loc).GetStave(s);
    std::printf("%s\n    [", s ? "," : "");
    for (int i = 0; i < stave.StemCount(); ++i) {
      const CLocStem& stem = const_cast<CLocStave&>(stave).GetStem(i);
      const RECT& l = stem.stem;
      const RECT& e = stem.extent;
      std::printf("%s{\"x\": %d, \"stem\": [%d, %d, %d, %d], \"rect\": [%d, %d, %d, %d], \"direction\": %d, "
                  "\"dots\": %d, \"marks\": %d, \"moved\": %d, \"side\": [%d, %d], \"notes\": [",
                  i ? ", " : "", int(l.left), int(l.left), int(l.top), int(l.right), int(l.bottom), int(e.left),
                  int(e.top), int(e.right), int(e.bottom), stem.direction, stem.dotCount, stem.marks, stem.moved,
                  stem.sideCount, stem.sideFlag);
      // The limit of 16 applies besides noteCount, so a stem with a larger count still prints at
      // most 16 notes.
      for (int j = 0; j < stem.noteCount && j < 16; ++j) {
        const CLocNote& n = stem.notes[j];
        std::printf("%s[%d, %d, %d, %d]", j ? ", " : "", n.position, n.kind, n.dots, n.accidental);
      }
      std::printf("]}");
    }
    std::printf("]");
  }
  std::printf("\n  ]");
}

void PrintLineRecords(ScoreHeader* header, int row, int staves) {
  std::printf(",\n  \"line_records\": {\"hairpins\": [");
  // The callback captures this flag by reference, because commas must run on across staves. It is
  // set back to true before each new list; otherwise that list would open with a comma.
  bool first = true;
  ForEachPageRecord(header, row, staves, kKindDyna, [&](int s, uint8_t* rec) {
    std::printf("%s[%d, %d, %d]", first ? "" : ", ", s, record::Extent(rec)->left, rec[19]);
    first = false;
  });
  std::printf("], \"tuplets\": [");
  first = true;
  ForEachPageRecord(header, row, staves, kKindTupl, [&](int s, uint8_t* rec) {
    std::printf("%s[%d, %d]", first ? "" : ", ", s, record::Extent(rec)->left);
    first = false;
  });
  // Each round first closes the array before it, which is why the tuplets list has no closing
  // bracket of its own; the endings line closes the slurs.
  for (const auto& [name, kind] : {std::pair{"ties", kKindTieb}, std::pair{"slurs", kKindSlur}}) {
    std::printf("], \"%s\": [", name);
    first = true;
    ForEachPageRecord(header, row, staves, kind, [&](int s, uint8_t* rec) {
      std::printf("%s[%d, %d]", first ? "" : ", ", s, record::Extent(rec)->left);
      first = false;
    });
  }
  std::printf("], \"endings\": [");
  first = true;
  ForEachPageRecord(header, row, staves, kKindBarl, [&](int s, uint8_t* rec) {
    // Leaving before the flag changes keeps a barline without an ending byte from causing a stray
    // comma.
    if (!rec[barline::kEnding]) return;
    std::printf("%s[%d, %d, %d]", first ? "" : ", ", s, record::Extent(rec)->left, rec[barline::kEnding]);
    first = false;
  });
  std::printf("]}");
}
