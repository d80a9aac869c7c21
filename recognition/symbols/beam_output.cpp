// The finished beams: their stems made to agree on the end that carries the beam, their areas
// painted out of the page, and the beamed stems written into the score with their place in it.
#include <algorithm>
#include <utility>

#include "recognition/symbols/beam_list.h"
#include "recognition/symbols/loc_exc.h"
#include "recognition/symbols/occupancy_map.h"
#include "recognition/symbols/page_localizer.h"

void CLocStem::AgreeBeamEnd(int end, const CLocalizerBase& /*params*/) {
  // The beam at the top end hangs over an up stem, the one at the bottom under a down stem.
  direction = (end & 1) == 0 ? 0 : 1;
}

void CBeamList::AgreeStemEnds() {
  for (CBeamRecord& record : records_) {
    try {
      int stave = 0, end = 0;
      record.MajorityStave(&stave, &end);
      for (int i = 0; i < record.linkCount; ++i) {
        const CBeamStemLink& l = record.links[i];
        if (l.end == end) continue;
        CLocStave& s = *owner_->GetStave(l.stave);
        s.GetStem(l.stem).AgreeBeamEnd(l.end, s.params);
      }
    } catch (const CLocExc&) {
    }
  }
}

void CBeamList::MarkArea(COccupancyMap& map) {
  for (CBeamRecord& record : records_) {
    if (record.linkCount < 1) continue;
    try {
      const int n = record.linkCount;
      // By the stems' left edges.
      for (int i = 0; i + 1 < n; ++i) {
        int best = i;
        for (int k = i + 1; k < n; ++k)
          if (owner_->GetStem(record.links[k].stave, record.links[k].stem)->stem.left <
              owner_->GetStem(record.links[best].stave, record.links[best].stem)->stem.left)
            best = k;
        std::swap(record.links[i], record.links[best]);
      }
      const int g = owner_->GetStave(record.links[std::max(0, n - 2)].stave)->params.T() / 3;
      for (int j = 0; j + 1 < n; ++j) {
        const CBeamStemLink &a = record.links[j], &b = record.links[j + 1];
        int xa = 0, ta = 0, ba = 0, xb = 0, tb = 0, bb = 0;
        if (!owner_->GetStem(a.stave, a.stem)->GetStackSide(a.end, 1, &xa, &ta, &ba)) continue;
        if (!owner_->GetStem(b.stave, b.stem)->GetStackSide(b.end, 0, &xb, &tb, &bb)) continue;
        map.MarkQuad(xa, ta - g, ba + g, xb, tb - g, bb + g);
      }
    } catch (const CLocExc&) {
    }
  }
}

void CBeamList::OutputAll(ScoreHeader* header, int row) {
  for (int a = 0; a < Count();) {
    try {
      CBeamRecord& record = records_[static_cast<size_t>(a)];
      int stave = 0, end = 0;
      record.MajorityStave(&stave, &end);
      // A stave the score's page lacks skips this beam only.
      if (!SeekPageStaff(header, row, stave)) {
        ++a;
        continue;
      }
      for (int i = record.linkCount - 1; i >= 0; --i)
        if (!owner_->GetStem(record.links[i].stave, record.links[i].stem)->HasBeamStack()) record.RemoveLink(i);
      if (record.linkCount > 1) {
        const CLocalizerBase& params = owner_->GetStave(stave)->params;
        for (int i = 0; i < record.linkCount; ++i) {
          const CBeamStemLink& l = record.links[i];
          owner_->GetStem(l.stave, l.stem)->OutputToScore(header, row, params, l.stave - stave, a, end, l.end,
                                                          &record.beam);
        }
        ++a;
        continue;
      }
      for (int i = 0; i < record.linkCount; ++i)
        owner_->GetStem(record.links[i].stave, record.links[i].stem)->ClearBeamStack(record.links[i].end);
      records_.erase(records_.begin() + a);
    } catch (const CLocExc&) {
      ++a;
    }
  }
}
