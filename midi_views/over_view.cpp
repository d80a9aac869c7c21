/*
 * Shows a song's tracks as horizontal bands stacked downward, with name cells at the left, a ruler
 * on top and the notes of the visible time in each band. Two vertical mappings take turns in m_
 * and dc_: the stacking scale, where band k starts at -k * kBandHeight, and a pitch scale per
 * band. DrawAreas works out the pitch scales and leaves them in bands_; GetMidDC later lends dc_
 * with one of them, and ReleaseMidDC must give it back before another can be lent. Scrolling and
 * hit tests use the stacking scale, and OnUpdate drops the cached pitch range and drawing when the
 * song changes.
 */
#include "midi_views/over_view.h"

#include <QFont>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "midi/model/midi_track.h"
#include "midi_views/mid_doc.h"
#include "midi_views/midi_view_services.h"
#include "midi_views/track_labels.h"
#include "platform/ui/draw_context.h"
#include "platform/ui/key_state.h"

namespace {

constexpr COLORREF kCornerFill = 0x00E0E0E0;
constexpr COLORREF kMarked = 0x00C0C0C0;

// The key scale of a note: 128 units a key, note 60 at 0.
int32_t KeyBottom(int note) { return (note - 60) * 128; }
// The top of a key is the bottom of the next one, so rows meet without a gap: note 72 spans 1536
// to 1664.
int32_t KeyTop(int note) { return (note - 60) * 128 + 128; }

}  // namespace

// The extents have opposite signs, so logical y grows upward while pixels grow downward, at 8
// units a pixel (4096 / 512). The vertical bar's existing connections to this view are cut,
// because its values here are band positions that ScrollBands has to interpret.
COverView::COverView(QWidget* parent) : CMidView(kOverview, parent) {
  m_.WindYOrg = 0;
  m_.WindYExt = 4096;
  m_.ViewYOrg = kUnsetYOrg;
  m_.ViewYExt = -512;
  RegisterOverviewCommands();
  disconnect(vbar_, &QScrollBar::valueChanged, this, nullptr);
  connect(vbar_, &QScrollBar::valueChanged, this, [this](int value) {
    if (!settingBars_) ScrollBands(kThumb, value);
  });
}

// Gives the track numbers in band order, so an index into the result is a band's place from the
// top. Track numbers run from 0 to 126, which leaves 127 free to mean no track. Empty without a
// document.
std::vector<int> COverView::BandTracks() const {
  std::vector<int> tracks;
  CMidDoc* doc = GetMidDoc();
  if (!doc) return tracks;
  const bool hideTrack0 = doc->sequence.track0IsTempo && !showTrack0_;
  const CMidiSequence& song = doc->sequence;
  for (int n = song.GetFirstTrackIndex(); n >= 0 && n < 127; n = song.GetNextTrackIndex(n))
    if (!(n == 0 && hideTrack0)) tracks.push_back(n);
  return tracks;
}

bool COverView::CanToggleShowTrack0() const {
  CMidDoc* doc = GetMidDoc();
  return doc && doc->sequence.track0IsTempo;
}

void COverView::ToggleShowTrack0() {
  showTrack0_ = !showTrack0_;
  backingValid_ = false;
  UpdateVertScroll(true, true);
  update();
}

// Height in this view tells the band and not the key, so the pitch text that the base class fills
// in would mislead and is emptied.
void COverView::GetPointInfo(POINT point, QString* timeText, QString* pitchText) {
  CMidView::GetPointInfo(point, timeText, pitchText);
  pitchText->clear();
}

// The bottom is negative because the bands go down from logical 0.
RECT COverView::GetUsedArea() const {
  CMidDoc* doc = GetMidDoc();
  return RECT{doc ? doc->usedStart : 0, 0, doc ? doc->usedEnd : 0, -BandCount() * kBandHeight};
}

// A null context keeps the one already attached and just brings the mapping up to date, as the
// scroll and hit-test methods need before they convert coordinates.
void COverView::SetupMapping(DrawContext* context) {
  if (context) dc_.Attach(context);
  const RECT c = ClientRect();
  // The vertical origin is the top of the note area.
  m_.ViewYOrg = m_.AxesWidth;
  // While a band's mapping is lent out, dc_ must keep it, so the stacking scale is not applied
  // over it.
  if (!bandMapping_) {
    ApplyMapping();
  }
  StoreAreaExtents(c);
}

// Bar values run opposite to the origin, with 0 as the lowest scroll position. With 5 bands and
// room for 3, the range is -2 to 0 bands: at the top (a = 0) the bar stands at -2, and with the
// origin at -2 it stands at 0. The thumb case of ScrollBands undoes the same formula, so the two
// must change together.
void COverView::UpdateVertScroll(bool keepRange, bool) {
  SetupMapping(nullptr);
  const RECT c = ClientRect();
  const int32_t t = BandCount() * kBandHeight;
  const int32_t a = dc_.DPtoLPY(m_.AxesWidth), b = dc_.DPtoLPY(c.bottom);
  const int32_t g = a - t - b;
  int low = 0, high = 0, position = 0;
  if (g < 0) {
    low = g;
    // g is the room left once the bands are counted; negative means that they do not fit, and it
    // is then also the lowest origin allowed.
    position = g - a;
  } else if (a < 0 || -t < b) {
    // The bands fit but the origin is off 0, so the bar gets a range with which the user can
    // scroll back.
    low = -t;
    position = -t - a;
  } else {
    low = keepRange ? -t : 0;
  }
  // Setting the range or value makes the bar emit valueChanged; the flag keeps the handler from
  // taking that as a scroll by the user.
  settingBars_ = true;
  vbar_->setRange(low, high);
  vbar_->setSingleStep(kBandHeight);
  vbar_->setPageStep(std::max<int32_t>(kBandHeight, a - b));
  vbar_->setValue(std::clamp(position, low, high));
  settingBars_ = false;
}

// Moves the origin, which is 0 with the first band at the top and negative further down. It is
// clamped between `lowest` and 0, so the last band cannot be scrolled above the bottom edge, and a
// song that fits stays at 0.
void COverView::ScrollBands(int code, int position) {
  SetupMapping(nullptr);
  const RECT c = ClientRect();
  const int32_t h = std::abs(dc_.DPtoLPY(m_.AxesWidth) - dc_.DPtoLPY(c.bottom));
  const int32_t lowest = std::min<int32_t>(0, h - BandCount() * kBandHeight);
  // 64 bits keep the steps from overflowing before the clamp brings the value back into range.
  int64_t origin = m_.WindYOrg;
  switch (code) {
    case kLineBack: origin += kBandHeight; break;
    case kLineForward: origin -= kBandHeight; break;
    // A page is the whole bands that fit, and at least one: room for 3.5 bands moves by 3.
    case kPageBack: origin += int64_t{kBandHeight} * std::max(1, h / kBandHeight); break;
    case kPageForward: origin -= int64_t{kBandHeight} * std::max(1, h / kBandHeight); break;
    // Inverse of the position set in UpdateVertScroll: with `lowest` at -2 bands, a thumb at -2
    // gives origin 0 and a thumb at 0 gives -2.
    case kThumb: origin = int64_t{lowest} - position; break;
    case kToStart: origin = 0; break;
    case kToEnd: origin = lowest; break;
    default: return;
  }
  origin = std::clamp<int64_t>(origin, lowest, 0);
  ApplyWindYOrg(static_cast<int32_t>(origin));
}

// Finds the track under a pixel row, or 127 over the ruler, above the first band or below the
// last. A point 2.5 bands down divides to index 2, the third band.
int COverView::TrackAtY(int y) {
  SetupMapping(nullptr);
  const std::vector<int> tracks = BandTracks();
  const int32_t logical = dc_.DPtoLPY(y);
  if (y < m_.AxesWidth || logical > 0) return 127;
  const int32_t k = -logical / kBandHeight;
  return k >= 0 && k < static_cast<int32_t>(tracks.size()) ? tracks[static_cast<size_t>(k)] : 127;
}

// Lends dc_ set to the pitch scale of the track's band, as the last DrawAreas left it, so a scroll
// counts after the next drawing. Null when a band is already lent, nothing has been drawn or the
// track has no band; otherwise the caller must call ReleaseMidDC, since the stacking scale is held
// in saved_ until then.
CMidDC* COverView::GetMidDC(int track) {
  if (bandMapping_ || bands_.empty()) return nullptr;
  for (const Band& band : bands_) {
    if (band.track != track) continue;
    saved_[0] = m_.WindYOrg;
    saved_[1] = m_.WindYExt;
    saved_[2] = m_.ViewYOrg;
    saved_[3] = m_.ViewYExt;
    m_.WindYOrg = band.windYOrg;
    m_.WindYExt = band.windYExt;
    m_.ViewYOrg = band.viewYOrg;
    m_.ViewYExt = band.viewYExt;
    ApplyMapping();
    bandMapping_ = true;
    return &dc_;
  }
  return nullptr;
}

// Puts the stacking scale back; without a loan it does nothing, so an extra call does no harm.
void COverView::ReleaseMidDC() {
  if (!bandMapping_) return;
  m_.WindYOrg = saved_[0];
  m_.WindYExt = saved_[1];
  m_.ViewYOrg = saved_[2];
  m_.ViewYExt = saved_[3];
  bandMapping_ = false;
  ApplyMapping();
}

void COverView::DrawNameCells(DrawContext& context, const std::vector<int>& tracks) {
  CMidDoc* doc = GetMidDoc();
  QPainter* painter = context.Painter();
  if (!doc || !painter) return;
  const int bandPixels = std::abs(dc_.LPtoDPSizeY(kBandHeight));
  QFont font(QStringLiteral("Liberation Serif"));
  // Two fifths of the band height, at most the strip's width: a 50-pixel band gets a 20-pixel
  // font. Qt needs a size above 0, hence the floor of 1.
  font.setPixelSize(std::max(1, std::min(bandPixels * 2 / 5, static_cast<int>(m_.KeybWidth))));
  painter->save();
  painter->setFont(font);
  for (size_t k = 0; k < tracks.size(); ++k) {
    const int top = dc_.LPtoDPY(-static_cast<int32_t>(k) * kBandHeight);
    // Converted from the next band's logical top instead of adding a pixel height, so rounding
    // cannot open gaps between cells.
    const int bottom = dc_.LPtoDPY(-static_cast<int32_t>(k + 1) * kBandHeight);
    const CMidiTrack* t = doc->sequence.GetTrack(tracks[k]);
    if (!t) continue;
    const bool selected = t->flags() & CMidiTrack::kSelected;
    const QRect cell(0, top, m_.KeybWidth, bottom - top);
    painter->fillRect(cell, selected ? QColor(200, 200, 255) : QColor(240, 240, 240));
    painter->setPen(Qt::black);
    // Qt draws a rectangle's outline one pixel beyond its width and height, so it is shrunk to
    // stay inside the cell.
    painter->drawRect(cell.adjusted(0, 0, -1, -1));
    const int dx = bandPixels / 5, dy = bandPixels / 10;
    std::string name = t->GetName(6);
    if (name.size() > 80) name.resize(80);
    painter->drawText(cell.adjusted(dx, dy, -dx, -dy), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                      QString::fromStdString(name));
  }
  painter->restore();
}

// Paints from the outside in: strip and corner, ruler, band frames, selection, grid, then notes on
// top. Each part sets its own clip and clears it afterwards, because IntersectClipRect can only
// narrow the current one.
void COverView::DrawAreas(DrawContext& context) {
  CMidDoc* doc = GetMidDoc();
  const RECT c = ClientRect();
  const RECT strip{c.left, m_.AxesWidth, m_.KeybWidth, c.bottom};
  const RECT notes{m_.KeybWidth, m_.AxesWidth, c.right, c.bottom};
  const RECT ruler{m_.KeybWidth, c.top, c.right, m_.AxesWidth};
  const DcBrush stripBrush(kCornerFill);
  context.FillRect(RECT{c.left, c.top, c.right, m_.AxesWidth}, stripBrush);
  context.FillRect(strip, stripBrush);
  if (!doc) return;
  // A song without a separate track 0 always shows it.
  if (!doc->sequence.track0IsTempo) showTrack0_ = true;
  const std::vector<int> tracks = BandTracks();
  MidiDrawingService& drawing = Drawing();
  context.IntersectClipRect(strip);
  DrawNameCells(context, tracks);
  // The cells' trackers: a click selects the track, the right button opens its properties, a
  // double click its piano roll, a stretch zooms.
  const int bandPixels = std::abs(dc_.LPtoDPSizeY(kBandHeight));
  // dc_ has no context during DrawTrackLabels; it must be attached again before the title and
  // ruler are drawn.
  dc_.Detach();
  DrawTrackLabels(*this, dc_, &trackers_, strip, RECT{c.left, dc_.LPtoDPY(0), m_.KeybWidth, c.bottom}, bandPixels,
                  showTrack0_);
  dc_.Attach(&context);
  context.SelectClipRect(nullptr);
  // The corner is the song's title box.
  const RECT corner{c.left, c.top, m_.KeybWidth, m_.AxesWidth};
  context.IntersectClipRect(corner);
  DrawSongTitle(*this, dc_, &trackers_, corner, corner);
  context.SelectClipRect(nullptr);
  context.IntersectClipRect(ruler);
  drawing.DrawRuler(*this, dc_, dc_.ExtentRect(CMidDC::kRulerArea));
  context.SelectClipRect(nullptr);

  // The pitch scale of the visible time range.
  const RECT area = dc_.ExtentRect(CMidDC::kNoteArea);
  const int32_t start = std::min(area.left, area.right), end = std::max(area.left, area.right);
  // The range is searched again just when the visible time changes or OnUpdate has marked it
  // invalid. Low starts above and high below any pitch, so a low still at 0x7FFF means that no
  // note was found and the default range is used.
  if (!pitchRange_.valid || pitchRange_.start != start || pitchRange_.end != end) {
    pitchRange_ = PitchRange{true, start, end, 0x7FFF, -1};
    doc->sequence.GetPitchRange(&pitchRange_.low, &pitchRange_.high, start, end, 127);
  }
  int low = pitchRange_.low, high = pitchRange_.high;
  if (low == 0x7FFF || high < low) low = kNoNotesLow, high = kNoNotesHigh;
  // One scale serves all bands, so equal heights mean equal pitches in each. Notes 48 to 72 give
  // -1536 to 1664, which is 25 keys of 128 units.
  logYMin_ = KeyBottom(low);
  logYMax_ = KeyTop(high);

  bands_.clear();
  // One more edge than there are bands: band k lies between edges[k] and edges[k + 1], and
  // neighbours share the same pixel row.
  std::vector<int> edges(tracks.size() + 1);
  for (size_t k = 0; k <= tracks.size(); ++k) edges[k] = dc_.LPtoDPY(-static_cast<int32_t>(k) * kBandHeight);
  int left = m_.KeybWidth, right = c.right;
  // The frames cover just the used time of the song, cut to the visible part.
  left = std::max(left, dc_.LPtoDPX(doc->usedStart));
  const int usedRight = dc_.LPtoDPX(doc->usedEnd);
  if (usedRight < right) right = usedRight + 1;
  context.IntersectClipRect(notes);
  const DcPen black(PS_SOLID, 1, 0x00000000);
  const DcBrush white(0x00FFFFFF), grey(kMarked);
  const DcPen* oldPen = context.SelectPen(&black);
  const DcBrush* oldBrush = context.SelectBrush(&white);
  for (size_t k = 0; k < tracks.size(); ++k) {
    // The bottom row of a Rectangle is exclusive, so the extra pixel lays this frame's lower line
    // on the next frame's upper one.
    context.Rectangle(left, edges[k], right, edges[k + 1] + 1);
    const CMidiTrack* t = doc->sequence.GetTrack(tracks[k]);
    if (doc->selStart < doc->selEnd && t && (t->flags() & CMidiTrack::kSelected))
      context.FillRect(RECT{dc_.LPtoDPX(doc->selStart) + 1, edges[k] + 1, dc_.LPtoDPX(doc->selEnd) + 1, edges[k + 1]}, grey);
  }
  context.SelectPen(oldPen);
  context.SelectBrush(oldBrush);
  drawing.DrawGrid(*this, dc_, area);

  // Each band's notes in the pitch scale, 2 pixels in from its edges.
  const SIZE oldMin = dc_.SetMinRectSize(4, 4);
  const int32_t saved[4] = {m_.WindYOrg, m_.WindYExt, m_.ViewYOrg, m_.ViewYExt};
  m_.WindYOrg = logYMax_;
  m_.WindYExt = std::max(1, logYMax_ - logYMin_);
  for (size_t k = 0; k < tracks.size(); ++k) {
    Band band;
    band.track = tracks[k];
    band.windYOrg = m_.WindYOrg;
    band.windYExt = m_.WindYExt;
    band.viewYOrg = edges[k] + 2;
    // A 40-pixel band gets an extent of -36, which puts the highest key 2 pixels below the upper
    // edge and the lowest 2 above the lower one. At 4 pixels or less no height is left, and the
    // notes are skipped.
    band.viewYExt = -(edges[k + 1] - edges[k] - 4);
    bands_.push_back(band);
    if (band.viewYExt >= 0) continue;
    m_.ViewYOrg = band.viewYOrg;
    m_.ViewYExt = band.viewYExt;
    ApplyMapping();
    // Without this reset the clip of the band before would still hold, and its overlap with this
    // one is empty.
    context.SelectClipRect(nullptr);
    context.IntersectClipRect(notes);
    context.IntersectClipRect(RECT{left, edges[k] + 1, right, edges[k + 1]});
    const RECT update = dc_.DPtoLPRect(RECT{left, edges[k], right, edges[k + 1]});
    drawing.DrawTrackEvents(*this, dc_, band.track, update);
  }
  // The stacking scale has to be back in m_ before SetupMapping applies it, or later scrolls and
  // hit tests would measure with the last band's pitch scale.
  m_.WindYOrg = saved[0];
  m_.WindYExt = saved[1];
  m_.ViewYOrg = saved[2];
  m_.ViewYExt = saved[3];
  dc_.SetMinRectSize(oldMin.cx, oldMin.cy);
  SetupMapping(nullptr);
  context.SelectClipRect(nullptr);
}

// True when exactly one track is selected and it is not track 0. The walk covers the song and not
// the bands, so a selected track 0 refuses even while it is hidden.
bool COverView::CanDeleteTrack() const {
  CMidDoc* doc = GetMidDoc();
  if (!doc) return false;
  int count = 0;
  for (int n = doc->sequence.GetFirstTrackIndex(); n >= 0 && n < 127; n = doc->sequence.GetNextTrackIndex(n)) {
    const CMidiTrack* t = doc->sequence.GetTrack(n);
    if (!t || !(t->flags() & CMidiTrack::kSelected)) continue;
    if (n == 0) return false;
    ++count;
  }
  return count == 1;
}

void COverView::OnDeleteTrack() {
  CMidDoc* doc = GetMidDoc();
  if (!doc || !CanDeleteTrack()) return;
  SetCurrentMidDoc(doc);
  for (int n = doc->sequence.GetFirstTrackIndex(); n >= 1 && n < 127; n = doc->sequence.GetNextTrackIndex(n)) {
    const CMidiTrack* t = doc->sequence.GetTrack(n);
    if (!t || !(t->flags() & CMidiTrack::kSelected)) continue;
    doc->sequence.DeleteTrack(n, true, true);
    doc->SetModifiedFlag(true);
    break;
  }
  backingValid_ = false;
  update();
}

// Handlers fetch the document when they run, since it may be missing by then. Calls that take a
// track get 127, a number no band has, because this view shows no single track.
void COverView::RegisterOverviewCommands() {
  OnCommand(32895, [this] { ToggleShowTrack0(); });
  OnUpdateCommand(32895, [this](CmdUI& ui) {
    ui.Enable(CanToggleShowTrack0());
    ui.SetCheck(showTrack0_ ? 1 : 0);
  });
  OnCommand(22460, [this] { OnDeleteTrack(); });
  OnUpdateCommand(22460, [this](CmdUI& ui) { ui.Enable(CanDeleteTrack()); });
  OnCommand(57637, [this] {
    CMidDoc* d = GetMidDoc();
    if (!d) return;
    SetCurrentMidDoc(d);
    d->sequence.PasteEvents(127, kNoTime, false, 0);
  });
  OnCommand(22457, [this] { if (CMidDoc* d = GetMidDoc()) d->PasteSpecial(this, 127); });
  OnCommand(22458, [this] { if (CMidDoc* d = GetMidDoc()) d->SelectDialog(this, 127); });
  OnCommand(57642, [this] {
    CMidDoc* d = GetMidDoc();
    if (!d) return;
    SetCurrentMidDoc(d);
    // 0 to 126 is the same span of track numbers that BandTracks walks.
    d->sequence.SelectTracks(0, 126, 0x1FFFF);
    backingValid_ = false;
    update();
  });
  OnUpdateCommand(57642, [](CmdUI& ui) { ui.Enable(true); });
  OnCommand(22465, [this] { if (CMidDoc* d = GetMidDoc()) d->RunVelocityDuration(this); });
  OnCommand(22466, [this] { if (CMidDoc* d = GetMidDoc()) d->RunDrumPatternDialog(this); });
  OnCommand(22474, [this] { if (CMidDoc* d = GetMidDoc()) d->RunMetronomeSettings(); });
  OnCommand(22468, [this] { if (CMidDoc* d = GetMidDoc()) d->RunInstrumentSettings(this, 127, 255); });
}

void COverView::OnUpdate(View* sender, intptr_t hint, void* hintObject) {
  // An edit can change the pitches while the visible time stays the same, which DrawAreas could
  // not notice by itself. The two hints left out keep the range and return without a redraw.
  if (hint != kHintKaraokeLines && hint != kHintLinkedPosition) pitchRange_.valid = false;
  switch (hint) {
    case kHintKaraokeLines:
    case kHintLinkedPosition:
      return;
    // These can change the number of bands or what is marked, so the scroll bars are worked out
    // again along with the redraw.
    case kHintTrackList:
    case kHintTrackDeleted:
    case kHintTrackCreated:
    case kHintRangeSelection:
    case kHintRedrawAll:
      backingValid_ = false;
      update();
      UpdateHorzScroll(false, true);
      UpdateVertScroll(false, true);
      return;
    default: break;
  }
  if (hint >= kHintEventsRangeChanged && hintObject) {
    // Events of a track change: the bands are drawn again as a whole.
    backingValid_ = false;
    update();
    return;
  }
  CMidView::OnUpdate(sender, hint, hintObject);
}


