/*
 * Shows four transport buttons and a tempo slider, turns clicks into console transport commands
 * and slider moves into commands for the MIDI engine, and reads the transport state back to set
 * the button images. The button ids are consecutive, so an id less the first one is both the array
 * index and the command number. The constructor and each click refresh the buttons themselves;
 * other state changes need a call to Update with code 12. The most recently built bar is the one
 * handed out to other code.
 */
#include "midi_views/transport_bar.h"

#include <QHideEvent>
#include <QPainter>
#include <algorithm>

#include "midi_views/mid_doc_commands.h"
#include "midi_views/playback_console.h"
#include "midi_views/widgets/console_controls.h"
#include "platform/resources.h"
#include "playback/midi_doc_base.h"

namespace {

CTransportBar* g_transportBar = nullptr;

constexpr int kBackgroundBitmap = 20782;
constexpr int kButtonX[4] = {5, 36, 67, 98};
constexpr int kButtonY = 6;
constexpr int kSliderCentre = 50;

// Percent of bits 12-23 (faster) and 0-11 (slower): 100 to 300, 100 at the centre.
uint32_t TempoRatioCommand(int position) {
  // Each slider step is worth 4 percent: position 75 gives 200 faster and 100 slower, position 0
  // gives 100 and 300.
  const uint32_t faster = position > kSliderCentre ? 100 + 4 * (position - kSliderCentre) : 100;
  const uint32_t slower = position < kSliderCentre ? 100 + 4 * (kSliderCentre - position) : 100;
  return 0x9D000000u | (faster & 0xFFF) << 12 | (slower & 0xFFF);
}

}  // namespace

CTransportBar::CTransportBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QString::number(kBarId));
  // A missing image leaves the background null, and ShapeSize then falls back to a fixed size.
  if (const QPixmap* image = theMCResourceCache().GetBitmap(kBackgroundBitmap)) background_ = *image;
  for (int i = 0; i < 4; ++i) {
    const int id = kRewindId + i;
    buttons_[i] = MakeConsoleTransportButton(this, id, i, {kButtonX[i], kButtonY});
    buttons_[i]->setToolTip(LoadResString(static_cast<unsigned>(id)));
    connect(buttons_[i], &CMCBitmapButton::command, this, [this, id](int, int) { OnButton(id); });
  }
  slider_ = new CMCScrollBar(this);
  // Create has to come before the range and position, which the scroll bar ignores until then.
  slider_->Create(false, SliderRect(true), this, kSliderId);
  slider_->SetScrollRange(0, 100, false);
  slider_->SetScrollPos(kSliderCentre, false);
  slider_->backgroundColor = palette().color(QPalette::Button);
  const QRect r = SliderRect(true);
  slider_->SetBitmaps(20809, 20810, 0, 0, r.width(), r.height());
  slider_->setToolTip(LoadResString(kSliderId));
  connect(slider_, &CMCScrollBar::scrolled, this, [this](int code, int position, int) { OnSlider(code, position); });
  Update(12, 0);
  setFixedSize(ShapeSize(true));
  g_transportBar = this;
}

CTransportBar::~CTransportBar() {
  // If a newer bar has registered itself, its pointer stays.
  if (g_transportBar == this) g_transportBar = nullptr;
}

CTransportBar* TheTransportBar() { return g_transportBar; }

CMCBitmapButton* CTransportBar::button(int id) const {
  return id >= kRewindId && id <= kRecordId ? buttons_[id - kRewindId] : nullptr;
}

QSize CTransportBar::ShapeSize(bool wide) const {
  if (wide) return background_.isNull() ? QSize(260, 33) : background_.size();
  return {kNarrowWidth, kNarrowHeight};
}

QRect CTransportBar::SliderRect(bool wide) const {
  const QSize size = ShapeSize(wide);
  // QRect takes inclusive corners, hence the two subtractions of 1: a bar 260 wide gives a slider
  // from 129 to 256, 128 pixels wide and 20 high.
  if (wide) return QRect(QPoint(129, 6), QPoint(size.width() - 3 - 1, 26 - 1));
  // Centred under the buttons.
  const int width = kNarrowWidth - 10;
  return QRect((size.width() - width) / 2, 31, width, 20);
}

void CTransportBar::SetWide(bool wide) {
  wide_ = wide;
  const QRect r = SliderRect(wide);
  slider_->setGeometry(r);
  // The bitmaps are set after the geometry because the thumb takes its cross size from the widget,
  // and the travel area must match the new size.
  slider_->SetBitmaps(20809, 20810, 0, 0, r.width(), r.height());
  setFixedSize(ShapeSize(wide));
  updateGeometry();
  update();
}

void CTransportBar::Update(int code, uint32_t value) {
  (void)value;
  if (code != 12) return;
  const ConsoleTransportState state = CurrentTransportState();
  buttons_[1]->SetState(state.running || state.paused ? 1 : 0);
  // Running takes precedence over paused: 2 while running, 1 while paused, 0 when stopped.
  buttons_[2]->SetState(state.running ? 2 : state.paused ? 1 : 0);
  buttons_[3]->SetState(state.recordMode ? 1 : 0);
}

void CTransportBar::EnableControls(bool on) {
  enabled_ = on;
  for (CMCBitmapButton* b : buttons_) b->setEnabled(on);
  slider_->setEnabled(on);
  update();
}

void CTransportBar::OnButton(int id) {
  RunConsoleTransport(id - kRewindId);
  Update(12, 0);
}

void CTransportBar::OnSlider(int code, int position) {
  int p;
  // Dragging uses the reported position, while a release ignores it and returns to the centre.
  // Clicks beside the thumb arrive with other codes and do nothing.
  if (code == kScrollThumbTrack) p = position;
  else if (code == kScrollThumbPosition) p = kSliderCentre;
  else return;
  p = std::clamp(p, 0, 100);
  // The scroll bar does not store a dragged position itself, so this is still the last one set
  // here and a repeated position sends no command.
  const int before = slider_->GetScrollPos();
  slider_->SetScrollPos(p);
  // The release always brings the normal tempo back.
  if (p != before || code == kScrollThumbPosition) MidiEngineCommandSink()(TempoRatioCommand(p), 0xFFFFFFFFu);
}

void CTransportBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Button));
  if (wide_ && !background_.isNull()) painter.drawPixmap(0, 0, background_);
}

void CTransportBar::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A minimised main window hides it too: that is no closing.
  if (event->spontaneous()) return;
  if (MidiDocBase* doc = CurrentMidiDocBase()) doc->miniConsoleShown = 0;
}
