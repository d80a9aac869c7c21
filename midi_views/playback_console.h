// The playback console: a frameless, modeless tool window over the current MIDI document with the
// general volume per output port, general transposition, tempo in the unit of the time signature,
// the song position, transport buttons and a pane of track rows (console_track_rows.h). At most one
// exists. The player and recorder reach it, and the Mini Console bar, through NotifyConsoleWindows.
#pragma once

#include <QPoint>
#include <QWidget>
#include <cstdint>
#include <functional>

class CConsoleTrackPane;
class CMCBitmapButton;
class CMCComboBox;
class CMCScaledScrollBar;
class CMCScrollBar;
class CMidiDeviceCombo;
class MidiDocBase;
class QCheckBox;
class QLabel;
class QPushButton;

// Scroll codes as the controls send them.
enum ConsoleScrollCode {
  kSbLineUp = 0,
  kSbLineDown = 1,
  kSbPageUp = 2,
  kSbPageDown = 3,
  kSbThumbPosition = 4,
  kSbThumbTrack = 5,
  kSbTop = 6,
  kSbBottom = 7,
  kSbEndScroll = 8,
};

// Tempo arithmetic of the console. The denominator power is a byte from the file: above 7 reads 7.
int ConsoleTimePower(int power);
// Quarter notes a minute shown in beats of the signature's note, and back (integers, as shifts).
double QuartersToShownTempo(int32_t quarters, int power);
int32_t ShownTempoToQuarters(double shown, int power);
// Microseconds a quarter note from quarter notes a minute and back, rounded; 0 for 0.
uint32_t QuartersToMicros(int32_t quarters);
int32_t MicrosToQuarters(uint32_t micros);

struct ConsoleTransportState {
  bool running = false;  // the player runs unpaused, or a take records
  bool paused = false;   // the player is paused, or the recorder is
  bool recordMode = false;
};
ConsoleTransportState CurrentTransportState();
// Buttons 0-3 (rewind, stop, play/pause, record) of the console and the Mini Console: an unlinked
// document's active piano roll runs its own transport commands, else the document's.
void RunConsoleTransport(int button);
// A transport button of either console (button 0-3) with its images, at `at`.
CMCBitmapButton* MakeConsoleTransportButton(QWidget* parent, int id, int button, const QPoint& at);

// Seams of later features: the colour dialog of a voice colour (false: Cancel, the default) and
// Convert MIDI to ENF (nothing by default).
std::function<bool(QWidget* parent, uint32_t* colour)>& ConsoleColorDialog();
std::function<void()>& ConvertMidiToEnfCommand();
// The program's key filter, which the console's keys pass first (true: taken); none by default.
std::function<bool(QEvent*)>& ConsoleKeyFilter();

class CPlaybackConsoleDlg : public QWidget {
 public:
  enum ControlId {
    kVolumeBarId = 20888,
    kVolumeTextId = 1118,
    kPortComboId = 21131,
    kLeftId = 20992,
    kRightId = 20993,
    kTransposeComboId = 21129,
    kTempoBarId = 20889,
    kTempoTextId = 1125,
    kPositionTextId = 1128,
    kPositionBarId = 21103,
    kRewindId = 20983,
    kStopId = 20984,
    kPlayId = 20985,
    kRecordId = 20986,
    kCloseId = 20991,
    kDefaultId = 20994,
    kInstrumentId = 21032,
  };
  static constexpr int kAllPorts = 255;
  static constexpr int kMinTempo = 20;
  static constexpr int kMaxTempo = 300;
  static constexpr int kLayoutWidth = 600;
  static constexpr int kMaxBottom = 1024;

  explicit CPlaybackConsoleDlg(QWidget* parent = nullptr);
  ~CPlaybackConsoleDlg() override;

  // The console's update codes: 0 the time base changed (tempo shown again, rows re-sent), 12 transport, 14 rows rebuilt, 15 and 16 a row added or removed
  // (track << 16 | voice), 17 position and tempo, 24 a track's rows gone.
  void Update(int code, uint32_t value);
  // Each period of playback: the position follows, except while dragged and two periods after.
  void ShowPosition();

  // Tempo in microseconds a quarter from the time base; false (the tempo kept) on a tick rate of 0.
  bool ComputeTempo();
  // 2 on a score-linked document in 2/2, else 1.
  int TempoFactor() const;
  double tempoValue() const { return tempo_; }
  int shownTempo() const;
  // Applies a shown tempo: engine, time base and display.
  void ApplyTempo(double shown);
  void OnTempoScroll(int code, int position);

  int generalVolume() const { return volume_; }
  void ShowVolume();
  void OnVolumeScroll(int code, int position);
  // A click toggles the side (the other is checked when both end clear); a double click checks it alone.
  void OnSideClicked(bool right, bool doubleClick);
  void OnPortChosen();
  void OnTransposeChosen(int index);
  int32_t positionValue() const { return position_; }
  void OnPositionScroll(int code, int position);
  void OnDefault();
  void OnTransportButton(int id);
  // Close and Esc: closes as ShowPlaybackConsole (not shown, converting on close).
  void OnClose();

  CConsoleTrackPane* pane() const { return pane_; }
  CMidiDeviceCombo* portCombo() const { return portCombo_; }
  QCheckBox* leftBox() const { return left_; }
  QCheckBox* rightBox() const { return right_; }
  CMCComboBox* transposeCombo() const { return transpose_; }
  QLabel* tempoText() const { return tempoText_; }
  QLabel* volumeText() const { return volumeText_; }
  QLabel* positionText() const { return positionText_; }
  CMCScrollBar* tempoBar() const { return tempoBar_; }
  CMCScaledScrollBar* positionBar() const { return positionBar_; }
  CMCBitmapButton* transportButton(int id) const;
  // The height of the panels above the track pane.
  int PanelHeight() const { return panelHeight_; }
  // Width fixed, height at least the layout's, bottom inside the work area and at most y 1024.
  QRect ConstrainGeometry(const QRect& wanted) const;
  // The console's height follows its rows.
  void FitHeightToRows();

  // Where the console opens, for the program's run.
  static QPoint& RememberedPosition();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void BuildControls();
  void RefreshTransport();
  void RefreshPositionAndTempo(bool storeDefault);
  void ShowTempo();
  void ShowPositionText(int32_t tick);
  // The tempo value from microseconds a quarter at the power in effect.
  void TakeTempo(uint32_t micros, int power);
  int32_t MeasureLengthAt(int32_t tick) const;
  int32_t PlayOrigin() const;

  CMCScrollBar* volumeBar_ = nullptr;
  QLabel* volumeText_ = nullptr;
  CMidiDeviceCombo* portCombo_ = nullptr;
  QCheckBox* left_ = nullptr;
  QCheckBox* right_ = nullptr;
  CMCComboBox* transpose_ = nullptr;
  CMCScrollBar* tempoBar_ = nullptr;
  QLabel* tempoText_ = nullptr;
  QLabel* positionText_ = nullptr;
  CMCScaledScrollBar* positionBar_ = nullptr;
  CMCBitmapButton* buttons_[4] = {};
  QPushButton* close_ = nullptr;
  QPushButton* default_ = nullptr;
  QPushButton* instruments_ = nullptr;
  CConsoleTrackPane* pane_ = nullptr;

  double tempo_ = 120;
  int power_ = 2;
  int defaultTempo_ = 120;
  int volume_ = 100;
  int transposition_ = 0;
  int32_t position_ = 0;
  int32_t rangeStart_ = 0;
  int32_t rangeEnd_ = 0;
  bool positionDragged_ = false;
  int periodsToSkip_ = 0;
  int panelHeight_ = 0;
  bool initialised_ = false;
  QPoint dragFrom_;
  bool dragging_ = false;
};

CPlaybackConsoleDlg* ThePlaybackConsole();
// With `mini` only the Mini Console bar is enabled or disabled (as show and visible). Otherwise
// show makes the console when there is none (shown when visible); not show destroys it and, when
// asked and no score is linked, runs Convert MIDI to ENF.
void ShowPlaybackConsole(bool mini, bool show, bool visible, bool convertOnClose);
// The player's and recorder's reports to the console and the Mini Console.
void NotifyConsoleWindows(int code, uint32_t value);
