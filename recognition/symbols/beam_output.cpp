// The finished beams: their stems made to agree on the end that carries the beam, their areas
// painted out of the page, and the beamed stems written into the score with their place in it.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "recognition/page/staff_list.h"
#include "recognition/symbols/beam_list.h"
#include "recognition/symbols/loc_exc.h"
#include "recognition/symbols/occupancy_map.h"
#include "recognition/symbols/page_localizer.h"
#include "score/model/beam_joining.h"
#include "score/model/block_cursor.h"
#include "score/model/chord_columns.h"
#include "score/model/chord_edit_support.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"

namespace {

// Joins the one-stem beam records that the stems of one group left on row 0's staff, known by
// their identifier, into one beam: the first in stream order starts the group with the stem count
// and the level of its deepest stem, the others become its continuations, and every stem takes
// the first stem's voice. The beam's outer edge as recognised (`line` holds the top edge of the
// outer beam line; at the bottom end, `end` 1, the edge lies a thickness lower), page y less
// `yOrigin`, is stored at the group's two ends so that it is drawn where it was found. The number
// of stems joined.
int boJoinGroup(ScoreHeader* header, uint16_t id, const CBeamLink& line, int end, int xOrigin, int yOrigin) {
  using namespace chord_edit;
  std::vector<int> beams, stems;
  int stem = -1, lines = 0;
  for (int at = 0; KindAt(header, 0, at) >= 0 && KindAt(header, 0, at) != kKindSend; at = NextRecord(header, 0, at)) {
    const int kind = KindAt(header, 0, at);
    if (kind == kKindStem) stem = at;
    if (kind != kKindBeam || stem < 0 || GetU16(RecordAt(header, 0, at), beam::kId) != id) continue;
    const uint8_t counts = RecordAt(header, 0, stem)[stem::kBeamLines];
    lines = std::max({lines, counts >> 4, counts & 0x0F});
    beams.push_back(at);
    stems.push_back(stem);
  }
  if (beams.empty()) return 0;
  const uint8_t voice = RecordAt(header, 0, stems.front())[stem::kVoice];
  // From the last so that the offsets still to come stay where they are.
  for (size_t i = beams.size(); i-- > 1;) {
    StemReassignVoice(CursorStream(header, 0), RecordAt(header, 0, stems[i]), voice);
    const int length = RecordAt(header, 0, beams[i])[record::kLength];
    if (!RemoveAt(header, 0, beams[i], length)) return 0;
    uint8_t* cont = InsertAt(header, 0, beams[i], kKindBeamCont);
    if (!cont) return 0;
    Put16(cont, beam_cont::kId, id);
  }
  uint8_t* first = RecordAt(header, 0, beams.front());
  first[beam::kStemCount] = static_cast<uint8_t>(beams.size());
  // The level is the count of beam lines plus one, as the engine lays beams out.
  first[beam::kLevelSlope] = static_cast<uint8_t>((first[beam::kLevelSlope] & beam::kSlopeMask) | (std::min(lines, 14) + 1));
  StaffRenumberBeam(header, 0, beams.front());
  first = RecordAt(header, 0, beams.front());
  const ShortRect& e = *record::Extent(first);
  // 0 means "not stored".
  const auto edge = [&](int x) {
    const int y = std::clamp(line.YAt(x + xOrigin) + (end ? std::abs(line.thickness) : 0) - yOrigin, -32768, 32767);
    return y == 0 ? -1 : y;
  };
  Put16(first, beam::kLeftY, edge(e.left));
  Put16(first, beam::kRightY, edge(e.right));
  return static_cast<int>(beams.size());
}

}  // namespace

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
        // Each stem leaves a beam record of its own under the group's identifier; they are joined
        // into one beam once all are written.
        const uint16_t id = NewRecordId();
        for (int i = 0; i < record.linkCount; ++i) {
          const CBeamStemLink& l = record.links[i];
          owner_->GetStem(l.stave, l.stem)->OutputToScore(header, row, params, l.stave - stave, id, end, l.end,
                                                          &record.beam);
        }
        const ShortRect* staff = CursorGetStaffRect(header, 0);
        int32_t lines[6] = {(record.beam.x0 + record.beam.x1) / 2};
        GetStaffLinesAt(lines, params.staff);
        // As the stems were written: page y less the staff's top, shifted onto its lines.
        if (staff) boJoinGroup(header, id, record.beam, end, staff->left, staff->top - (staff->top + staff->bottom - lines[1] - lines[5] + 1) / 2);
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
