// Small engine services of the edit commands: the default time signature, the chord a note would
// join, a stem's selection toggled, and fonts scaled from the page resolution to a device.
#include <cstdlib>

#include "platform/bytes.h"
#include "platform/win_types.h"
#include "score/engine/row_guard.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_context.h"
#include "score/model/block_cursor.h"
#include "score/model/chord_editing.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/score_blocks.h"
#include "score/model/staff_stream.h"
#include "score/model/system_signs.h"

int CScoreEngine::InsertDefaultTimeSignature() {
  ScoreHeader* h = Header();
  if (!h || CursorGetDepth(h, 0) < kDepthPart) return 1;
  CursorLeaveTo(h, 0, kDepthPart);
  if (!CursorEnterPage(h, 0, 0) || !CursorEnterSystem(h, 0, 0) || !CursorEnterStaff(h, 0, 0)) return 1;
  CStaffContext ctx;
  if (!ctx.Setup(h, 0, nullptr)) return 1;
  const int spacing = ctx.lineSpacing[CStaffContext::kScore];
  SystemInsertTimeSignature(h, ShortPoint{static_cast<int16_t>(ctx.scoreOriginX + 4 * spacing),
                                          static_cast<int16_t>(ctx.scoreOriginY)},
                            0, 4, 0);
  return 1;
}

int CScoreEngine::FindChordForNote(int x, int y, int voice) {
  ScoreHeader* h = Header();
  if (!h || CursorGetDepth(h, 0) < kDepthStaff) return -1;
  RowGuard keep0(h, 0), keep3(h, 3);
  const int stem = StaffFindChordForNote(h, ShortPoint{static_cast<int16_t>(x), static_cast<int16_t>(y)}, voice);
  const int column = stem > 0 && CursorSlot(h, 0) ? CursorSlot(h, 0)->chord : -1;
  return static_cast<int16_t>(column);
}

int CScoreEngine::ToggleStemSelection(int x, int y, uint8_t* selected) {
  ScoreHeader* h = Header();
  if (selected) *selected = 0;
  if (!h || CursorGetDepth(h, 0) < kDepthStaff) return -1;
  const int stem = StaffFindChordForNote(h, ShortPoint{static_cast<int16_t>(x), static_cast<int16_t>(y)}, 0);
  StaffSlot* slot = CursorSlot(h, 0);
  uint8_t* s = CursorStream(h, 0);
  if (stem < 1 || !slot || !s || slot->chord < 0 || stem > StreamSendOffset(s) ||
      RecordGetKind(StreamRecordAt(s, stem)) != kKindStem)
    return -1;
  uint8_t* stemRec = StreamRecordAt(s, stem);
  uint8_t* column = StreamRecordAt(s, slot->chord);
  BlockCursor* c = CursorRow(h, 0);
  const bool on = !(stemRec[record::kFlags] & record::kSelected);
  auto set = [](uint8_t* byte, uint8_t bit, bool value) {
    *byte = static_cast<uint8_t>(value ? *byte | bit : *byte & ~bit);
  };
  set(&stemRec[record::kFlags], record::kSelected, on);
  set(&column[record::kFlags], record::kSelected, on);
  // The staff, system and page keep their marks while a stem of the staff stays selected.
  const bool marked = on || CountSelectedStems() > 0;
  set(&s[0], 0x80, marked);
  set(&c->systemBlock[0], 0x40, marked);
  set(&c->pageBlock[0], 0x40, marked);
  if (selected) *selected = on ? 1 : 0;
  return stem;
}

LOGFONT* CScoreEngine::ScaleFontForDevice(LOGFONT* out, const LOGFONT& in, int row, DrawContext* dc,
                                           const CScaleRatio* zoom) {
  if (!out) return out;
  *out = in;
  ScoreHeader* h = Header();
  const uint8_t* format = h ? CursorGetPageFormat(h, row) : nullptr;
  const int resolution = format ? Get16(format, page_format::kDpi) : 0;
  // A printer measures text as the screen shows it.
  const int device = dc && !dc->IsPrinting() ? dc->GetDeviceCaps(LOGPIXELSY) : kScreenDpi;
  int height = in.lfHeight;
  if (resolution > 0 && device > 0) height = static_cast<int>(static_cast<int64_t>(in.lfHeight) * resolution / device);
  int width = in.lfWidth;
  if (zoom) {
    // A negative height is a character height: its size is zoomed, so 1:1 keeps it (the ratio
    // rounds negative values toward zero).
    const auto size = [zoom](int v) { return v < 0 ? -zoom->Scale(-v) : zoom->Scale(v); };
    height = size(height);
    width = size(width);
  }
  out->lfHeight = height == 0 ? -1 : height;
  out->lfWidth = width;
  return out;
}
