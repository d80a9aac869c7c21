/*
 * Links the palette's routes to the engine's tool methods and holds the pieces those methods
 * share. InstallPaletteToolHandlers enters a constant table of small adapters in the dispatcher; a
 * PaletteCall then reaches an adapter, which unpacks the tool and rectangle for one engine method.
 * The mode queries read the palette state anew at each call. StaffRollback is made before an edit
 * starts and asked to restore after the edit is refused; it keeps only the header pointer and the
 * row, so the header must outlive it and the row must still stand at the same staff.
 */
#include "score/engine/palette_tools.h"

#include <cstring>

#include "score/engine/palette_dispatch.h"
#include "score/engine/score_engine.h"
#include "score/model/score_blocks.h"
#include "score/model/staff_stream.h"

namespace {

// The adapters give all handlers one signature. Tools that act at a point get the rectangle's left
// and top, the press point; tools that span a distance get the whole rectangle.
int RunClef(CScoreEngine& e, const PaletteCall& c) { return e.ApplyClefTool(c.tool, c.rect.left, c.rect.top); }
int RunKey(CScoreEngine& e, const PaletteCall& c) { return e.ApplyKeySignatureTool(c.tool, c.rect.left, c.rect.top); }
int RunTime(CScoreEngine& e, const PaletteCall& c) { return e.ApplyTimeSignatureTool(c.tool, c.rect.left, c.rect.top); }
int RunBarline(CScoreEngine& e, const PaletteCall& c) { return e.ApplyBarlineTool(c.tool, c.rect.left, c.rect.top); }
int RunTempo(CScoreEngine& e, const PaletteCall& c) { return e.ApplyTempoTool(c.tool, c.rect.left, c.rect.top); }
int RunDynamics(CScoreEngine& e, const PaletteCall& c) { return e.ApplyDynamicsTool(c.tool, c.rect.left, c.rect.top); }
int RunNote(CScoreEngine& e, const PaletteCall& c) { return e.ApplyNoteTool(c.tool, c.rect.left, c.rect.top); }
int RunNoteHead(CScoreEngine& e, const PaletteCall& c) { return e.ApplyNoteHeadTool(c.tool, c.rect); }
int RunArticulation(CScoreEngine& e, const PaletteCall& c) {
  return e.ApplyArticulationTool(c.tool, c.rect.left, c.rect.top);
}
int RunAccidental(CScoreEngine& e, const PaletteCall& c) {
  return e.ApplyAccidentalTool(c.tool, c.rect.left, c.rect.top);
}
int RunTrill(CScoreEngine& e, const PaletteCall& c) { return e.ApplyTrillTool(c.tool, c.rect); }
int RunHairpin(CScoreEngine& e, const PaletteCall& c) { return e.ApplyHairpinTool(c.tool, c.rect); }
int RunSlur(CScoreEngine& e, const PaletteCall& c) { return e.ApplySlurTool(c.tool, c.rect); }
int RunPedal(CScoreEngine& e, const PaletteCall& c) { return e.ApplyPedalTool(c.tool, c.rect); }
int RunGlissando(CScoreEngine& e, const PaletteCall& c) { return e.ApplyGlissandoTool(c.tool, c.rect); }
int RunRepeat(CScoreEngine& e, const PaletteCall& c) { return e.ApplyRepeatTool(c.tool, c.rect.left, c.rect.top); }
// The text tool takes no tool id, and the replace and delete adapters below likewise pass on only
// the position.
int RunText(CScoreEngine& e, const PaletteCall& c) { return e.ApplyTextTool(c.rect); }
int RunGuitarChord(CScoreEngine& e, const PaletteCall& c) {
  return e.ApplyGuitarChordTool(c.tool, c.rect.left, c.rect.top);
}
int RunArpeggio(CScoreEngine& e, const PaletteCall& c) { return e.ApplyArpeggioTool(c.tool, c.rect); }
int RunReplaceObject(CScoreEngine& e, const PaletteCall& c) { return e.ReplaceObjectAtPoint(c.rect.left, c.rect.top); }
int RunDeleteObject(CScoreEngine& e, const PaletteCall& c) { return e.DeleteObjectAtPoint(c.rect.left, c.rect.top); }

// One row of the table: a dispatcher route and the adapter that serves it.
struct ToolRoute {
  PaletteRoute route;
  PaletteHandler handler;
};
constexpr ToolRoute kToolRoutes[] = {
    {PaletteRoute::kClef, &RunClef},
    {PaletteRoute::kKeySignature, &RunKey},
    {PaletteRoute::kTimeSignature, &RunTime},
    {PaletteRoute::kBarline, &RunBarline},
    {PaletteRoute::kTempo, &RunTempo},
    {PaletteRoute::kDynamics, &RunDynamics},
    {PaletteRoute::kNote, &RunNote},
    {PaletteRoute::kNoteHead, &RunNoteHead},
    {PaletteRoute::kArticulation, &RunArticulation},
    {PaletteRoute::kAccidental, &RunAccidental},
    {PaletteRoute::kTrill, &RunTrill},
    {PaletteRoute::kHairpin, &RunHairpin},
    {PaletteRoute::kSlur, &RunSlur},
    {PaletteRoute::kPedal, &RunPedal},
    {PaletteRoute::kGlissando, &RunGlissando},
    {PaletteRoute::kDeleteObject, &RunDeleteObject},
    {PaletteRoute::kRepeat, &RunRepeat},
    {PaletteRoute::kText, &RunText},
    {PaletteRoute::kGuitarChord, &RunGuitarChord},
    {PaletteRoute::kArpeggio, &RunArpeggio},
    {PaletteRoute::kReplaceObject, &RunReplaceObject},
};

// Stream header fields that follow the records (the rest is the block's own bookkeeping).
constexpr size_t kCopiedHeader = stream::kBlockSize;

}  // namespace

// Uninstalling walks the same table with null handlers, so exactly the routes set here are given
// back.
void InstallPaletteToolHandlers(bool install) {
  for (const ToolRoute& r : kToolRoutes) SetPaletteHandler(r.route, install ? r.handler : nullptr);
}

uint32_t PaletteEditMode() { return PaletteState().ModeFlags() & palette_tool::kModeMask; }

bool PaletteHiddenShown() { return (PaletteState().ModeFlags() & palette_tool::kHiddenShown) != 0; }

// Both bits must be set: flags of 0x20 or 0x40 alone give false.
bool PaletteToolChosen(int tool) { return (PaletteState().ToolFlags(tool) & 0x60) == 0x60; }

// Copies the stream from its start to the end of its records. Without a header or stream the copy
// stays empty, and then Changed answers false and Restore true without touching anything.
StaffRollback::StaffRollback(ScoreHeader* header, int row) : header_(header), row_(row) {
  const uint8_t* s = header ? CursorStream(header, row) : nullptr;
  if (s) bytes_.assign(s, s + stream::kRecords + StreamRecordsEnd(s));
}

bool StaffRollback::Changed() const {
  const uint8_t* s = bytes_.empty() ? nullptr : CursorStream(header_, row_);
  if (!s) return false;
  const size_t size = stream::kRecords + static_cast<size_t>(StreamRecordsEnd(s));
  // The size is compared first, which also keeps the record comparison within the saved bytes.
  // Then come the leading header fields and the records; the header bytes between the two are not
  // compared.
  return size != bytes_.size() || std::memcmp(s, bytes_.data(), kCopiedHeader) != 0 ||
         std::memcmp(s + stream::kRecords, bytes_.data() + stream::kRecords, size - stream::kRecords) != 0;
}

// Resizes the record area to its saved length and then copies the saved content over it. Returns
// false if the staff can't be reached, the resize fails or the bytes still differ at the end.
bool StaffRollback::Restore() {
  if (!Changed()) return true;
  uint8_t* s = CursorStream(header_, row_);
  StaffSlot* slot = CursorSlot(header_, row_);
  if (!s || !slot) return false;
  const int saved = static_cast<int>(bytes_.size() - stream::kRecords);
  const int now = StreamRecordsEnd(s);
  // Resize right after the opening record, then copy the saved records and header over.
  slot->current = s[stream::kRecords + record::kLength];
  // Only one of the two resizes can apply. With 300 bytes saved and 340 now, 40 are removed; with
  // 260 now, a gap of 40 is opened.
  if (now > saved && !StreamRemoveBytes(header_, row_, now - saved)) return false;
  if (now < saved && !StreamOpenGap(header_, row_, saved - now)) return false;
  // The stream is asked for again, since resizing may have moved it.
  s = CursorStream(header_, row_);
  std::memcpy(s, bytes_.data(), kCopiedHeader);
  // The header is restored in two pieces, the leading fields above and here the bytes from
  // kRecordsEnd up to kTextLength. What lies outside them stays as the resize left it.
  std::memcpy(s + stream::kRecordsEnd, bytes_.data() + stream::kRecordsEnd, stream::kTextLength - stream::kRecordsEnd);
  std::memcpy(s + stream::kRecords, bytes_.data() + stream::kRecords, static_cast<size_t>(saved));
  // The row's cursor may still point at records of the refused edit, so it is rewound.
  CursorRewindStaff(header_, row_);
  return !Changed();
}
