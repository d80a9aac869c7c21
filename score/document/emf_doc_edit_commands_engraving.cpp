// The engraving options for all scores (overlaps, alignment, melisma, accidental stacking, triplet
// angle, barline breaking, cross-staff voicing, reach of dynamics) and, per score, measure
// numbering and bracketing.
#include <QApplication>
#include <algorithm>
#include <functional>
#include <vector>

#include "platform/ui/key_state.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_doc_edit_commands.h"
#include "score/document/emf_score.h"
#include "score/document/emf_view.h"
#include "score/engine/draw_options.h"
#include "score/engine/score_clipboard.h"
#include "score/engine/score_setup.h"
#include "score/model/block_cursor.h"

namespace {

using WordGet = uint16_t (*)();
using WordSet = void (*)(uint16_t);

// The bits of one engraving word a command sets to `bits` (within `mask`), with its mark.
struct WordOption {
  unsigned id;
  bool word44;
  uint16_t mask, bits;
  bool toggle;
  intptr_t hint;  // -1: no repaint
};
constexpr WordOption kWordOptions[] = {
    {edit_cmd::kOverlapNotes, true, engraving::kOverlapNotes, engraving::kOverlapNotes, true, -1},
    {edit_cmd::kOverlapAccidentals, true, engraving::kOverlapAccidentals, engraving::kOverlapAccidentals, true, -1},
    {edit_cmd::kAlignLyricsLeft, true, engraving::kAlignLyricsLeft, engraving::kAlignLyricsLeft, true, -1},
    {edit_cmd::kAlignJoinedVoices, true, engraving::kAlignJoinedVoices, engraving::kAlignJoinedVoices, true, -1},
    {edit_cmd::kMelismaDash, true, engraving::kMelismaUnderline, 0, false, view_hint::kFullUpdate},
    {edit_cmd::kMelismaUnderline, true, engraving::kMelismaUnderline, engraving::kMelismaUnderline, false,
     view_hint::kFullUpdate},
    {edit_cmd::kBreakBarlines, false, engraving::kBreakBarlines, engraving::kBreakBarlines, true, view_hint::kRepaint},
    {edit_cmd::kVoicingSolid, false, engraving::kSolidVoicing, engraving::kSolidVoicing, false, view_hint::kRepaint},
    {edit_cmd::kVoicingDotted, false, engraving::kSolidVoicing, 0, false, view_hint::kRepaint},
    {edit_cmd::kDynamicsSystem, false, engraving::kDynamicsToSystem, engraving::kDynamicsToSystem, false, -1},
    {edit_cmd::kDynamicsStaff, false, engraving::kDynamicsToSystem, 0, false, -1},
};

uint16_t ReadWord(bool word44) { return word44 ? engraving::Word44() : engraving::Word38(); }
void WriteWord(bool word44, uint16_t value) {
  if (word44) engraving::SetWord44(value);
  else engraving::SetWord38(value);
}

}  // namespace

void CEMFDoc::RegisterEngravingCommands() {
  using namespace edit_cmd;
  for (const WordOption& o : kWordOptions) {
    OnCommand(o.id, [this, o] {
      const uint16_t word = ReadWord(o.word44);
      WriteWord(o.word44, static_cast<uint16_t>(o.toggle ? word ^ o.mask : (word & ~o.mask) | o.bits));
      ApplyDisplaySettings();
      if (o.hint >= 0) UpdateAllViews(nullptr, o.hint);
    });
    // A toggle's check mark is its bit; a setting's mark shows while the word holds its bits.
    OnUpdateCommand(o.id, [o](CmdUI& ui) {
      const bool on = (ReadWord(o.word44) & o.mask) == o.bits;
      if (o.toggle || o.id == kMelismaDash || o.id == kMelismaUnderline) ui.SetCheck(on ? 1 : 0);
      else ui.SetRadio(on);
    });
  }
  OnCommandRange(kStackingFirst, kStackingLast, [](unsigned id) {
    engraving::SetStackingRule(static_cast<uint8_t>(id - kStackingFirst));
    ApplyDisplaySettings();
  });
  OnUpdateCommandRange(kStackingFirst, kStackingLast,
                       [](CmdUI& ui) { ui.SetRadio(engraving::StackingRule() + kStackingFirst == ui.Id()); });
  OnCommandRange(kTripletFirst, kTripletLast, [this](unsigned id) {
    const uint16_t code = engraving::kTripletAngleCodes[id - kTripletFirst];
    engraving::SetWord38(static_cast<uint16_t>((engraving::Word38() & ~engraving::kTripletMask) | code));
    ApplyDisplaySettings();
    UpdateAllViews(nullptr, view_hint::kRepaint);
  });
  OnUpdateCommandRange(kTripletFirst, kTripletLast, [](CmdUI& ui) {
    ui.SetRadio((engraving::Word38() & engraving::kTripletMask) == engraving::kTripletAngleCodes[ui.Id() - kTripletFirst]);
  });
  OnCommand(kNumberFirstMeasure, [this] { OnNumberFirstMeasure(); });
  OnUpdateCommand(kNumberFirstMeasure, [this](CmdUI& ui) {
    CEMFScore* score = GetScore();
    ui.SetCheck(score && score->GetScoreHeader() && score->Bind()->firstMeasure >= 0 ? 1 : 0);
  });
  OnCommand(kStartingMeasure, [this] { OnStartingMeasure(); });
  OnCommand(kBracketing, [this] { OnBracketing(ShiftAndCtrlHeld()); });
}

void CEMFDoc::OnNumberFirstMeasure() {
  CEMFScore* score = GetScore();
  if (!score || !score->GetScoreHeader()) return;
  ScoreHeader* h = score->Bind();
  h->firstMeasure = static_cast<int16_t>(h->firstMeasure >= 0 ? -1 : 0);
  // The numbering is part of the score: closing the window must not lose it.
  SetModifiedFlag(true);
  UpdateAllViews(nullptr, view_hint::kRepaint);
}

void CEMFDoc::OnStartingMeasure() {
  CEMFScore* score = GetScore();
  if (!score || !score->GetScoreHeader()) return;
  int value = score->Bind()->firstMeasure + 1;
  if (!EditDialogs().RunStartingMeasure(&value)) return;
  value = std::clamp(value, -10000, 10000);
  score->Bind()->firstMeasure = static_cast<int16_t>(value - 1);
  SetModifiedFlag(true);
  UpdateAllViews(nullptr, view_hint::kRepaint);
}

void CEMFDoc::OnBracketing(bool discard) {
  CEMFScore* score = GetScore();
  if (!score || !score->GetScoreHeader()) return;
  score->Bind();
  BracketingRequest request;
  request.score = score;
  if (discard) {
    // Shown on a copy of the system's table; the answer is thrown away.
    QApplication::beep();
    uint8_t* system = score->GetActiveStaffTable(0);
    if (!system) return;
    std::vector<uint8_t> copy(system, system + staff_table::kSize);
    request.staffTable = copy.data();
    EditDialogs().RunBracketing(request);
    return;
  }
  uint8_t* part = score->GetPartStaffTable(0);
  if (!part) return;
  std::vector<uint8_t> buffer(part, part + staff_table::kSize);
  request.staffTable = buffer.data();
  if (!EditDialogs().RunBracketing(request)) return;
  // The part's and its systems' tables change in one edit of a working copy, which Undo takes back.
  const int partIndex = CursorGetPartIndex(score->Bind(), 0);
  CEMFScore work(m_pStore, nullptr);
  if (partIndex < 0 || !BeginScoreEdit(work)) return;
  if (CursorEnterPart(work.GetHeader(), 0, partIndex) && (part = work.GetPartStaffTable(0)) != nullptr) {
    std::copy(buffer.begin(), buffer.end(), part);
    ApplyPartBracketsToSystems(work, 0);
  }
  CommitScoreEdit(work, 1, nullptr);
  // Only the break option changes here: the other drawing and layout options keep what the
  // program set, which is not always what the settings records hold.
  if (request.breakBarlines) {
    engraving::SetWord38(engraving::Word38() | engraving::kBreakBarlines);
    DrawOptions().breakBarlines = true;
  }
  SetModifiedFlag(true);
  UpdateAllViews(nullptr, view_hint::kRepaint);
}
