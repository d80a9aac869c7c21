/*
 * Runs a frameless tool window that controls the current MIDI document's volume, transposition,
 * tempo, position and transport, above a pane of track rows. A control's signal typically leads to
 * a handler that changes the document or the device tables, sends a command to the engine sink and
 * then redraws from the new state. Changes made elsewhere arrive through NotifyConsoleWindows,
 * whose code tells Update what to read again. Handlers fetch the current document when they need
 * it instead of keeping a pointer, and allow for there being none. One console exists at a time,
 * reached through g_console.
 */
#include "midi_views/playback_console.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <climits>
#include <cmath>

#include "midi/engine/midi_player.h"
#include "midi/engine/midi_recorder.h"
#include "midi/model/midi_device_tables.h"
#include "midi/model/device_masks.h"
#include "midi/model/song_time.h"
#include "midi_views/console_track_rows.h"
#include "midi_views/mid_doc.h"
#include "midi_views/mid_doc_commands.h"
#include "midi_views/mid_view.h"
#include "midi_views/transport_bar.h"
#include "midi_views/widgets/console_controls.h"
#include "midi_views/widgets/midi_pickers.h"
#include "platform/docview/main_frame_base.h"
#include "platform/ui/key_state.h"
#include "playback/midi_doc_base.h"
#include "playback/score_rendering.h"
#include "playback/links/score_write_back.h"
#include "score/document/document_services.h"
#include "score/model/staff_definitions.h"
#include "score/model/voice_channels.h"

namespace {

// Not an owning pointer. The constructor sets it as its last step, and it is cleared either by
// ShowPlaybackConsole when the console closes or by the destructor.
CPlaybackConsoleDlg* g_console = nullptr;

// The application's mode bit that a console closing into Convert MIDI to ENF sets first.
constexpr uint32_t kAppModeConsoleConvert = 0x80;

constexpr int kMargin = 6;
constexpr int kLineHeight = 22;

// Normal and pressed images of each state of the four transport buttons.
constexpr int kTransportImages[4][6] = {
    {20792, 20793, 0, 0, 0, 0},              // rewind
    {20800, 20801, 20802, 20803, 0, 0},      // stop: idle, active
    {20794, 20795, 20798, 20799, 20796, 20797},  // play/pause: stopped, paused, running
    {20805, 20806, 20807, 20808, 0, 0},      // record: off, record mode
};
// The piano roll's Rewind, Stop, Play and Record commands.
constexpr unsigned kPianoRollTransport[4] = {22441, 22440, 22439, 22442};

// Either flag is enough, so this is wider than IsLinked() alone. Code that writes tempo back into
// the score tests IsLinked() instead.
bool LinkedToScore(const MidiDocBase& doc) { return doc.IsLinked() || doc.linkedToScore; }

bool HasBuffer(MidiDocBase& doc) { return doc.player().buffer() || doc.recorder().buffer(); }

// Turns a scroll code into a new value for the tempo, volume and position bars. Up codes lower the
// value and down codes raise it. An unlisted code such as kSbEndScroll leaves it as it was, apart
// from the clamp. The caller must pass low <= high, since std::clamp is undefined otherwise.
int ScrollTo(int value, int code, int position, int line, int page, int low, int high) {
  switch (code) {
    case kSbLineUp: value -= line; break;
    case kSbLineDown: value += line; break;
    case kSbPageUp: value -= page; break;
    case kSbPageDown: value += page; break;
    case kSbThumbPosition:
    case kSbThumbTrack: value = position; break;
    case kSbTop: value = low; break;
    case kSbBottom: value = high; break;
    default: break;
  }
  return std::clamp(value, low, high);
}

// The decimal id becomes the object name, so a label can be found by its number; id 0 leaves it
// unnamed. The parent owns the label.
QLabel* MakeText(QWidget* parent, const QString& text, int id, const QRect& at, Qt::Alignment align = Qt::AlignVCenter | Qt::AlignLeft) {
  auto* label = new QLabel(text, parent);
  if (id) label->setObjectName(QString::number(id));
  label->setGeometry(at);
  label->setAlignment(align);
  return label;
}

}  // namespace

// ---- tempo arithmetic ----

int ConsoleTimePower(int power) { return std::clamp(power, 0, 7); }

// Converts quarter notes per minute to beats per minute of the given unit. 120 quarters show as 60
// in halves (power 1), 120 in quarters and 240 in eighths (power 3).
double QuartersToShownTempo(int32_t quarters, int power) {
  const int p = ConsoleTimePower(power);
  return p < 2 ? double(quarters) / double(1 << (2 - p)) : double(quarters) * double(1 << (p - 2));
}

// Inverse of QuartersToShownTempo, but in whole numbers: from power 3 up the division drops the
// remainder. At power 3 a shown 121 gives 60 quarters, and a shown 1 gives 0, which callers must
// treat as no usable tempo.
int32_t ShownTempoToQuarters(double shown, int power) {
  const int p = ConsoleTimePower(power);
  const int32_t q = static_cast<int32_t>(std::lround(shown));
  return p < 2 ? q * (1 << (2 - p)) : q / (1 << (p - 2));
}

// Microseconds per quarter note, rounded to nearest by adding half the divisor: 120 gives 500000.
// Zero or negative input returns 0 rather than dividing by it.
uint32_t QuartersToMicros(int32_t quarters) {
  if (quarters <= 0) return 0;
  return static_cast<uint32_t>((60000000u + uint32_t(quarters) / 2) / uint32_t(quarters));
}

// The same division the other way, so 500000 gives 120. Above 120000000 microseconds the result
// rounds down to 0, so a zero result can also come from non-zero input.
int32_t MicrosToQuarters(uint32_t micros) {
  if (micros == 0) return 0;
  return static_cast<int32_t>((60000000u + micros / 2) / micros);
}

// ---- shared transport ----

ConsoleTransportState CurrentTransportState() {
  ConsoleTransportState s;
  MidiDocBase* doc = CurrentMidiDocBase();
  if (!doc) return s;
  CMidiPlayer& player = doc->player();
  CMidiRecorder& recorder = doc->recorder();
  s.running = (player.iterator() && !player.paused()) || recorder.IsRecording();
  s.paused = (player.iterator() && player.paused()) || (recorder.buffer() && recorder.paused());
  s.recordMode = doc->recordMode != 0;
  return s;
}

// Button is 0 to 3 for rewind, stop, play and record; other values are ignored. The order must
// match kPianoRollTransport and kTransportImages.
void RunConsoleTransport(int button) {
  MidiDocBase* doc = CurrentMidiDocBase();
  if (!doc || button < 0 || button > 3) return;
  // When an unlinked document is showing in the active piano roll, the press goes to that view as
  // its own command and the document's methods below are not called from here.
  if (!doc->IsLinked()) {
    auto* view = qobject_cast<CMidView*>(GetActiveMidView());
    if (view && view->GetMidDoc() == dynamic_cast<CMidDoc*>(doc) && view->MidiViewClass() == MidiDocView::kPianoRoll) {
      view->OnCmdMsg(kPianoRollTransport[button], CommandTarget::Pass::Execute, nullptr);
      return;
    }
  }
  switch (button) {
    case 0: doc->Rewind(); break;
    case 1: doc->Stop(); break;
    case 2: doc->OnPlayScore(); break;
    default: doc->ToggleRecord(127); break;
  }
}

CMCBitmapButton* MakeConsoleTransportButton(QWidget* parent, int id, int button, const QPoint& at) {
  // Each row holds three normal/pressed pairs, one per button state, so state n uses entries 2n
  // and 2n+1. Clamping keeps a bad button number inside the table.
  const int(&images)[6] = kTransportImages[std::clamp(button, 0, 3)];
  auto* b = new CMCBitmapButton(parent);
  b->setObjectName(QString::number(id));
  b->SetBitmaps(images[0], images[1], images[2], images[3], images[4], images[5]);
  // The disabled look of each state reuses that state's normal image, hence entries 0, 2 and 4.
  b->SetDisabledBitmaps(images[0], images[2], images[4]);
  b->SetMaskBitmap(20804);
  b->setGeometry(QRect(at, b->sizeHint()));
  // Without focus the button can't take key presses away from the console, so Escape still reaches
  // keyPressEvent.
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

// A replaceable hook: callers assign through the returned reference. Until then it returns false,
// so it can be called without checking for an empty function. The local static is created on first
// use, whatever the order of start-up.
std::function<bool(QWidget*, uint32_t*)>& ConsoleColorDialog() {
  static std::function<bool(QWidget*, uint32_t*)> dialog = [](QWidget*, uint32_t*) { return false; };
  return dialog;
}

std::function<void()>& ConvertMidiToEnfCommand() {
  static std::function<void()> command = [] {};
  return command;
}

// Returning true means the key is consumed and the console ignores it; the default lets keys
// through.
std::function<bool(QEvent*)>& ConsoleKeyFilter() {
  static std::function<bool(QEvent*)> filter = [](QEvent*) { return false; };
  return filter;
}

// ---- the console ----

QPoint& CPlaybackConsoleDlg::RememberedPosition() {
  static QPoint position(0, 0);
  return position;
}

// The order matters: the controls must exist before anything refreshes them, the sides must be
// checked before ShowVolume reads them, and the pane must be built before the height is fitted to
// its rows.
CPlaybackConsoleDlg::CPlaybackConsoleDlg(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("20609"));
  setWindowTitle(QStringLiteral("PLAYBACK CONSOLE"));
  QPalette p = palette();
  const QColor face = p.color(QPalette::Button);
  const auto shifted = [](const QColor& c, int d) {
    return QColor(std::clamp(c.red() + d, 0, 255), std::clamp(c.green() + d, 0, 255), std::clamp(c.blue() + d, 0, 255));
  };
  // Only the window colour is darkened, for example from 240 to 180 per channel. The Button colour
  // stays as it was, and paintEvent uses it to make the panel stand out from its surroundings.
  p.setColor(QPalette::Window, shifted(face, -60));
  p.setColor(QPalette::WindowText, shifted(p.color(QPalette::ButtonText), 75));
  setPalette(p);
  setAutoFillBackground(true);
  BuildControls();
  // Shift and Ctrl held while the console opens reset its place.
  if (ShiftAndCtrlHeld()) {
    MidiErrorBeep();
    RememberedPosition() = QPoint(0, 0);
  }
  move(RememberedPosition());
  RefreshTransport();
  if (MidiDocBase* doc = CurrentMidiDocBase()) {
    transposition_ = doc->transposition;
    // Finds the entry by its stored value, not by computing an index. A document transposition
    // outside -24 to 24 matches nothing and leaves the selection alone.
    for (int i = 0; i < transpose_->GetCount(); ++i)
      if (transpose_->GetItemData(i).toInt() == transposition_) transpose_->SetCurSel(i);
  }
  // This call alone passes true, so the Default button returns to the tempo found when the console
  // was opened.
  RefreshPositionAndTempo(true);
  tempoBar_->SetScrollRange(kMinTempo, kMaxTempo, false);
  volumeBar_->SetScrollRange(0, 100, false);
  left_->setChecked(true);
  right_->setChecked(true);
  ShowVolume();
  pane_ = new CConsoleTrackPane(this);
  pane_->Build();
  FitHeightToRows();
  // From here on moves are remembered. Earlier ones belong to construction and must not overwrite
  // the stored place.
  initialised_ = true;
  g_console = this;
}

CPlaybackConsoleDlg::~CPlaybackConsoleDlg() {
  if (initialised_) RememberedPosition() = pos();
  // Deletion is deferred, so a new console may already have taken the pointer by now; only this
  // console's own entry may be cleared.
  if (g_console == this) g_console = nullptr;
  if (MidiDocBase* doc = CurrentMidiDocBase()) doc->consoleShown = 0;
}

CPlaybackConsoleDlg* ThePlaybackConsole() { return g_console; }

// Lays the controls out row by row, with y as the running top edge. The parent passed to each
// widget owns it, so the members are plain pointers with nothing to delete.
void CPlaybackConsoleDlg::BuildControls() {
  int y = kMargin;
  // General volume with its port and sides.
  MakeText(this, QStringLiteral("General Volume:"), 1117, QRect(kMargin, y, 96, kLineHeight));
  volumeBar_ = new CMCScrollBar(this);
  volumeBar_->Create(false, QRect(104, y + 4, 150, 14), this, kVolumeBarId);
  volumeBar_->SetBitmaps(20809, 20810, 0, 0, 150, 14);
  connect(volumeBar_, &CMCScrollBar::scrolled, this, [this](int code, int pos, int) { OnVolumeScroll(code, pos); });
  volumeText_ = MakeText(this, QStringLiteral("100%"), kVolumeTextId, QRect(258, y, 40, kLineHeight));
  MakeText(this, QStringLiteral("of MIDI port:"), 1119, QRect(300, y, 78, kLineHeight));
  portCombo_ = new CMidiDeviceCombo(this);
  portCombo_->setObjectName(QString::number(kPortComboId));
  portCombo_->Create(kAllPorts, false, true, 2);
  portCombo_->setGeometry(380, y, 130, kLineHeight);
  connect(portCombo_, qOverload<int>(&QComboBox::activated), this, [this](int) { OnPortChosen(); });
  left_ = new QCheckBox(QStringLiteral("L"), this);
  left_->setObjectName(QString::number(kLeftId));
  left_->setGeometry(516, y, 34, kLineHeight);
  right_ = new QCheckBox(QStringLiteral("R"), this);
  right_->setObjectName(QString::number(kRightId));
  right_->setGeometry(554, y, 34, kLineHeight);
  // The boxes toggle themselves through OnSideClicked.
  for (QCheckBox* box : {left_, right_}) {
    box->installEventFilter(this);
    box->setFocusPolicy(Qt::NoFocus);
  }
  // Qt has already flipped the box when clicked arrives. The flip is undone first because
  // OnSideClicked does its own toggle; without this the two would cancel out.
  connect(left_, &QCheckBox::clicked, this, [this] { left_->setChecked(!left_->isChecked()), OnSideClicked(false, false); });
  connect(right_, &QCheckBox::clicked, this, [this] { right_->setChecked(!right_->isChecked()), OnSideClicked(true, false); });
  y += kLineHeight + 4;
  // Transposition and tempo.
  MakeText(this, QStringLiteral("General transposition by:"), 1121, QRect(kMargin, y, 150, kLineHeight));
  transpose_ = new CMCComboBox(this);
  transpose_->Create(false, QRect(158, y, 44, kLineHeight), this, kTransposeComboId);
  // The list runs from 24 down to -24 and each entry carries its value as item data, which is what
  // the handlers read.
  for (int v = 24; v >= -24; --v) transpose_->SetItemData(transpose_->AddString(QString::number(v)), v);
  transpose_->SetTextAlign(6);
  connect(transpose_, &CMCComboBox::command, this, [this](int, int code) {
    if (code == kCbnSelChange) OnTransposeChosen(transpose_->GetCurSel());
  });
  MakeText(this, QStringLiteral("halftones"), 1122, QRect(206, y, 60, kLineHeight));
  MakeText(this, QStringLiteral("Tempo:"), 1124, QRect(300, y, 48, kLineHeight));
  tempoBar_ = new CMCScrollBar(this);
  tempoBar_->Create(false, QRect(350, y + 4, 190, 14), this, kTempoBarId);
  tempoBar_->SetBitmaps(20809, 20810, 0, 0, 190, 14);
  connect(tempoBar_, &CMCScrollBar::scrolled, this, [this](int code, int pos, int) { OnTempoScroll(code, pos); });
  tempoText_ = MakeText(this, QStringLiteral("00"), kTempoTextId, QRect(546, y, 40, kLineHeight));
  y += kLineHeight + 4;
  // Position, transport, Close, Default and instruments.
  MakeText(this, QStringLiteral("Measure/Beat:"), 1127, QRect(kMargin, y, 84, kLineHeight));
  positionText_ = MakeText(this, QString(), kPositionTextId, QRect(92, y, 70, kLineHeight));
  positionBar_ = new CMCScaledScrollBar(this);
  positionBar_->Create(false, QRect(164, y + 4, 150, 14), this, kPositionBarId);
  positionBar_->SetBitmaps(20809, 20810, 0, 0, 150, 14);
  // This bar reports thumb positions scaled down by its shift, so they are shifted back to ticks:
  // with a shift of 2, position 1000 means tick 4000. Other codes pass through because ScrollTo
  // ignores their position.
  connect(positionBar_, &CMCScrollBar::scrolled, this, [this](int code, int pos, int) {
    OnPositionScroll(code, code == kSbThumbTrack || code == kSbThumbPosition ? pos << positionBar_->shift() : pos);
  });
  // The four ids must be consecutive in this order, since transportButton and OnTransportButton
  // subtract kRewindId to get the button's index.
  const int ids[4] = {kRewindId, kStopId, kPlayId, kRecordId};
  for (int i = 0; i < 4; ++i) {
    buttons_[i] = MakeConsoleTransportButton(this, ids[i], i, QPoint(320 + 31 * i, y));
    const int id = ids[i];
    connect(buttons_[i], &CMCBitmapButton::command, this, [this, id](int, int) { OnTransportButton(id); });
  }
  y += kLineHeight + 4;
  close_ = new QPushButton(QStringLiteral("Close"), this);
  close_->setObjectName(QString::number(kCloseId));
  close_->setGeometry(kMargin, y, 70, kLineHeight);
  connect(close_, &QPushButton::clicked, this, [this] { OnClose(); });
  default_ = new QPushButton(QStringLiteral("Default"), this);
  default_->setObjectName(QString::number(kDefaultId));
  default_->setGeometry(kMargin + 76, y, 70, kLineHeight);
  connect(default_, &QPushButton::clicked, this, [this] { OnDefault(); });
  instruments_ = new QPushButton(QStringLiteral("Set Instrument ..."), this);
  instruments_->setObjectName(QString::number(kInstrumentId));
  instruments_->setGeometry(kMargin + 152, y, 120, kLineHeight);
  connect(instruments_, &QPushButton::clicked, this, [this] {
    if (auto* doc = dynamic_cast<CMidDoc*>(CurrentMidiDocBase())) doc->RunInstrumentSettings(nullptr, 127, 255);
  });
  for (QWidget* w : std::initializer_list<QWidget*>{close_, default_, instruments_}) w->setFocusPolicy(Qt::NoFocus);
  y += kLineHeight + 6;
  // Column titles of the track pane.
  const struct {
    int id, x;
    const char* text;
  } headings[] = {{1129, 2, "Track"},      {1130, 24, "Voice"},  {1131, 50, "Part Name"}, {1132, 140, "Chan/Port/Lock"},
                  {1134, 334, "Mute"},     {1135, 358, "Solo"},  {1136, 384, "Volume"},   {1137, 470, "Pan"},
                  {1138, 542, "Transp."}};
  QFont small = font();
  small.setPixelSize(9);
  for (const auto& h : headings) MakeText(this, QString::fromLatin1(h.text), h.id, QRect(h.x, y, 90, 16))->setFont(small);
  y += 18;
  // The top of the track pane, which the sizing and painting code relies on. With the current
  // margin and line height it comes to 6 + 3 * 26 + 28 + 18 = 130.
  panelHeight_ = y;
  setFixedWidth(kLayoutWidth);
}

// Gives the geometry the fixed width, pulls a top edge above the work area down into it and
// shortens the height to end at the bottom limit. With a limit of 1000 and a top of 700, a wanted
// height of 400 becomes 300. The minimum height wins over the limit, so a console placed very low
// may still run past it.
QRect CPlaybackConsoleDlg::ConstrainGeometry(const QRect& wanted) const {
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  QRect work = screen ? screen->availableGeometry() : QRect();
  if (work.isEmpty() && screen) work = screen->geometry();
  QRect r(wanted.topLeft(), QSize(kLayoutWidth, std::max(wanted.height(), minimumHeight())));
  // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge itself.
  // With no known work area, kMaxBottom alone applies.
  const int bottomLimit = std::min(work.isEmpty() ? kMaxBottom : work.bottom() + 1, kMaxBottom);
  if (!work.isEmpty() && r.top() < work.top()) r.moveTop(work.top());
  if (r.top() + r.height() > bottomLimit) r.setHeight(std::max(minimumHeight(), bottomLimit - r.top()));
  return r;
}

// Sizes the window for its rows, counting an empty pane as one row. Call it after rows are added
// or removed.
void CPlaybackConsoleDlg::FitHeightToRows() {
  const int rows = pane_ ? std::max(pane_->RowCount(), 1) : 1;
  // Must come before ConstrainGeometry, which reads minimumHeight(). It leaves room for the panel
  // and one row.
  setMinimumHeight(panelHeight_ + CConsoleTrackPane::kRowHeight + kMargin);
  const QRect r = ConstrainGeometry(QRect(pos(), QSize(kLayoutWidth, panelHeight_ + rows * CConsoleTrackPane::kRowHeight + kMargin)));
  setGeometry(QRect(geometry().topLeft(), r.size()));
  // Set here as well as in resizeEvent, because Qt sends no resize event when the size hasn't
  // changed and holds it back while the window is hidden.
  if (pane_) pane_->setGeometry(0, panelHeight_, width(), height() - panelHeight_ - kMargin);
}

void CPlaybackConsoleDlg::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The height can be smaller than the panel before the minimum is set, so the pane's height is
  // kept from going negative.
  if (pane_) pane_->setGeometry(0, panelHeight_, width(), std::max(0, height() - panelHeight_ - kMargin));
}

void CPlaybackConsoleDlg::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (initialised_) RememberedPosition() = pos();
}

void CPlaybackConsoleDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor face = palette().color(QPalette::Button);
  painter.fillRect(QRect(2, 2, width() - 4, panelHeight_ - 4), face);
  painter.setPen(face.darker(150));
  // drawRect covers one pixel more than the given width and height, so 5 is subtracted here
  // against 4 above to put the outline on the edge of the filled area.
  painter.drawRect(QRect(2, 2, width() - 5, panelHeight_ - 5));
}

void CPlaybackConsoleDlg::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = true;
  // With no title bar, the window is dragged by its body. The cursor's offset from the window
  // corner is kept, and each move subtracts it from the global cursor position.
  dragFrom_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void CPlaybackConsoleDlg::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_ && (event->buttons() & Qt::LeftButton)) move(event->globalPosition().toPoint() - dragFrom_);
}

void CPlaybackConsoleDlg::mouseReleaseEvent(QMouseEvent*) { dragging_ = false; }

// The first click of a double click has already toggled the box normally. The second is caught
// here and selects that side alone; returning true keeps the box from handling it as well.
bool CPlaybackConsoleDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick && (watched == left_ || watched == right_)) {
    OnSideClicked(watched == right_, true);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void CPlaybackConsoleDlg::keyPressEvent(QKeyEvent* event) {
  // The filter sees every key first, so it can take even Escape.
  if (ConsoleKeyFilter()(event)) return;
  if (event->key() == Qt::Key_Escape) {
    OnClose();
    return;
  }
  QWidget::keyPressEvent(event);
}

CMCBitmapButton* CPlaybackConsoleDlg::transportButton(int id) const {
  return id >= kRewindId && id <= kRecordId ? buttons_[id - kRewindId] : nullptr;
}

// ---- updates ----

void CPlaybackConsoleDlg::Update(int code, uint32_t value) {
  MidiDocBase* doc = CurrentMidiDocBase();
  switch (code) {
    case kConsoleRefreshTempo:
      ComputeTempo();
      if (pane_) pane_->ReapplyRows();
      break;
    case 12: RefreshTransport(); break;
    case 14:
      if (pane_) pane_->Build(), FitHeightToRows();
      break;
    case 15:
      if (pane_ && pane_->AddRow(int(value >> 16), int(value & 0xFFFF))) FitHeightToRows();
      break;
    case 16:
      if (pane_) pane_->RemoveRow(int(value >> 16), int(value & 0xFFFF)), FitHeightToRows();
      break;
    case 17:
      // During playback the period's position; otherwise range, position and tempo.
      if (doc && doc->player().IsRunning()) ShowPosition();
      else RefreshPositionAndTempo(false);
      break;
    case 24:
      if (doc && LinkedToScore(*doc)) {
        if (pane_) pane_->RemoveTrackRows(int(value), 255), FitHeightToRows();
      } else if (pane_) {
        // The report comes before the track goes: its rows are left out of the rebuild.
        pane_->Build();
        pane_->RemoveTrackRows(int(value), 255);
        FitHeightToRows();
      }
      break;
    default: break;
  }
}

// State numbers select the image pairs in kTransportImages: play shows 0 stopped, 1 paused or 2
// running, and stop looks active while paused too. The constructor calls this before the pane
// exists, hence the null test.
void CPlaybackConsoleDlg::RefreshTransport() {
  const ConsoleTransportState s = CurrentTransportState();
  buttons_[1]->SetState(s.running || s.paused ? 1 : 0);
  buttons_[2]->SetState(s.running ? 2 : s.paused ? 1 : 0);
  buttons_[3]->SetState(s.recordMode ? 1 : 0);
  MidiDocBase* doc = CurrentMidiDocBase();
  if (pane_) pane_->EnableRecordRows(doc && s.running && s.recordMode);
}

// INT_MAX marks a position or range end that isn't set. The fallback goes from the current
// position to the range start and then to tick 0.
int32_t CPlaybackConsoleDlg::PlayOrigin() const {
  const MidiDocBase* doc = CurrentMidiDocBase();
  if (!doc) return 0;
  if (doc->position != INT_MAX) return doc->position;
  return doc->playStart != INT_MAX ? doc->playStart : 0;
}

void CPlaybackConsoleDlg::ShowPositionText(int32_t tick) {
  positionText_->setText(QString::fromStdString(FormatMidiTime(tick, MidiTimeDisplayFormat(), false)));
}

void CPlaybackConsoleDlg::RefreshPositionAndTempo(bool storeDefault) {
  MidiDocBase* doc = CurrentMidiDocBase();
  if (!doc) return;
  rangeStart_ = doc->playStart != INT_MAX ? doc->playStart : 0;
  rangeEnd_ = doc->playEnd != INT_MAX ? doc->playEnd : doc->sequence.GetEndTime();
  // Keeps the range from being reversed, for instance when the start lies beyond the sequence's
  // end; the clamp below depends on it.
  rangeEnd_ = std::max(rangeEnd_, rangeStart_);
  position_ = std::clamp(doc->position != INT_MAX ? doc->position : rangeStart_, rangeStart_, rangeEnd_);
  positionBar_->SetScrollRange(rangeStart_, rangeEnd_, false);
  positionBar_->SetScrollPos(position_);
  ShowPositionText(position_);
  int numerator = 4, power = 2, clocks = 24, thirtySeconds = 8;
  doc->sequence.GetTimeSignatureAt(&numerator, &power, &clocks, &thirtySeconds, position_);
  // 500000 microseconds per quarter is 120 per minute, the value used unless GetTempoAt writes
  // another.
  uint32_t micros = 500000;
  doc->sequence.GetTempoAt(&micros, position_);
  TakeTempo(micros, power);
  if (storeDefault) defaultTempo_ = static_cast<int>(std::lround(tempo_));
}

void CPlaybackConsoleDlg::TakeTempo(uint32_t micros, int power) {
  power_ = ConsoleTimePower(power);
  const int32_t q = MicrosToQuarters(micros);
  // power_ has already been updated, but an unusable tempo leaves the previous tempo_ and its
  // display in place.
  if (q == 0) return;
  tempo_ = QuartersToShownTempo(q, power_);
  ShowTempo();
}

// While the thumb is being dragged, or for the periods set aside after it is dropped, the player's
// position must not move the bar.
void CPlaybackConsoleDlg::ShowPosition() {
  if (positionDragged_) return;
  if (periodsToSkip_ > 0) {
    --periodsToSkip_;
    return;
  }
  position_ = PlayOrigin();
  positionBar_->SetScrollPos(position_);
  ShowPositionText(position_);
}

// ---- tempo ----

bool CPlaybackConsoleDlg::ComputeTempo() {
  MidiDocBase* doc = CurrentMidiDocBase();
  if (!doc || doc->tickRateCurrent == 0) return false;
  const uint64_t rate = doc->tickRateCurrent;
  // The product is taken in 64 bits because 20000 * 250000 is already 5000000000, too large for
  // 32.
  const uint32_t micros = static_cast<uint32_t>((uint64_t{doc->wholeNoteTicksCurrent} * 250000 + rate / 2) / rate);
  const int32_t q = MicrosToQuarters(micros);
  if (q == 0) return false;
  tempo_ = QuartersToShownTempo(q, power_);
  ShowTempo();
  return true;
}

// Returns 2 only for a score-linked document in 2/2. There tempo_ counts half notes when power_ is
// 1, so a tempo_ of 60 is displayed as 120.
int CPlaybackConsoleDlg::TempoFactor() const {
  MidiDocBase* doc = CurrentMidiDocBase();
  if (!doc || !LinkedToScore(*doc)) return 1;
  const bool playing = HasBuffer(*doc);
  const int numerator = playing ? doc->timeSigNumeratorCurrent : doc->timeSigNumerator;
  const int power = playing ? doc->timeSigPowerCurrent : doc->timeSigPower;
  return numerator == 2 && power == 1 ? 2 : 1;
}

int CPlaybackConsoleDlg::shownTempo() const { return static_cast<int>(std::lround(TempoFactor() * tempo_)); }

void CPlaybackConsoleDlg::ShowTempo() {
  const int shown = shownTempo();
  tempoText_->setText(QString::number(shown));
  tempoBar_->SetScrollPos(shown);
}

// Changes the tempo in the engine and in the document's current tick values, but doesn't write it
// into the sequence or the score; callers that want it kept do so themselves.
void CPlaybackConsoleDlg::ApplyTempo(double shown) {
  MidiDocBase* doc = CurrentMidiDocBase();
  if (!doc) return;
  const int32_t q = ShownTempoToQuarters(shown, power_);
  // A tempo that shifts to no quarter notes at all changes nothing.
  if (q <= 0) return;
  tempo_ = shown / TempoFactor();
  const uint32_t micros = QuartersToMicros(q);
  CMidiPlayer& player = doc->player();
  // A player that is missing or paused gets an explicit tick with the top bit set, including its
  // start shift. A running one gets all bits set instead.
  const uint32_t where = !player.iterator() || player.paused()
                             ? 0x80000000u | uint32_t(PlayOrigin() + player.start_shift())
                             : 0xFFFFFFFFu;
  MidiEngineCommandSink()(kEngineTempo | (micros & 0xFFFFFF), where);
  // With time code the tick rate stays and the whole note's length changes: rate 1000 at 500000
  // microseconds gives 2000 ticks. Otherwise the length stays and the rate changes: 1536 ticks at
  // 250000 give 1536. Both invert the formula in ComputeTempo.
  if (doc->timeCode)
    doc->wholeNoteTicksCurrent = static_cast<uint16_t>((uint64_t{micros} * doc->tickRateCurrent + 125000) / 250000);
  else
    doc->tickRateCurrent = static_cast<uint16_t>((uint64_t{doc->wholeNoteTicksCurrent} * 250000 + micros / 2) / micros);
  ShowTempo();
}

void CPlaybackConsoleDlg::OnTempoScroll(int code, int position) {
  MidiDocBase* doc = CurrentMidiDocBase();
  if (!doc) return;
  const int shown = ScrollTo(shownTempo(), code, position, 1, 10, kMinTempo, kMaxTempo);
  // Stops steps that would round away: at power 4 a shown 3 is 3 / 4 = 0 quarters.
  if (ShownTempoToQuarters(shown, power_) <= 0) return;
  ApplyTempo(shown);
  // During a drag only the sound follows. The sequence, and the linked score if nothing is loaded
  // for playing, are written by the other scroll codes, such as the final thumb position.
  if (code == kSbThumbTrack) return;
  const int32_t q = ShownTempoToQuarters(shown, power_);
  SetCurrentMidDoc(doc);
  doc->sequence.SetTempo(QuartersToMicros(q), 0);
  if (!HasBuffer(*doc) && doc->IsLinked()) SetScoreTempo(*doc, q);
}

// ---- volume ----

namespace {

// Bit 2 of support marks sides that can be set apart, while either of the two lowest bits counts
// as volume support. So a port with separate sides also passes SupportsVolume.
bool SeparateSides(const MidiOutCaps& caps) { return caps.technology > 1 && (caps.support & 2); }
bool SupportsVolume(const MidiOutCaps& caps) { return caps.technology > 1 && (caps.support & 3); }

}  // namespace

void CPlaybackConsoleDlg::ShowVolume() {
  MidiDeviceTables& tables = TheMidiDeviceTables();
  const int port = portCombo_->count() ? portCombo_->GetSelectedDevice() : kAllPorts;
  int value = 0;
  // All ports, or a port number the tables don't have, show the loudest side of any enabled port:
  // 80/60 and 40/90 give 90, and no enabled port gives 0. The side boxes have no meaning here and
  // are locked on.
  if (port == kAllPorts || port >= tables.outputCount) {
    const uint32_t enabled = CurrentDeviceMasks().output;
    for (int p = 0; p < std::min(tables.outputCount, kMaxMidiPorts); ++p)
      if (enabled >> p & 1) value = std::max({value, int(tables.outputs[p].settings[0]), int(tables.outputs[p].settings[1])});
    left_->setChecked(true), right_->setChecked(true);
    left_->setEnabled(false), right_->setEnabled(false);
  } else {
    const MidiOutputPort& out = tables.outputs[port];
    const int l = out.settings[0], r = out.settings[1];
    if (SeparateSides(out.caps)) {
      left_->setEnabled(true), right_->setEnabled(true);
      if (!left_->isChecked() && !right_->isChecked()) left_->setChecked(true), right_->setChecked(true);
      // One checked side shows its own level; with both checked the louder one stands for the
      // pair.
      value = left_->isChecked() && !right_->isChecked()   ? l
              : right_->isChecked() && !left_->isChecked() ? r
                                                           : std::max(l, r);
    } else {
      left_->setChecked(true), right_->setChecked(true);
      left_->setEnabled(false), right_->setEnabled(false);
      value = std::max(l, r);
    }
  }
  volume_ = value;
  volumeBar_->SetScrollPos(value);
  volumeText_->setText(QStringLiteral("%1%").arg(value));
}

// Scrolling starts from the volume last shown, so both sides end up equal when both are checked:
// 80/60 moved one line up becomes 79/79. The settings are stored and the 0x85000000 command is
// sent even for ports without volume support. A missing document only skips the score sync.
void CPlaybackConsoleDlg::OnVolumeScroll(int code, int position) {
  MidiDocBase* doc = CurrentMidiDocBase();
  const int value = ScrollTo(volume_, code, position, 1, 10, 0, 100);
  MidiDeviceTables& tables = TheMidiDeviceTables();
  const int port = portCombo_->count() ? portCombo_->GetSelectedDevice() : kAllPorts;
  // The port sits above bit 12 and the volume in the low bits: value 75 for port 2 with 0x83000000
  // becomes 0x8300204B.
  auto send = [](uint32_t command, int p, int v) { MidiEngineCommandSink()(command | uint32_t(p) << 12 | uint32_t(v), 0); };
  if (port == kAllPorts || port >= tables.outputCount) {
    const uint32_t enabled = CurrentDeviceMasks().output;
    for (int p = 0; p < std::min(tables.outputCount, kMaxMidiPorts); ++p) {
      if (!(enabled >> p & 1)) continue;
      MidiOutputPort& out = tables.outputs[p];
      out.settings[0] = out.settings[1] = static_cast<uint8_t>(value);
      if (SupportsVolume(out.caps)) send(0x83000000u, p, value), send(0x84000000u, p, value);
      send(0x85000000u, p, value);
    }
  } else {
    MidiOutputPort& out = tables.outputs[port];
    if (left_->isChecked()) {
      out.settings[0] = static_cast<uint8_t>(value);
      if (SupportsVolume(out.caps)) send(0x83000000u, port, value);
    }
    if (right_->isChecked()) {
      out.settings[1] = static_cast<uint8_t>(value);
      if (SupportsVolume(out.caps)) send(0x84000000u, port, value);
    }
    send(0x85000000u, port, value);
  }
  // Called after the tables have changed, because it reads volume_ and the text back from them.
  ShowVolume();
  if (doc) SyncPortSettingsToScore(*doc);
}

void CPlaybackConsoleDlg::OnSideClicked(bool right, bool doubleClick) {
  QCheckBox* side = right ? right_ : left_;
  QCheckBox* other = right ? left_ : right_;
  if (doubleClick) {
    side->setChecked(true);
    other->setChecked(false);
  } else {
    side->setChecked(!side->isChecked());
    // At least one side must stay checked, so unchecking the last one turns the other on.
    if (!side->isChecked() && !other->isChecked()) other->setChecked(true);
  }
  ShowVolume();
}

void CPlaybackConsoleDlg::OnPortChosen() { ShowVolume(); }

void CPlaybackConsoleDlg::OnTransposeChosen(int index) {
  MidiDocBase* doc = CurrentMidiDocBase();
  if (!doc || index < 0 || index >= transpose_->GetCount()) return;
  const int value = transpose_->GetItemData(index).toInt();
  doc->transposition = static_cast<int8_t>(value);
  transposition_ = value;
  // The value goes out as one two's-complement byte: -3 becomes 0xFD and the command 0x82FFF0FD.
  // Without the mask a negative value would set every bit above it.
  MidiEngineCommandSink()(0x82000000u | 0xFFFu << 12 | (uint32_t(value) & 0xFF), 0);
  SyncPortSettingsToScore(*doc);
}

// ---- position ----

int32_t CPlaybackConsoleDlg::MeasureLengthAt(int32_t tick) const {
  MidiDocBase* doc = CurrentMidiDocBase();
  if (!doc) return 384;
  const int index = doc->measureMap.FindByTick(tick);
  if (index >= 0 && doc->measureMap.GetLength(index) > 0) return doc->measureMap.GetLength(index);
  int numerator = 4, power = 2, clocks = 24, thirtySeconds = 8;
  doc->sequence.GetTimeSignatureAt(&numerator, &power, &clocks, &thirtySeconds, tick);
  return std::max(1, doc->wholeNoteTicks * std::max(1, numerator) >> ConsoleTimePower(power));
}

void CPlaybackConsoleDlg::OnPositionScroll(int code, int position) {
  MidiDocBase* doc = CurrentMidiDocBase();
  if (!doc) return;
  const int32_t measure = MeasureLengthAt(position_);
  // A line is one measure and a page eight, using the length of the measure at the old position.
  const int32_t to = ScrollTo(position_, code, position, measure, 8 * measure, rangeStart_, rangeEnd_);
  if (code == kSbThumbTrack) {
    // Dragging only previews the text and blocks ShowPosition; playback jumps when the thumb is
    // dropped. The flag is cleared only by kSbThumbPosition, so a drag must end with that code.
    positionDragged_ = true;
    ShowPositionText(to);
    return;
  }
  if (code == kSbEndScroll) return;
  position_ = to;
  positionBar_->SetScrollPos(to);
  ShowPositionText(to);
  if (code == kSbThumbPosition) {
    positionDragged_ = false;
    // The next two position updates during playback are dropped, leaving the thumb where it was
    // put for that long.
    periodsToSkip_ = 2;
  }
  CMidiPlayer& player = doc->player();
  CMidiRecorder& recorder = doc->recorder();
  SetCurrentMidDoc(doc);
  // With neither a player iterator nor a recorder buffer, PlayFrom comes before the jump. The
  // recorder is tested again afterwards and takes the jump if it has a buffer.
  if (!player.iterator() && !recorder.buffer()) doc->PlayFrom(nullptr, true, false, false);
  if (recorder.buffer()) recorder.JumpTo(to);
  else player.JumpTo(to);
}

// ---- buttons ----

void CPlaybackConsoleDlg::OnDefault() {
  MidiDocBase* doc = CurrentMidiDocBase();
  RememberedPosition() = pos();
  if (!doc) return;
  SetCurrentMidDoc(doc);
  doc->ResetChannelStates(true);
  const int32_t q = ShownTempoToQuarters(defaultTempo_, power_);
  if (q > 0) {
    doc->sequence.SetTempo(QuartersToMicros(q), 0);
    if (doc->IsLinked()) SetScoreTempo(*doc, q);
  }
  const int32_t at = PlayOrigin();
  int numerator = 4, power = 2, clocks = 24, thirtySeconds = 8;
  doc->sequence.GetTimeSignatureAt(&numerator, &power, &clocks, &thirtySeconds, at);
  doc->sequence.ApplyTempo(at, 0, numerator, power);
  ApplyTempo(double(defaultTempo_) * TempoFactor());
  MidiEngineCommandSink()(0x98000000u, 0);
  // Rendering comes last of the three because it follows the new voice channels and the reset
  // voice records.
  if (doc->IsLinked() && doc->scoreLink.header) {
    ScoreAssignVoiceChannels(doc->scoreLink.header);
    ScoreResetVoiceRecords(doc->scoreLink.header);
    RenderScorePlayback(doc->scoreLink.header, 3, 256);
  }
  if (pane_) pane_->Build();
}

void CPlaybackConsoleDlg::OnTransportButton(int id) {
  RunConsoleTransport(id - kRewindId);
  if (id == kPlayId && pane_) pane_->ReapplyRows();
  // Runs after the command because it reads the resulting player and recorder state. The transport
  // bar has buttons of its own and is told separately.
  RefreshTransport();
  if (CTransportBar* bar = TheTransportBar()) bar->Update(12, 0);
}

void CPlaybackConsoleDlg::OnClose() { ShowPlaybackConsole(false, false, false, true); }

// ---- entry points ----

void ShowPlaybackConsole(bool mini, bool show, bool visible, bool convertOnClose) {
  if (mini) {
    if (CTransportBar* bar = TheTransportBar()) {
      bar->EnableControls(show);
      if (QWidget* holder = bar->parentWidget()) holder->setVisible(visible);
    }
    return;
  }
  MidiDocBase* doc = CurrentMidiDocBase();
  if (show) {
    // A second request leaves the open console as it is, even if that one is hidden.
    if (g_console) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Over the main window.
    QWidget* owner = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<MainFrameBase*>(w)) owner = w;
    // The constructor stores itself in g_console, so the result needs no further bookkeeping here.
    // Without a main frame the owner stays null.
    auto* console = new CPlaybackConsoleDlg(owner);
    QApplication::restoreOverrideCursor();
    console->setAttribute(Qt::WA_DeleteOnClose, false);
    if (doc) doc->consoleShown = 1;
    if (visible) console->show();
    return;
  }
  // Esc and Close come from the console's own handlers: it goes once they are done.
  if (CPlaybackConsoleDlg* console = g_console) {
    // Cleared before the deferred deletion, so notifications no longer reach the closing console
    // and a new one can be opened right away.
    g_console = nullptr;
    console->hide();
    console->deleteLater();
  }
  if (doc) doc->consoleShown = 0;
  // Conversion runs only when no score document is linked to this one. It doesn't depend on a
  // console having been open, and the mode bit must be set before the command starts.
  if (convertOnClose && doc && !FindLinkedScoreDoc(*doc)) {
    DocumentHost().AppModeBits() |= kAppModeConsoleConvert;
    ConvertMidiToEnfCommand()();
  }
}

// The console and the transport bar get the same code and value, each only if it exists.
void NotifyConsoleWindows(int code, uint32_t value) {
  if (g_console) g_console->Update(code, value);
  if (CTransportBar* bar = TheTransportBar()) bar->Update(code, value);
}
