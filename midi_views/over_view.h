// The track overview: every track of a song at once, one band a track on a common time axis, with
// a name cell per track and the notes of each band in a pitch scale that fits the notes of the
// visible time range.
#pragma once

#include <vector>

#include "midi_views/mid_view.h"

class COverView : public CMidView {
  Q_OBJECT

 public:
  static constexpr int32_t kBandHeight = 256;  // logical height of a band
  static constexpr int kNoNotesLow = 51, kNoNotesHigh = 68;

  struct Band {
    int track = 0;
    int32_t windYOrg = 0, windYExt = 0, viewYOrg = 0, viewYExt = 0;
  };

  explicit COverView(QWidget* parent = nullptr);

  int GetDisplayChannel() const override { return -1; }
  RECT GetUsedArea() const override;
  // The family's time text; no pitch text.
  void GetPointInfo(POINT point, QString* timeText, QString* pitchText) override;
  void SetupMapping(DrawContext* context) override;
  void UpdateVertScroll(bool keepRange, bool redraw) override;

  // Tracks with a band, in order.
  std::vector<int> BandTracks() const;
  int BandCount() const { return static_cast<int>(BandTracks().size()); }
  bool ShowTrack0() const { return showTrack0_; }
  void ToggleShowTrack0();
  bool CanToggleShowTrack0() const;
  // The band table of the last drawing.
  const std::vector<Band>& Bands() const { return bands_; }
  int32_t LogYMin() const { return logYMin_; }
  int32_t LogYMax() const { return logYMax_; }
  // The context mapped to a track's band, for drawing or measuring one object of it; null when a
  // band mapping is active or the track has no band. ReleaseMidDC gives the view's mapping back.
  CMidDC* GetMidDC(int track);
  void ReleaseMidDC();
  // The track of a device y in the bands, 127 when none.
  int TrackAtY(int y);
  bool CanDeleteTrack() const;
  void OnDeleteTrack();
  // Scroll-bar requests over whole bands.
  void ScrollBands(int code, int position);

  void OnUpdate(View* sender, intptr_t hint, void* hintObject) override;

 protected:
  void DrawAreas(DrawContext& context) override;

 private:
  void RegisterOverviewCommands();
  void DrawNameCells(DrawContext& context, const std::vector<int>& tracks);

  bool showTrack0_ = false;
  int32_t logYMin_ = 0, logYMax_ = 0;
  std::vector<Band> bands_;
  bool bandMapping_ = false;
  // The song's pitch range over the time range of the last drawing, until the song changes.
  struct PitchRange {
    bool valid = false;
    int32_t start = 0, end = 0;
    int low = 0, high = 0;
  } pitchRange_;
  int32_t saved_[4] = {};
};
