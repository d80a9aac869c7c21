/*
 * Maps pitches to logical rows, draws the piano keys and row lines from that mapping, and lets the
 * mouse play and stretch the keys. KeyFromLogY and GetKeyLogRange are the two directions of the
 * mapping, and the drawing and hit areas are built on them. DrawKeys creates one tracker per key
 * drawn, with the same pixel rectangle as the key. Those trackers share g_soundingKey: a press
 * sets it, a move with the button held compares against it, and a release clears it. A finished
 * stretch ends in ApplyZoom, which changes the view's strip width and vertical extent.
 */
#include "midi_views/keyboard_strip.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "midi/engine/instrument_names.h"
#include "midi/engine/midi_player.h"
#include "midi/model/midi_track.h"
#include "midi_views/mid_dc.h"
#include "midi_views/mid_doc.h"
#include "midi_views/mid_view.h"
#include "platform/ui/draw_context.h"

// y = 0 gives 6144 / 128 = 48, which is note 60. The top edge 6144 would give 96 and is held at
// 95. The subtraction runs in 64 bits so that extreme coordinates do not overflow.
int CKeyBoard::KeyFromLogY(int32_t y) {
  const int64_t key = (int64_t{y} - logYmin) / kKeyUnits;
  return static_cast<int>(std::clamp<int64_t>(key, 0, kKeyCount - 1));
}

void CKeyBoard::GetKeyLogRange(int key, int32_t* bottom, int32_t* top) {
  const int32_t b = key * kKeyUnits + logYmin;
  if (bottom) *bottom = b;
  if (top) *top = b + kKeyUnits;
}

bool CKeyBoard::IsBlackNote(int note) {
  // The second modulo brings negative notes into 0..11 as well.
  switch (((note % 12) + 12) % 12) {
    case 1: case 3: case 6: case 8: case 10: return true;
    default: return false;
  }
}

// RECT lists left, top, right, bottom, and top is the larger value because logical y grows
// upwards. C and F have a black key only above, E and B only below, the other white keys on both
// sides. Middle C covers 0 to 192 and the D above it 192 to 448, so they meet in the middle of the
// black row.
RECT CKeyBoard::KeyRect(int key, int32_t left, int32_t right) {
  const int note = key + kFirstNote;
  int32_t b = 0;
  GetKeyLogRange(key, &b, nullptr);
  if (IsBlackNote(note)) return RECT{left, b + kKeyUnits, left + (right - left) * 3 / 4, b};
  switch (note % 12) {
    case 0:
    case 5: return RECT{left, b + 192, right, b};
    case 4:
    case 11: return RECT{left, b + kKeyUnits, right, b - 64};
    default: return RECT{left, b + 192, right, b - 64};
  }
}

// The extra key on each side is needed because a white key reaches half a row outside its own. The
// band's ends may come in either order.
bool CKeyBoard::KeyRange(int32_t bottom, int32_t top, int* first, int* last) {
  if (top < bottom) std::swap(top, bottom);
  int low = KeyFromLogY(bottom);
  low = low <= 1 ? 0 : low - 1;
  const int high = std::min(kKeyCount - 1, KeyFromLogY(top) + 1);
  *first = low;
  *last = high;
  return low <= high;
}

// For a strip 60 pixels wide with keys 16 high this is min(12, 10) = 10. The floor of 1 matters
// because a font height of 0 asks for a default size.
int CKeyBoard::LabelHeight(const CMidDC& dc, const RECT& strip) {
  const int width = std::abs(dc.LPtoDPSizeX(strip.right - strip.left));
  const int key = std::abs(dc.LPtoDPSizeY(kKeyUnits));
  return std::max(1, std::min(width / 5, key * 85 / 128));
}

void CKeyBoard::DrawKeys(CMidView& view, CMidDC& dc, TrackerList* trackers, const RECT& update, const RECT& strip,
                         const RECT&, uint32_t nameSet) const {
  DrawContext* context = dc.Context();
  int first = 0, last = 0;
  if (!context || !KeyRange(update.bottom, update.top, &first, &last)) return;
  LOGFONT lf;
  lf.lfHeight = -LabelHeight(dc, strip);
  lf.lfWeight = 600;
  lf.lfCharSet = 0;          // ANSI
  lf.lfOutPrecision = 4;     // TrueType
  std::strncpy(lf.lfFaceName, "Arial", sizeof lf.lfFaceName - 1);
  DcFont font;
  font.CreateFontIndirect(lf);
  const DcFont* oldFont = context->SelectFont(&font);
  static const DcBrush kWhite(0x00FFFFFF), kBlack(0x00000000);
  static const DcPen kOutline(PS_SOLID, 1, 0x00000000);
  const DcPen* oldPen = context->SelectPen(&kOutline);
  const DcBrush* oldBrush = context->CurrentBrush();
  context->SetBkMode(TRANSPARENT);
  const uint32_t oldAlign = context->SetTextAlign(TA_RIGHT | TA_BOTTOM);
  // White rectangles run under the black rows, so a single pass by pitch would paint over parts of
  // the black keys.
  for (const bool black : {false, true}) {
    context->SelectBrush(black ? &kBlack : &kWhite);
    // Near white (250 in each channel) on black keys, near black (10 in each) on white ones.
    context->SetTextColor(black ? 16448250 : 657930);
    for (int key = first; key <= last; ++key) {
      const int note = key + kFirstNote;
      if (IsBlackNote(note) != black) continue;
      const RECT r = dc.LPtoDPOrderedRect(KeyRect(key, strip.left, strip.right));
      // The extra pixel makes up for the right and bottom edges that a GDI rectangle leaves out,
      // so neighbouring outlines share a line.
      context->Rectangle(r.left, r.top, r.right + 1, r.bottom + 1);
      if (trackers) {
        auto t = std::make_unique<CKeyTracker>(&view, note);
        const uint32_t id = CKeyTracker::kId;
        t->SetObject(&id, nullptr, &r);
        t->SetStyle(black ? CKeyTracker::kBlackStyle : CKeyTracker::kWhiteStyle, 0, 0);
        trackers->Add(std::move(t), false);
      }
      // C keys and the keys the name set names carry a label, on the baseline 42 units up the row.
      if (note % 12 != 0 && !SetNamesDrum(static_cast<int>(nameSet), note)) continue;
      int32_t b = 0;
      GetKeyLogRange(key, &b, nullptr);
      const std::string label = KeyLabelText(note, static_cast<int>(nameSet)).toStdString();
      context->TextOut(r.right - 2, dc.LPtoDPY(b + 42), label);
    }
  }
  // The font is local and the context outlives it, so the former selections go back before
  // returning.
  context->SetTextAlign(oldAlign);
  context->SelectBrush(oldBrush);
  context->SelectPen(oldPen);
  context->SelectFont(oldFont);
}

void CKeyBoard::DrawKeyRows(CMidDC& dc, const RECT& update, const RECT& notes) const {
  DrawContext* context = dc.Context();
  int first = 0, last = 0;
  if (!context || !KeyRange(update.bottom, update.top, &first, &last)) return;
  const int32_t low = std::min(update.bottom, update.top), high = std::max(update.bottom, update.top);
  static const DcPen kRow(PS_SOLID, 1, 0x00000000);
  const DcPen* oldPen = context->SelectPen(&kRow);
  const int left = std::min(dc.LPtoDPX(notes.left), dc.LPtoDPX(notes.right));
  const int right = std::max(dc.LPtoDPX(notes.left), dc.LPtoDPX(notes.right));
  for (int key = first; key <= last; ++key) {
    int32_t b = 0;
    GetKeyLogRange(key, &b, nullptr);
    // KeyRange adds a key on each side, so its outer lines can miss the band: for 0 to 128 the
    // lines at -128 and 256 are skipped.
    if (b + 64 < low || b - 64 > high) continue;
    const int y = dc.LPtoDPY(b);
    context->MoveTo(left, y);
    context->LineTo(right, y);
  }
  context->SelectPen(oldPen);
}

// ---- CKeyTracker ----

namespace {

// The note the strip sounds while the button is held over it; 0 when none.
int g_soundingKey = 0;

}  // namespace

// The display channel counts from 1, and 0 falls back to the first channel. The track's map entry
// holds the port above the low four bits and the channel in them: 35 means port 2, channel 3. The
// entry 4095 stands for no mapping, which keeps the channel and uses port 0.
void CKeyTracker::Sound(CMidView& view, int note) {
  CMidDoc* doc = view.GetMidDoc();
  if (!doc) return;
  const int channel = std::max(0, view.GetDisplayChannel() - 1);
  int entry = 4095;
  if (const CMidiTrack* t = doc->sequence.GetTrack(view.GetDisplayTrack())) entry = t->channel_map(channel);
  const int port = entry == 4095 ? 0 : entry >> 4;
  doc->player().PlayPreviewNote(entry == 4095 ? channel : entry & 15, note, 127, port, false);
  // Notes on the strip start at 12, so 0 is free to mean that none sounds.
  g_soundingKey = note;
}

int CKeyTracker::OnButtonDown(CMidView* owner, unsigned buttons, int x, int y, int forcedHandle) {
  if (!owner || forcedHandle) return kNotConcerned;
  const int h = HitTest(x, y);
  if (h == kNone) return kNotConcerned;
  Sound(*owner, note_);
  // The move handle only sounds the key; an edge starts a stretch.
  if (h == kInside) return kHandled;
  return CMidTracker::OnButtonDown(owner, buttons, x, y, 0);
}

int CKeyTracker::OnMouseMove(CMidView* owner, unsigned buttons, int x, int y, int handle) {
  // A nonzero sounding key shows that the press began on the strip. During a stretch the base
  // class gets the moves instead.
  if (owner && (buttons & Qt::LeftButton) && !InGesture() && g_soundingKey != 0) {
    if (!IsHit(x, y)) return kNotConcerned;
    // Without this comparison the note would be struck again at every small move within the key.
    if (g_soundingKey != note_) Sound(*owner, note_);
    return kHandled;
  }
  return CMidTracker::OnMouseMove(owner, buttons, x, y, handle);
}

int CKeyTracker::OnButtonUp(CMidView* owner, unsigned buttons, int x, int y) {
  g_soundingKey = 0;
  // Read before the base class handles the release, since that call may end the drag.
  const bool dragged = IsDragging();
  const int answer = CMidTracker::OnButtonUp(owner, buttons, x, y);
  if (answer != kNotConcerned && owner && dragged) ApplyZoom(*owner, rect, dragRect);
  return answer;
}

// Widening a key from 60 to 90 pixels turns a strip width of 100 into 150. Doubling the key height
// halves the vertical extent, because fewer logical units then fill the window. Sizes that are
// unchanged, zero or negative leave their direction alone.
void CKeyTracker::ApplyZoom(CMidView& view, const RECT& before, const RECT& after) {
  const int oldWidth = before.right - before.left, newWidth = after.right - after.left;
  const int oldHeight = before.bottom - before.top, newHeight = after.bottom - after.top;
  if (newWidth != oldWidth && oldWidth > 0 && newWidth > 0) {
    const int width = static_cast<int>(int64_t{view.Mapping().KeybWidth} * newWidth / oldWidth);
    view.SetKeybWidth(std::clamp(width, 16, 400));
  }
  const ViewMapping& m = view.Mapping();
  int32_t yExtent = m.WindYExt;
  if (newHeight != oldHeight && oldHeight > 0 && newHeight > 0)
    yExtent = static_cast<int32_t>(std::clamp<int64_t>(int64_t{m.WindYExt} * oldHeight / newHeight, 1, INT32_MAX));
  // The middle of the key before the stretch is the vertical anchor; horizontally the extent is
  // passed on unchanged with the window's centre.
  const int32_t anchor = view.MidDC().DPtoLPY((before.top + before.bottom) / 2);
  view.SetZoom(m.WindXExt, yExtent, m.WindXOrg + m.WindXExt / 2, anchor);
}
