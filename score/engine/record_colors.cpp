/*
 * Chooses the colour in which a record is drawn from the view settings, the drawing context and
 * the record's own flags. GetObjectColor and GetStemColor differ only in how they find the voice;
 * both then pass through ColorOf.
 */
#include "score/engine/record_colors.h"

#include <cstring>

#include "platform/bytes.h"
#include "score/model/record_fields.h"
#include "score/model/score_blocks.h"

namespace {

// The tests run from weakest to strongest and the last match wins, so their order is the priority.
// A selected record on a greyed inactive staff gets the selection colour, but the controller greys
// cover even that.
COLORREF ColorOf(const ViewColors& view, const ColorContext& ctx, const uint8_t* record, bool voiced, int voice) {
  const uint8_t flags = record[record::kFlags];
  COLORREF color = view.normal;
  if (voiced) color = GetVoiceColor(view, ctx, voice, color);
  if (ctx.showHidden && (flags & record::kHidden)) {
    if (voiced && (view.ColorMode() == 1 || view.ColorMode() == 2))
      color = voice == -1 ? view.noVoice : view.hiddenVoice[((voice % 4) + 4) % 4];
    else
      color = view.hidden;
  }
  if (ctx.isShapeEditable && ctx.isShapeEditable(record)) color = kEditShapeColor;
  if ((view.flags & ViewColors::kGreyInactive) && !ctx.activeStaff) color = kInactiveStaffColor;
  if ((flags & record::kSelected) || ctx.systemSelected) color = kSelectionColor;
  if (view.ControllerGreys()) color = view.greyed;
  // Row 3 drops every colour chosen so far, selection included; only the controller background
  // still overrides it.
  if (ctx.row == 3) color = view.normal;
  if (ctx.controllerBackground) color = view.greyed;
  return color;
}

}  // namespace

// Reads fixed little-endian offsets up to byte 104, so the record must hold at least 105 bytes.
// Fields not read here keep their defaults.
ViewColors ViewColors::FromSettings(const uint8_t* s) {
  ViewColors v;
  v.flags = GetLE32(s, 0);
  v.normal = GetLE32(s, 16);
  v.greyed = GetLE32(s, 20);
  v.hidden = GetLE32(s, 60);
  v.noVoice = GetLE32(s, 68);
  for (int i = 0; i < 4; ++i) {
    v.voice[i] = GetLE32(s, 72 + 4 * i);
    v.hiddenVoice[i] = GetLE32(s, 88 + 4 * i);
  }
  v.controllerMode = s[104];
  return v;
}

bool IsRecordVisible(bool printing, uint8_t flags, bool showHidden) {
  if (!(flags & record::kHidden)) return true;
  return !printing && ((flags & record::kSelected) || showHidden);
}

COLORREF GetVoiceColor(const ViewColors& view, const ColorContext& ctx, int voice, COLORREF color) {
  switch (view.ColorMode()) {
    case 1: return voice == -1 ? view.noVoice : view.voice[((voice % 4) + 4) % 4];
    case 2:
      if (voice == -1) return view.noVoice;
      return ctx.instrumentColor ? ctx.instrumentColor(voice) : color;
    default: return color;
  }
}

// Leaves `voice` untouched for other tags, so the -1 set by GetObjectColor survives.
bool RecordVoice(const uint8_t* rec, int* voice) {
  auto is = [rec](const char* tag) { return std::memcmp(rec, tag, 4) == 0; };
  if (is("all8") || is("cres")) {
    *voice = Get16(rec, line_mark::kVoice);
    return true;
  }
  if (is("dyna") || is("tieb") || is("tril") || is("slur")) {
    *voice = Get16(rec, span::kVoice);
    return true;
  }
  return false;
}

COLORREF GetObjectColor(const ViewColors& view, const ColorContext& ctx, const uint8_t* record) {
  int voice = -1;
  const bool voiced = RecordVoice(record, &voice);
  return ColorOf(view, ctx, record, voiced, voice);
}

COLORREF GetStemColor(const ViewColors& view, const ColorContext& ctx, const uint8_t* stem) {
  // The mask gives 0 to 63, never -1, so a stem does not get the noVoice colour. In mode 1, voice
  // 5 uses voice[1].
  return ColorOf(view, ctx, stem, true, stem[stem::kVoice] & 0x3F);
}
