// The family of graphical MIDI views: the piano roll and the base of the overview, karaoke and
// controller views. Each maps ticks across and keys upwards to pixels, shows one track (or all),
// passes its horizontal mapping down a chain of linked views, follows the play position and
// draws into a backing image that it then shows, so inverted lines can be drawn and taken away.
#pragma once

#include <QImage>
#include <QPointer>
#include <climits>
#include <cstdint>
#include <vector>

#include "midi/model/midi_document_core.h"
#include "midi_views/keyboard_strip.h"
#include "midi_views/mid_dc.h"
#include "midi_views/mid_tracker.h"
#include "midi_views/midi_view_hints.h"
#include "midi_views/widgets/midi_pickers.h"
#include "platform/docview/view.h"

class MidiDrawingService;

class CMidDoc;
class CMidiEvent;
class DrawContext;
class QComboBox;
class QScrollBar;

// What the document asks of each of its views, whatever their kind.
class MidiDocView {
 public:
  enum Class { kPianoRoll = 1, kEventList = 2, kOverview = 3, kKaraoke = 4, kController = 5 };
  virtual ~MidiDocView() = default;
  virtual int MidiViewClass() const = 0;
  // 127 when the view shows no single track.
  virtual int GetDisplayTrack() const = 0;
  virtual bool ShowsAllTracks() const = 0;
  virtual bool IsSuspended() const { return false; }
  // Shows a track on a channel (1..16) from the song's start with `extent` ticks across.
  virtual void ShowTrack(int track, int channel, int32_t extent) = 0;
  virtual void SetHorizontalExtent(int32_t extent) = 0;
};

MidiDocView* AsMidiDocView(View* view);

class CMidView : public View, public MidiDocView, public ChannelPickerView {
  Q_OBJECT

 public:
  // The key scale: 128 units a key, notes 12 to 107.
  static constexpr int32_t kLogYMin = -6144;
  static constexpr int32_t kLogYMax = 6144;
  static constexpr int32_t kUnsetYOrg = 32767;
  static constexpr int32_t kUnsetYExt = -32767;
  static constexpr int kScrollBarWidth = 16;

  explicit CMidView(int viewClass = kPianoRoll, QWidget* parent = nullptr);
  ~CMidView() override;

  CMidDoc* GetMidDoc() const;

  int MidiViewClass() const override { return viewClass_; }
  int GetDisplayTrack() const override { return displayTrack_; }
  bool ShowsAllTracks() const override { return allTracks_; }
  bool IsSuspended() const override { return suspended_; }
  void ShowTrack(int track, int channel, int32_t extent) override;
  void SetHorizontalExtent(int32_t extent) override;

  const ViewMapping& Mapping() const { return m_; }
  int ScrollShift() const { return scrollShift_; }
  int32_t PositionLineTime() const { return positionLine_; }
  CMidDC& MidDC() { return dc_; }
  QScrollBar* HorzBar() const { return hbar_; }
  QScrollBar* VertBar() const { return vbar_; }
  CChanComboBox* ChannelCombo() const { return combo_; }
  int PickerStripWidth() const override { return m_.KeybWidth; }
  int PickerRulerHeight() const override { return m_.AxesWidth; }
  bool PickerStepRecording() const override;
  // The image the view draws into and shows.
  const QImage& Backing() const { return backing_; }

  // The chain of linked views.
  CMidView* NextLinkedView() const { return qobject_cast<CMidView*>(next_.data()); }
  void SetNextLinkedView(CMidView* next) { next_ = next; }
  CMidView* PianoRollOf() const { return qobject_cast<CMidView*>(pianoRoll_.data()); }
  void SetPianoRollOf(CMidView* view) { pianoRoll_ = view; }
  void SetWindXOrgLinked(int32_t v);
  void SetWindXExtLinked(int32_t v);
  void SetWindYOrgLinked(int32_t v);
  void SetWindYExtLinked(int32_t v);
  void SetViewXOrgLinked(int32_t v);
  void SetViewXExtLinked(int32_t v);
  void SetViewYOrgLinked(int32_t v);
  void SetViewYExtLinked(int32_t v);
  void SetAxesWidth(int32_t v) { m_.AxesWidth = v; }
  ViewPosition GetViewPosition() const;

  virtual void SetKeybWidth(int32_t width);
  virtual void UpdateHorzScroll(bool ignored, bool redraw);
  virtual void UpdateVertScroll(bool flag, bool redraw);
  virtual int GetDisplayChannel() const { return displayChannel_ + 1; }
  virtual void PositionChannelCombo();
  virtual RECT GetUsedArea() const;
  // The status texts of a device point: its time (none left of the keyboard strip) and, below the
  // ruler, the label of the key under it; each at most 39 characters.
  virtual void GetPointInfo(POINT point, QString* timeText, QString* pitchText);
  // Puts a point's texts into panes 1 and 2 of the main frame's status bar.
  void ShowPointInfo(int x, int y);
  void ShowStatusTexts(const QString& time, const QString& second);
  // Prepares the context for drawing and converting (attaching `context` when given).
  virtual void SetupMapping(DrawContext* context);

  // Sends this view's horizontal mapping to every view of the document.
  void NotifyMappingChange(int hint);
  virtual void SetDisplayTrack(int track);
  // 1..16, 0 = all channels.
  virtual void SetDisplayChannel(int channel);
  // Moves the play-position line to the time (INT_MAX: none), scrolling to keep it in view.
  virtual void ShowPosition(int32_t time);

  // A take recorded into the shown track (take_drawing.cpp). Until it is merged its events stand
  // at the end of the track, out of time order: from BeginTake to EndTake the view draws them over
  // the track, each new one at once.
  void BeginTake();
  void DrawTakeEvent(CMidiEvent& event);
  void EndTake();
  bool TakeOpen() const { return takeOpen_; }
  // The take's events drawn so far (list positions in the shown track).
  const std::vector<ListPos>& TakeEvents() const { return takeEvents_; }

  // The client area without the scroll bars.
  RECT ClientRect() const;
  // Draws the view into its backing image now (the paint does it on demand).
  void Render();

  // The transport commands the event list shares with the piano roll: Play-Pause 22439, Stop
  // 22440, Loop 22425 and 22456, Solo 22426 and 22455, Shuttle on 32924; `view` the piano roll
  // that asks (null from the event list). False for another command.
  static bool RunTransportCommand(CMidDoc* doc, unsigned id, CMidView* view);
  static bool UpdateTransportCommand(CMidDoc* doc, unsigned id, CmdUI& ui);

  // Commands of the family.
  void OnSynchronize();
  void OnSetPlayRange();
  void OnShowMapping();

  // A horizontal scroll to logical x at the note area's left edge (what the scroll bar does).
  void ScrollToTime(int32_t time);

  void OnInitialUpdate() override;
  void OnUpdate(View* sender, intptr_t hint, void* hintObject) override;
  // Activation brings the MIDI workspace of the main frame.
  void OnActivateView(bool activate, View* activated, View* deactivated) override;
  bool OnCmdMsg(unsigned id, Pass pass, CmdUI* ui) override;

  // ---- The piano roll (piano_roll*.cpp) ----
  // Scroll-bar requests.
  enum ScrollRequest { kLineBack = 0, kLineForward = 1, kPageBack = 2, kPageForward = 3, kThumb = 5, kToStart = 6,
                       kToEnd = 7 };
  static constexpr int32_t kMinXExtent = 128, kMaxXExtent = 32768, kMinYExtent = 128, kMaxYExtent = 16384;
  // The zoom mode every piano roll, overview and controller shares.
  static bool& ZoomMode();
  TrackerList& Trackers() { return trackers_; }
  const CKeyBoard& KeyBoard() const { return keyboard_; }
  // The inverted outline of a drag, in pixels, on the view's image.
  void DrawDragOutline(const RECT& device);
  // Shows another track: fitted to its notes, or as its saved mapping says.
  void SelectTrack(int track);
  void OnNextTrack();
  void OnPrevTrack();
  bool CanShowNextTrack() const;
  bool CanShowPrevTrack() const;
  // New extents (clamped) about a logical anchor.
  void SetZoom(int32_t xExtent, int32_t yExtent, int32_t xAnchor, int32_t yAnchor);
  // 1 note area, 2 keyboard strip, 3 ruler, 0 none, for a device point.
  int ZoomAreaAt(int x, int y);
  // A zoom-mode click: in halves the extents of the area, out doubles them.
  void ZoomClick(int x, int y, bool in);
  void ToggleZoomMode();
  // Scroll-bar requests (the SB_ codes); `position` for the thumb codes.
  void OnHScroll(int code, int position);
  void OnVScroll(int code, int position);
  // The step-time commands 310-327.
  void OnStepCommand(unsigned id, Qt::KeyboardModifiers modifiers = {});
  // Fits the view's height to the track's notes (at least 12 semitones).
  void FitTrackVertically(int track);
  // The key's step command, 0 when none (keypad keys carry Qt::KeypadModifier).
  static unsigned StepCommandOfKey(int key, Qt::KeyboardModifiers modifiers);
  // The rubber band of the last gesture in pixels; empty when none was drawn.
  bool RubberBandDrawn() const { return bandDrawn_; }
  bool Shuttling() const { return shuttling_; }
  // The drawing of the song: the program's own unless the view is given another, which it does not
  // own.
  MidiDrawingService& Drawing() const { return *drawing_; }
  void UseDrawing(MidiDrawingService& drawing) { drawing_ = &drawing; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  // While the virtual drum kit is on, every key goes to the kit.
  bool event(QEvent* event) override;

  // The areas of one repaint: keyboard, ruler, marked range and notes.
  virtual void DrawAreas(DrawContext& context);
  // Puts the mapping into the view's device context.
  void ApplyMapping();
  // The four areas' logical extents for the client rectangle, handed to the document, whose song
  // reaches at least the right edge; false without a document.
  bool StoreAreaExtents(const RECT& client);
  void RegisterPianoRollCommands();
  void RegisterRecordingCommands();
  // A take can go into the shown track.
  bool CanRecordHere() const;
  void ApplyWindXOrg(int32_t origin);
  void ApplyWindYOrg(int32_t origin);
  void LeftButtonUp(unsigned buttons, Qt::KeyboardModifiers modifiers, int x, int y);
  void EndRubberBand(Qt::KeyboardModifiers modifiers);
  void UpdateMouseCursor(int x, int y);

  void InvalidateLogical(const RECT& logical, int grow);
  void InvalidateKeyboard();
  // Redraws the play-position line at `time` (INT_MAX: none) over the line drawn before.
  void MovePositionLine(int32_t time);
  void ApplyForcedChannel();
  void FillChannelCombo();

  int viewClass_;
  MidiDrawingService* drawing_;
  bool allTracks_ = false;
  bool suspended_ = false;
  int displayTrack_ = 127;
  int displayChannel_ = -1;
  ViewMapping m_{0, 16000, 0, 4096, 100, 1000, kUnsetYOrg, kUnsetYExt, 100, 20};
  // Held as objects: a linked view being destroyed is no longer one of the family.
  QPointer<QObject> next_;
  QPointer<QObject> pianoRoll_;
  CMidDC dc_;
  int scrollShift_ = 0;
  bool painting_ = false;
  bool settingBars_ = false;
  int32_t shownCursor_ = INT_MAX;
  int32_t positionLine_ = INT_MAX;
  QImage backing_;
  bool backingValid_ = false;
  QScrollBar* hbar_ = nullptr;
  QScrollBar* vbar_ = nullptr;
  CChanComboBox* combo_ = nullptr;
  TrackerList trackers_{this};
  CKeyBoard keyboard_;
  // The rubber band: armed at `bandStart_`, drawn once the mouse moved far enough.
  bool bandArmed_ = false;
  bool bandDrawn_ = false;
  POINT bandStart_{0, 0};
  RECT bandRect_{0, 0, 0, 0};
  bool shuttling_ = false;
  bool captured_ = false;
  bool takeOpen_ = false;
  std::vector<ListPos> takeEvents_;

 private:
  // Draws the take's events into the attached context (a full repaint during a take).
  void DrawTakeEvents();
};

// Stores a position's horizontal values in a view and down its chain, then its keyboard width.
void ApplyViewPosition(const ViewPosition& position, CMidView& view);
// All ten values of a saved mapping.
void ApplyViewMapping(const ViewMapping& mapping, CMidView& view);
