// The graphical controller view under the piano roll: one curve of the shown track and channel (the
// note velocities, the tempo or one of the 127 controllers), chosen in the combo in its top-left
// corner. The curve is a graph pane below the ruler whose x axis is in ticks and follows the piano
// roll; its value strip takes the place of the keyboard strip. A stroke in the pane rewrites the
// song as one undo step.
#pragma once

#include <QComboBox>
#include <QPointer>

#include "midi/model/controller_graph_transfer.h"
#include "midi_views/graph_pane.h"
#include "midi_views/mid_view.h"

class CGrCtView;
class CMidiTrack;

// The choice of curve: 129 owner-drawn entries (VELOCITY, TEMPO, controllers 1..127) whose item data
// is 255, 254, then the controller number. The selected index is a program-wide setting.
class CGrCtGraphCombo : public QComboBox {
  Q_OBJECT

 public:
  static constexpr unsigned kControlId = 32972;
  static constexpr int kEntryCount = 129;
  static constexpr unsigned kIndexSetting = 33250;  // the profile entry of the selected index

  explicit CGrCtGraphCombo(CGrCtView* view);
  // Empties the list and adds the 129 entries.
  void Fill();
  // The selection field's height from the ruler's; the right edge at the keyboard strip's width.
  void Place(int keybWidth, int axesWidth);
  // The selected entry's item data (0 when none is selected).
  int SelectedData() const;
  // The entry's text: 33128, 33129 or 33000 + n.
  static QString EntryText(int data);
  // The saved index: a byte of the profile, 0 when outside 0..128.
  static int SavedIndex();
  static void SaveIndex(int index);

 protected:
  void enterEvent(QEnterEvent* event) override;

 private:
  QPointer<CGrCtView> view_;
};

// The pane of the view: its points are the curve of the song; it implements the point list the
// song's tracks fill and read.
class CGrCtControllerPane : public CGrCtGraphPane, public GraphPointPane {
  Q_OBJECT

 public:
  explicit CGrCtControllerPane(CGrCtView* view);

  // A fixed start point (x 0, the default value); the modified mark cleared.
  void AddStartPoint();
  bool AddUserPoint(int32_t time, int value) override;
  int CountUserPoints() const override;
  bool GetNextUserPoint(int& index, int32_t& time, int& value) const override;
  int ValueAt(int32_t time) const override;

  void DrawBackground(DrawContext& dc, int x, int y) override;
  double SnapX(double x) override;
  unsigned ClipboardFormat() override;
  void OnGraphEdited() override;
  void OnHover(bool insideX, double x, bool insideY, int32_t value) override;
  // The visible value range stays; its units a step follow the new plot height.
  void SetClientSize(int width, int height) override;

 private:
  QPointer<CGrCtView> view_;
};

class CGrCtView : public CMidView {
  Q_OBJECT

 public:
  static constexpr int kValueStripWidth = 30;
  static constexpr double kXMaximum = 4294967295.0;

  explicit CGrCtView(QWidget* parent = nullptr);
  ~CGrCtView() override;

  CGrCtGraphCombo* GraphCombo() const { return graphCombo_; }
  CGrCtControllerPane* Pane() const { return pane_; }
  // The selected entry's data while the view shows one track and one channel, else 0.
  int Choice() const;
  // The choice the pane was last set up for (-1 before the first).
  int SetUpChoice() const { return setUpChoice_; }
  int DefaultValue() const { return defaultValue_; }
  // Tempo: the song's first track; otherwise the shown track (null when missing).
  CMidiTrack* GetControllerTrack(int choice) const;
  // The pane from the song.
  void Rebuild();
  // The song from the pane, telling the other views (hint 29) and the linked score.
  void ApplyPaneToSong();
  // A stroke ended with the pane modified: one undo step.
  void OnPaneEdited();
  // The combo's selection changed.
  void OnSelchangeGraphCombo();
  // The pane shows exactly the ticks under it.
  void FollowMapping();
  // Draws the shown track's note area behind the curve, clipped to the pane's plot.
  void DrawPaneBackground(DrawContext& dc, const RECT& plot);

  void SetKeybWidth(int32_t width) override;
  void PositionChannelCombo() override;
  RECT GetUsedArea() const override;
  void GetPointInfo(POINT point, QString* timeText, QString* pitchText) override;
  void UpdateHorzScroll(bool ignored, bool redraw) override;
  void SetDisplayTrack(int track) override;
  void SetDisplayChannel(int channel) override;
  int GetDisplayChannel() const override { return displayChannel_ + 1; }
  void OnInitialUpdate() override;
  void OnUpdate(View* sender, intptr_t hint, void* hintObject) override;

 protected:
  void DrawAreas(DrawContext& context) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Range, style, scales and default value of the choice's kind.
  void SetupForChoice(int choice);
  void PlacePane();
  // Whether an event of a hint concerns the shown curve.
  bool ConcernsCurve(const CMidiObject* object, int choice) const;

  CGrCtGraphCombo* graphCombo_ = nullptr;
  CGrCtControllerPane* pane_ = nullptr;
  int setUpChoice_ = -1;
  int defaultValue_ = -1;
  COLORREF background_ = 0, graphColour_ = 0;
};
