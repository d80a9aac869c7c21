/*
 * Replays the page's stem passes on stems read from a text file instead of stems found in the
 * image. The candidates are parsed first, then offered to each stave they lie near, and the passes
 * run over all staves together. Stems that the passes remove are copied on the way out, so the
 * JSON can list survivors and dropped stems side by side. The session's own localizer is used: its
 * beams and stems are replaced, while its trace buffers and stages are lent for the run and put
 * back. With a score, the surviving beams and stems are written there too.
 */
#include "stem_candidates_json.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "recognition/page/recognition_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/loc_exc.h"
#include "recognition/symbols/loc_stem.h"
#include "recognition/symbols/localizer_stages.h"
#include "recognition/symbols/stem_stave_passes.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/recognition_context.h"

namespace {

struct scCandidate {
  int left, top, right, bottom;
};

// Keeps a copy of every stem the page's passes remove (the localizer tells its stages first).
class scRemovals : public LocalizerStages {
 public:
  explicit scRemovals(CPageLocalizer& loc) : loc_(loc) {}
  // Stores the stem by value, since the stave's own entry does not outlast the removal. If
  // fetching it throws CLocExc, nothing is noted and control returns to the pass as usual.
  void RemoveBeamStem(int s, int n) override {
    try {
      removed.emplace_back(s, *loc_.GetStem(s, n));
    } catch (const CLocExc&) {
    }
  }
  std::vector<std::pair<int, CLocStem>> removed;

 private:
  CPageLocalizer& loc_;
};

void scPrintRect(const RECT& r) { std::printf("[%d, %d, %d, %d]", r.left, r.top, r.right, r.bottom); }

void scPrintLink(const CBeamLink& l) {
  std::printf("{\"found\": %d, \"from\": [%d, %d], \"to\": [%d, %d], \"thickness\": %d, \"count\": %d, "
              "\"slope\": %.4f}",
              l.found, l.x0, l.y0, l.x1, l.y1, l.thickness, l.count, l.slope);
}

void scPrintStack(const CBeamStack& s) {
  std::printf("{\"left\": %d, \"right\": %d, \"y\": %d, \"step\": %d}", s.leftCount, s.rightCount, s.y0, s.step);
}

void scPrintStem(const CLocStem& s, int dropped) {
  std::printf("{\"stem\": ");
  scPrintRect(s.stem);
  std::printf(", \"notes_rect\": ");
  scPrintRect(s.notesRect);
  std::printf(", \"direction\": %d, \"dropped\": %d, \"flags\": %d, \"marks\": %d, \"dots\": %d, \"notes\": [",
              s.direction, dropped, s.flagCount, s.marks, s.dotCount);
  for (int i = 0; i < s.noteCount; ++i) {
    const CLocNote& n = s.notes[i];
    std::printf("%s{\"position\": %d, \"kind\": %d, \"left_side\": %d, \"score\": %.3f, \"accidental\": %d, "
                "\"dots\": %d, \"rect\": ",
                i ? ", " : "", n.position, n.kind, n.leftSide, n.score, n.accidental, n.dots);
    scPrintRect(n.rect);
    std::printf("}");
  }
  std::printf("], \"links\": [");
  scPrintLink(s.beamLinks[0]);
  std::printf(", ");
  scPrintLink(s.beamLinks[1]);
  std::printf("], \"stacks\": [");
  scPrintStack(s.beamStacks[0]);
  std::printf(", ");
  scPrintStack(s.beamStacks[1]);
  std::printf("]}");
}

}  // namespace

void PrintBeamRecords(const char* name, const std::vector<CBeamRecord>& beams) {
  std::printf(",\n  \"%s\": [", name);
  for (size_t i = 0; i < beams.size(); ++i) {
    const CBeamRecord& b = beams[i];
    int stave = -1, end = 1;
    // A beam without links has no stave to vote for, so it is printed with stave -1.
    if (b.linkCount > 0) b.MajorityStave(&stave, &end);
    std::printf("%s\n    {\"ends\": [%d, %d, %d, %d], \"thickness\": %d, \"slope\": %.4f, \"stave\": %d, "
                "\"links\": [",
                i ? "," : "", b.beam.x0, b.beam.y0, b.beam.x1, b.beam.y1, b.beam.thickness, b.beam.slope, stave);
    for (int k = 0; k < b.linkCount; ++k)
      std::printf("%s[%d, %d, %d]", k ? ", " : "", b.links[k].stave, b.links[k].stem, b.links[k].end);
    std::printf("]}");
  }
  std::printf("\n  ]");
}

bool PrintCandidateStems(RecognitionContext& context, const RecognitionPage& page, const std::string& path,
                         ScoreHeader* header) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "recognize: %s cannot be read\n", path.c_str());
    return false;
  }
  std::vector<scCandidate> candidates;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string word;
    int id = 0;
    double l = 0, t = 0, r = 0, b = 0;
    // Lines with another first word or fewer than five numbers are skipped, and whatever follows
    // the fifth number is ignored.
    if (!(s >> word) || word != "stem" || !(s >> id >> l >> t >> r >> b)) continue;
    // The box is later narrowed to 16-bit words, whose largest value is 32767. The limit of 32000
    // keeps the rounded numbers inside that range, so a coordinate of 40000 drops its line instead
    // of wrapping round.
    if (!std::isfinite(l) || !std::isfinite(t) || !std::isfinite(r) || !std::isfinite(b) || std::fabs(l) > 32000 ||
        std::fabs(t) > 32000 || std::fabs(r) > 32000 || std::fabs(b) > 32000)
      continue;
    candidates.push_back({static_cast<int>(std::lround(l)), static_cast<int>(std::lround(t)),
                          static_cast<int>(std::lround(r)), static_cast<int>(std::lround(b))});
  }
  if (candidates.empty()) {
    std::fprintf(stderr, "recognize: %s holds no stem lines\n", path.c_str());
    return false;
  }
  const int length = page.geometry.width + page.geometry.height;
  // One block holds all the trace buffers, each as long as the page's width plus height. The
  // staves point into it during the run, so it must stay alive until their own buffers are put
  // back at the end.
  std::vector<int16_t> space(size_t(kTrBufCount) * size_t(length));
  TrBufTable buffers;
  buffers.length = length;
  for (int i = 0; i < kTrBufCount; ++i) buffers.buffers[i] = space.data() + size_t(i) * size_t(length);
  const int flags = context.options.flags;
  // Every stave starts again from the candidates; the page's passes run over all of them.
  CPageLocalizer& loc = context.Localizer();
  // Beams left from an earlier recognition would refer to stems that the loop below resets.
  loc.beamList.Clear();
  const int staves = loc.CountStaves();
  std::vector<const TrBufTable*> saved(size_t(staves), nullptr);
  for (int s = 0; s < staves; ++s) {
    CLocStave& stave = *loc.GetStave(s);
    const CLocalizerBase kept = stave.params;  // the reset empties the parameters too
    stave.ResetStems();
    stave.params = kept;
    const CLocalizerBase& params = stave.params;
    // params refers to stave.params itself, so the old pointer has to be saved before the next
    // line overwrites it. This also comes before the skip below, so a stave that gets no
    // candidates is restored like the others.
    saved[size_t(s)] = params.trBufs;
    stave.params.trBufs = &buffers;
    if (!params.setUp || params.staff.samples() <= 0) continue;
    for (const scCandidate& c : candidates) {
      // The first element passes in the x at the stem's middle. Elements 1 and 5 are then read as
      // the outer staff lines at that x, so a skewed staff is measured where the stem stands.
      int32_t lines[6] = {(c.left + c.right) / 2};
      GetStaffLinesAt(lines, params.staff);
      const int middle = (c.top + c.bottom) / 2, S = params.S();
      // The stem's middle may lie up to three S beyond the outer lines. With lines at 100 and 140
      // and S 10, middles from 70 to 170 are taken. Where the ranges of two staves overlap, the
      // same candidate is set up on both.
      if (middle < lines[1] - 3 * S || middle > lines[5] + 3 * S) continue;
      const int16_t words[5] = {1, I16(c.left), I16(c.top), I16(c.right), I16(c.bottom)};
      // A candidate that SetUp refuses with CLocExc is passed over and the remaining ones still
      // get their turn.
      try {
        stave.SetUp(page, buffers, words, 5);
      } catch (const CLocExc&) {
      }
    }
  }
  // The stems the passes remove are listed after the survivors of their stave.
  scRemovals removals(loc);
  {
    // The destructor puts the old stages back even when a pass throws, so the context is not left
    // pointing at the local removals object.
    struct Restored {
      RecognitionContext& context;
      LocalizerStages* stages;
      ~Restored() { context.SetStages(stages); }
    } restored{context, &context.Stages()};
    context.SetStages(&removals);
    RunPageStemPasses(page, loc, flags);
  }
  std::printf("  \"candidate_stems\": [");
  for (int s = 0; s < staves; ++s) {
    CLocStave& stave = *loc.GetStave(s);
    std::printf("%s\n    {\"stave\": %d, \"stems\": [", s ? "," : "", s);
    // The counter runs through both loops, so the first dropped stem gets no comma when the stave
    // has no survivors.
    int printed = 0;
    for (int i = 0; i < stave.StemCount(); ++i) {
      std::printf("%s\n      ", printed++ ? "," : "");
      scPrintStem(stave.GetStem(i), 0);
    }
    for (const auto& [from, stem] : removals.removed) {
      if (from != s) continue;
      std::printf("%s\n      ", printed++ ? "," : "");
      scPrintStem(stem, 1);
    }
    std::printf("]}");
  }
  std::printf("\n  ]");
  PrintBeamRecords("candidate_beams", loc.beamList.Records());
  if (header) {  // the beams first, then every stem not written with its beam
    loc.beamList.OutputAll(header, 0);
    for (int s = 0; s < staves; ++s) {
      CLocStave& stave = *loc.GetStave(s);
      if (!SeekPageStaff(header, 0, s)) continue;
      for (int i = 0; i < stave.StemCount(); ++i) {
        try {
          CLocStem& stem = stave.GetStem(i);
          if (!stem.written) stem.OutputToScore(header, 0, stave.params, 0, -1, 0, 0, nullptr);
        } catch (const CLocExc&) {
        }
      }
    }
  }
  // The lent buffers end with this function, so without this step the staves would keep pointers
  // to freed memory.
  for (int s = 0; s < staves; ++s) loc.GetStave(s)->params.trBufs = saved[size_t(s)];
  return true;
}
