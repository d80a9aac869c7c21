// The event list view: one track's events as a list with filters by kind, paging from track to
// track, buttons to make, delete and edit events, and the Edit and Options commands.
#pragma once

#include <QBrush>
#include <array>

#include "midi_views/mid_view.h"
#include "midi_views/midi_view_services.h"
#include "platform/docview/view.h"

class CMidListBox;
class QCheckBox;
class QLabel;
class QPushButton;

class CElstView : public View, public MidiDocView {
  Q_OBJECT

 public:
  // The filter boxes' kind bits: Notes On, Notes Off, Control, Meta, Sys.Ex.
  static constexpr uint32_t kFilterBits[5] = {0x1, 0x2, 0x1E4, 0x8, 0x10};

  explicit CElstView(QWidget* parent = nullptr);
  ~CElstView() override;

  CMidDoc* GetMidDoc() const;
  CMidListBox& List() { return *list_; }
  QCheckBox* FilterBox(int i) const { return filters_[static_cast<size_t>(i)]; }
  QPushButton* Button(unsigned id) const;

  // MidiDocView.
  int MidiViewClass() const override { return kEventList; }
  int GetDisplayTrack() const override { return displayTrack_; }
  bool ShowsAllTracks() const override { return allTracks_; }
  void ShowTrack(int track, int channel, int32_t extent) override;
  void SetHorizontalExtent(int32_t) override {}

  void SetDisplayTrack(int track);
  // Shows another track (127 or the shown one: nothing), retitling the frame.
  void SelectTrack(int track);
  int GetDisplayChannel() const { return displayChannel_; }
  void SetDisplayChannel(int channel) { displayChannel_ = channel; }
  void OnNextPage();
  void OnPrevPage();
  bool CanNextPage() const;
  bool CanPrevPage() const;
  // A filter box clicked: its bits in or out of the kind mask, the list refilled.
  void OnFilter(int box, bool on);
  void OnDeleteTrack();

  void OnInitialUpdate() override;
  void OnUpdate(View* sender, intptr_t hint, void* hintObject) override;
  bool OnCmdMsg(unsigned id, Pass pass, CmdUI* ui) override;
  bool TakesKeys() const override;
  void OnActivateView(bool activate, View* activated, View* deactivated) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void RegisterCommands();
  void Layout();

  bool allTracks_ = false;
  int displayTrack_ = 127;
  int displayChannel_ = -1;
  bool laidOut_ = false;
  CMidListBox* list_ = nullptr;
  std::array<QLabel*, 10> headers_{};
  std::array<QCheckBox*, 5> filters_{};
  QCheckBox* scrollWhenPlaying_ = nullptr;
  std::array<QPushButton*, 6> buttons_{};
  QBrush background_;
};

