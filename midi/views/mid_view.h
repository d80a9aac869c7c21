// The family of graphical MIDI views: the piano roll and the base of the overview, karaoke and
// controller views. Each maps ticks across and keys upwards to pixels, shows one track (or all),
// passes its horizontal mapping down a chain of linked views, follows the play position and
// draws into a backing image that it then shows, so inverted lines can be drawn and taken away.
#pragma once

#include <QImage>
#include <QPointer>
#include <climits>
#include <cstdint>

#include "midi/model/midi_document_core.h"
#include "midi/views/mid_dc.h"
#include "midi/views/midi_view_hints.h"
#include "platform/docview/view.h"

class CMidDoc;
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

class CMidView : public View, public MidiDocView {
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
  QComboBox* ChannelCombo() const { return combo_; }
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
  // Prepares the context for drawing and converting (attaching `context` when given).
  virtual void SetupMapping(DrawContext* context);

  // Sends this view's horizontal mapping to every view of the document.
  void NotifyMappingChange(int hint);
  void SetDisplayTrack(int track);
  // 1..16, 0 = all channels.
  void SetDisplayChannel(int channel);
  void ShowPosition(int32_t time);

  // The client area without the scroll bars.
  RECT ClientRect() const;
  // Draws the view into its backing image now (the paint does it on demand).
  void Render();

  // Commands of the family.
  void OnSynchronize();
  void OnSetPlayRange();
  void OnShowMapping();

  // A horizontal scroll to logical x at the note area's left edge (what the scroll bar does).
  void ScrollToTime(int32_t time);

  void OnInitialUpdate() override;
  void OnUpdate(View* sender, intptr_t hint, void* hintObject) override;
  bool OnCmdMsg(unsigned id, Pass pass, CmdUI* ui) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

  void InvalidateLogical(const RECT& logical, int grow);
  void InvalidateKeyboard();
  // Redraws the play-position line at `time` (INT_MAX: none) over the line drawn before.
  void MovePositionLine(int32_t time);
  void ApplyForcedChannel();
  void FillChannelCombo();

  int viewClass_;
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
  QComboBox* combo_ = nullptr;
};

// Stores a position's horizontal values in a view and down its chain, then its keyboard width.
void ApplyViewPosition(const ViewPosition& position, CMidView& view);
// All ten values of a saved mapping.
void ApplyViewMapping(const ViewMapping& mapping, CMidView& view);
