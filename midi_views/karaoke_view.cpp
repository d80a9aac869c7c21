/*
 * Turns a song position into a picture: a bouncing ball with lyric lines sliding beneath it.
 * Commands, update hints and ShowPosition change state (the time, text size, ball frequency, the
 * document's lines and cursors) and ask for a repaint. The work happens in DrawKaraoke, which
 * measures the syllables if their widths are marked stale, places the ball from the measure map,
 * then hands each line to DrawLine. Whatever alters the text size, the dashes option or the lines
 * must clear widthsValid_, or lines are laid out with old widths.
 */
#include "midi_views/karaoke_view.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "midi/engine/midi_player.h"
#include "midi/model/measure_map.h"
#include "midi_views/mid_doc.h"
#include "platform/text.h"
#include "platform/ui/draw_context.h"

namespace {

constexpr unsigned kCmdTextLargest = 57394, kCmdTextSmallest = 57398;
constexpr unsigned kCmdBallQuarter = 57399, kCmdBallSixteenth = 57401;
constexpr unsigned kCmdShowDashes = 57402;
constexpr unsigned kCmdPlay = 22421;
constexpr uint8_t kAnsiCharset = 0, kTrueTypePrecision = 4;
constexpr COLORREF kBlack = 0x00000000;
constexpr COLORREF kSung = 0x000000FF;        // RGB(255, 0, 0)
constexpr uint8_t kComingGrey = 238;          // RGB(238, 238, 238), and the sung ones fading from it
// The ball stands this far below the bounce height's line; the lines start below it.
constexpr int kLinesBelowBall = 48;
constexpr int kLineGap = 5;

// The commands step down by 10 pixels: 57394 gives 60, 57396 gives 40 and 57398 gives 20.
int TextSizeOfCommand(unsigned id) { return 60 - 10 * static_cast<int>(id - kCmdTextLargest); }
// Each command doubles the one before: 57399 gives 4, 57400 gives 8 and 57401 gives 16.
int FrequencyOfCommand(unsigned id) { return 4 << (id - kCmdBallQuarter); }

// The clamp keeps a level from spilling into the neighbouring channels; DrawLine passes a negative
// one when a syllable ends left of the window.
COLORREF Grey(int level) {
  const uint32_t g = static_cast<uint32_t>(std::clamp(level, 0, 255));
  return g | g << 8 | g << 16;
}

// The lyric font: "Times New Roman" (its metric twin here), normal weight, the size as the
// character height.
void MakeLyricFont(DcFont& font, int size) {
  LOGFONT lf;
  lf.lfHeight = -size;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = kAnsiCharset;
  lf.lfOutPrecision = kTrueTypePrecision;
  const char face[] = "Times New Roman";
  std::copy(face, face + sizeof face, lf.lfFaceName);
  font.CreateFontIndirect(lf);
}

}  // namespace

CKaraokeView::CKaraokeView(QWidget* parent) : CMidView(kKaraoke, parent) {
  // No scroll bars and no channel list: the view is drawn in pixels only.
  hbar_->hide();
  vbar_->hide();
  delete combo_;
  combo_ = nullptr;
  ball_ = QImage(QStringLiteral(":/resources/images/bitmap_267.png")).convertToFormat(QImage::Format_RGB32);
  // Qt does not erase the background under this attribute, so DrawKaraoke must paint every pixel
  // itself; its opening black fill does that.
  setAttribute(Qt::WA_OpaquePaintEvent);
  RegisterKaraokeCommands();
}

void CKaraokeView::RegisterKaraokeCommands() {
  OnCommandRange(kCmdTextLargest, kCmdTextSmallest, [this](unsigned id) { SetTextSize(TextSizeOfCommand(id)); });
  OnUpdateCommandRange(kCmdTextLargest, kCmdTextSmallest,
                       [this](CmdUI& ui) { ui.SetRadio(textSize_ == TextSizeOfCommand(ui.Id())); });
  OnCommandRange(kCmdBallQuarter, kCmdBallSixteenth,
                 [this](unsigned id) { SetBallFrequency(FrequencyOfCommand(id)); });
  OnUpdateCommandRange(kCmdBallQuarter, kCmdBallSixteenth,
                       [this](CmdUI& ui) { ui.SetRadio(ballFrequency_ == FrequencyOfCommand(ui.Id())); });
  // The order matters: the option is flipped before the lines are rebuilt, and ShowPosition comes
  // last so that the cursors are advanced on the new lines.
  OnCommand(kCmdShowDashes, [this] {
    KaraokeShowsDashes() = KaraokeShowsDashes() ? 0 : 1;
    if (CMidDoc* doc = GetMidDoc()) doc->BuildKaraokeLines();
    widthsValid_ = false;
    ShowPosition(currentTime_);
  });
  OnUpdateCommand(kCmdShowDashes, [](CmdUI& ui) { ui.SetCheck(KaraokeShowsDashes() ? 1 : 0); });
  // Play as the piano roll plays, but the player follows no view.
  OnCommand(kCmdPlay, [this] {
    CMidDoc* doc = GetMidDoc();
    if (!doc) return;
    doc->PlayFrom(this, false, false, true);
    doc->player().soloView = nullptr;
  });
}

void CKaraokeView::SetTextSize(int size) {
  textSize_ = size;
  widthsValid_ = false;
  ShowPosition(currentTime_);
}

// A repaint is enough, since the period is worked out at each drawing and no width depends on it.
void CKaraokeView::SetBallFrequency(int frequency) {
  ballFrequency_ = frequency;
  update();
}

void CKaraokeView::ShowPosition(int32_t time) {
  CMidDoc* doc = GetMidDoc();
  if (time == INT_MAX) {
    if (doc) doc->ResetKaraokeCursors();
    time = 0;
  }
  currentTime_ = time;
  if (doc) doc->AdvanceKaraokeCursors(time);
  update();
}

// The position hint carries its tick in the record's track field, and a missing record counts as
// no position. Other hints not named here re-apply the stored time, which moves the cursors again.
void CKaraokeView::OnUpdate(View*, intptr_t hint, void* object) {
  const auto* record = static_cast<const CMidiUpdateHint*>(object);
  switch (hint) {
    case kHintPosition:
      ShowPosition(record ? record->track : INT_MAX);
      return;
    case kHintKaraokeLines:
      widthsValid_ = false;
      update();
      return;
    default:
      ShowPosition(currentTime_);
  }
}

// A client height of 300 gives 150 - 32 = 118, and from 404 upwards the limit of 170 holds. Below
// 66 the result is under 1 and the ball is dropped.
int CKaraokeView::BounceHeight(int clientHeight) { return std::min(clientHeight / 2 - kBallSize, kMaxBounce); }

// Also stores the measure found in cachedMeasure_, which BallTop reads. With a 4/4 measure of 1920
// ticks a beat is 480, so frequency 8 gives 480 / (8 / 4) = 240 ticks. A 6/8 measure of 1440 ticks
// at frequency 4 gives 240 / (4 / 8) = 480.
double CKaraokeView::BouncePeriod(int32_t time) {
  CMidDoc* doc = GetMidDoc();
  if (!doc || doc->measureMap.GetCount() == 0) return 0;
  const CMeasureMap& map = doc->measureMap;
  // The last measure shown is where the search starts; a time before it (a repeat) searches again.
  int m = map.FindByTick(time, cachedMeasure_);
  if (m < 0) m = map.FindByTick(time);
  if (m < 0) m = 0;
  cachedMeasure_ = m;
  const int beats = map.GetBeats(m), length = map.GetLength(m);
  if (beats <= 0 || length <= 0) return 0;
  const int denominator = 1 << (doc->measureMap.GetAt(m)->signature & 7);
  const double beat = static_cast<double>(length) / beats;
  return beat / (static_cast<double>(ballFrequency_) / denominator);
}

// BouncePeriod has to run first because it sets cachedMeasure_, from whose start the bounces are
// counted. The height follows half a sine wave: with period 480 and bounce 170, phase 0 gives 170,
// phase 120 gives 170 - 120 = 50 and phase 240 gives 1.
int CKaraokeView::BallTop(int32_t time, int bounce) {
  const double period = BouncePeriod(time);
  const int64_t whole = static_cast<int64_t>(period);
  if (whole <= 0) return bounce;
  CMidDoc* doc = GetMidDoc();
  const int64_t since = int64_t{time} - (doc ? doc->measureMap.GetStart(cachedMeasure_) : 0);
  // The second modulo keeps the phase from going negative when the time lies before the measure's
  // start.
  const int64_t phase = ((since % whole) + whole) % whole;
  return bounce - static_cast<int>(std::trunc(std::sin(static_cast<double>(phase) * 3.14 / period) * bounce));
}

// Takes one advance per code page 1252 byte and adds them up, so a syllable's width is the sum of
// its single characters.
void CKaraokeView::MeasureWidths(const DcFont& font, const CMidDoc& doc) {
  const QFontMetrics metrics(font.ToQFont());
  int32_t code[256];
  for (int c = 0; c < 256; ++c) code[c] = metrics.horizontalAdvance(FromCp1252(std::string(1, static_cast<char>(c))));
  const int32_t empty = 5 * code[static_cast<uint8_t>('m')];
  const bool dashes = KaraokeShowsDashes() != 0;
  widths_.assign(doc.karaokeLines.size(), {});
  for (size_t j = 0; j < doc.karaokeLines.size(); ++j) {
    for (const KaraokeSyllable& s : doc.karaokeLines[j]) {
      int32_t w = 0;
      // With dashes off, a lone "_" adds nothing and so gets the width of an empty syllable, five
      // times that of "m".
      if (dashes || s.text != "_")
        for (const char c : s.text) w += code[static_cast<uint8_t>(c)];
      widths_[j].push_back(w > 0 ? w : empty);
    }
  }
  widthsValid_ = true;
}

void CKaraokeView::DrawKaraoke(DrawContext& context, int width, int height) {
  static const DcBrush black(kBlack);
  context.FillRect(RECT{0, 0, width, height}, black);
  // Reset before the document check, so that a view without a document does not report an earlier
  // placement.
  placed_ = Placement{};
  CMidDoc* doc = GetMidDoc();
  if (!doc) return;
  DcFont font;
  MakeLyricFont(font, textSize_);
  const DcFont* oldFont = context.SelectFont(&font);
  if (!widthsValid_) MeasureWidths(font, *doc);
  const int32_t t = currentTime_;

  // The ball a quarter of the way across, bouncing between the top and the bounce height.
  int bounce = BounceHeight(height);
  // For a width of 800 the centre is 200 and the ball's left edge 184.
  const int centre = width / 4, ballLeft = centre - kBallSize / 2;
  int top = -kBallSize;
  if (bounce < 1) {
    // Without a ball the lines move up: the first one starts at -32 + 48 = 16 instead of below a
    // bounce area.
    bounce = -kBallSize;
  } else {
    top = BallTop(t, bounce);
    context.FillRect(RECT{ballLeft, 0, ballLeft + kBallSize, top}, black);
    context.SetDIBitsToDevice(ballLeft, top, ball_, QRect(0, 0, kBallSize, kBallSize));
    context.FillRect(RECT{ballLeft, top + kBallSize, ballLeft + kBallSize, bounce + kBallSize}, black);
  }
  placed_.bounce = bounce;
  placed_.ballLeft = ballLeft;
  placed_.ballTop = top;

  context.SetBkColor(kBlack);
  context.SetBkMode(OPAQUE);
  const std::vector<KaraokeLine>& lines = doc->karaokeLines;
  placed_.syllableLeft.assign(lines.size(), INT_MIN);
  for (size_t j = 0; j < lines.size(); ++j) {
    const KaraokeLine& line = lines[j];
    // A line the widths do not cover (or an empty one) is left as it was.
    if (line.empty() || j >= widths_.size() || widths_[j].size() != line.size()) continue;
    // A missing or negative cursor counts as 0, so the first syllable is the current one.
    const int cursor = j < doc->karaokeCursors.size() ? std::max(doc->karaokeCursors[j], 0) : 0;
    // A cursor past the last syllable means the line is finished; it is not drawn and its
    // placement stays INT_MIN.
    if (cursor >= static_cast<int>(line.size())) continue;
    const int lineTop = (textSize_ + kLineGap) * static_cast<int>(j) + bounce + kLinesBelowBall;
    placed_.syllableLeft[j] = DrawLine(context, line, widths_[j], cursor, lineTop, ballLeft, width);
  }
  // The font is a local object, so the context must let go of it before this method returns.
  context.SelectFont(oldFont);
}

int CKaraokeView::DrawLine(DrawContext& context, const KaraokeLine& line, const std::vector<int32_t>& widths,
                           int cursor, int top, int ballLeft, int width) {
  static const DcBrush black(kBlack);
  const int bottom = top + textSize_;
  const int32_t t = currentTime_;
  // The sung part of the current syllable stands left of the ball's left edge.
  const KaraokeSyllable& current = line[cursor];
  // Taking the earlier of start and time makes the elapsed part 0 before the syllable begins, so
  // it waits with its left edge at the ball's.
  const int64_t s = std::min(current.start, t), f = current.end, w = widths[cursor];
  // Start 1000, end 1200, time 1050 and width 40 give 40 * 50 / 200 = 10 pixels left of the ball's
  // edge. The shift stops at the full width once the end has passed, and a syllable without
  // duration skips the division.
  const int64_t x0 = f == s ? ballLeft : ballLeft - std::min<int64_t>(w, w * std::llabs(t - s) / std::llabs(f - s));
  // The opaque rectangle takes the background colour that DrawKaraoke set, so each syllable clears
  // its own cell.
  auto draw = [&](size_t i, int64_t left, COLORREF colour) {
    const RECT r{static_cast<int>(left), top, static_cast<int>(left + widths[i]), bottom};
    if (line[i].text.empty()) {
      context.FillRect(r, black);
      return;
    }
    context.SetTextColor(colour);
    // Not clipped: the descenders reach below the line's text size.
    context.ExtTextOut(r.left, r.top, ETO_OPAQUE, &r, line[i].text);
  };
  // From the current syllable rightwards: red, then the coming ones in light grey.
  int64_t x = x0;
  for (size_t i = cursor; i < line.size(); ++i) {
    draw(i, x, i == static_cast<size_t>(cursor) ? kSung : Grey(kComingGrey));
    x += widths[i];
    if (x >= width) break;
  }
  if (x < width) context.FillRect(RECT{static_cast<int>(x), top, width, bottom}, black);
  // The sung ones leftwards, darker the further left they end.
  x = x0;
  for (int i = cursor - 1; i >= 0; --i) {
    const int64_t range = ballLeft;
    // x is the syllable's right edge: with the ball's left at 184, a syllable ending at 92 gets
    // 238 * 92 / 184 = 119. The range check prevents a division by zero in windows narrower than
    // 68 pixels.
    const int level = range <= 0 || x0 == 0 ? kComingGrey : static_cast<int>(kComingGrey * x / range);
    draw(static_cast<size_t>(i), x - widths[i], Grey(level));
    x -= widths[i];
    if (x <= 0) break;
  }
  if (x > 0) context.FillRect(RECT{0, top, static_cast<int>(x), bottom}, black);
  return static_cast<int>(x0);
}

void CKaraokeView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawContext context(&painter, rect());
  DrawKaraoke(context, width(), height());
}

void CKaraokeView::resizeEvent(QResizeEvent* event) {
  // No mapping, no scroll bars: only a repaint.
  View::resizeEvent(event);
  // The ball and the line tops depend on the window size, but the syllable widths do not, so they
  // stay valid.
  update();
}

void CKaraokeView::keyPressEvent(QKeyEvent* event) {
  // Space plays and pauses as in the family; the view edits nothing.
  if (event->key() == Qt::Key_Space) return CMidView::keyPressEvent(event);
  View::keyPressEvent(event);
}

// This and the mouse handlers below call View directly, passing over CMidView's own handling.
void CKaraokeView::keyReleaseEvent(QKeyEvent* event) { View::keyReleaseEvent(event); }
void CKaraokeView::mousePressEvent(QMouseEvent* event) { View::mousePressEvent(event); }
void CKaraokeView::mouseMoveEvent(QMouseEvent* event) { View::mouseMoveEvent(event); }
void CKaraokeView::mouseReleaseEvent(QMouseEvent* event) { View::mouseReleaseEvent(event); }
void CKaraokeView::mouseDoubleClickEvent(QMouseEvent* event) { View::mouseDoubleClickEvent(event); }
