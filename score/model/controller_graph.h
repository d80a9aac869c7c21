// The graphical controller's tempo buffer and pane manager that every score object holds, and the
// service that makes them. The MIDI views install the real ones; the null objects hold no entries
// and no panes, and the null service reports controller mode 0.
#pragma once

#include <cstdint>
#include <memory>

class CScore;
class QObject;
struct ScoreHeader;

class ControllerTempoBuffer {
 public:
  virtual ~ControllerTempoBuffer() = default;
  // Takes the score's tempo and tempo table; rebuilds the entries from the score when asked.
  virtual void AttachScore(CScore* /*score*/, int /*rebuild*/) {}
  virtual bool HasEntries() const { return false; }
  virtual void ClearEntries() {}
  // Applies a value edited in the graph; 1 when an entry changed.
  virtual int ApplyValue(int /*value*/) { return 0; }
  // Writes the entries back into the score's tempo table.
  virtual void StoreEntries() {}
  virtual void SetMode(int /*value*/) {}
  virtual void ShowDump() {}
};

class ControllerGraphManager {
 public:
  virtual ~ControllerGraphManager() = default;
  // 1 when a pane changed.
  virtual int RefreshPanes() { return 0; }
  // Releases the panes; called once when the score object goes.
  virtual void Detach() {}
  virtual void SetRanges(int /*first*/, int /*second*/) {}
  virtual void SetPaneValues(int /*pane*/, int /*value*/, int /*common*/) {}
  virtual void NotifyPanes(int /*value*/) {}
  virtual void StaffChanged(uint32_t /*address*/) {}
  virtual void SetMode(int /*low*/, int /*high*/) {}
  virtual void AttachView(QObject* /*view*/, QObject* /*document*/) {}
  virtual void HideViewPanes() {}
  virtual void MovePanes(int /*dx*/, int /*dy*/, int /*kind*/, bool /*show*/) {}
  virtual void RedrawAll(CScore* /*score*/) {}
  // Redraws the pane windows after the show-active-staff flag changed.
  virtual void RedrawPaneWindows() {}
  virtual int PaneCount() const { return 0; }
  // Writes the values of pane i back into a score (the owner when null), re-rendering its staff
  // when asked and clearing its modified mark with `clear`; sets `changed` when something changed.
  virtual void ApplyPane(int /*i*/, CScore* /*score*/, bool /*render*/, bool /*clear*/) {}

  CScore* score = nullptr;  // back pointer
  int32_t pageOriginX = 0, pageOriginY = 0;
  int32_t showActiveStaff = 1;
  int32_t changed = 0;
};

class ControllerGraphService {
 public:
  virtual ~ControllerGraphService() = default;
  virtual std::unique_ptr<ControllerTempoBuffer> CreateTempoBuffer(CScore* score);
  virtual std::unique_ptr<ControllerGraphManager> CreateGraphManager(CScore* score);
  // The controller mode of the view settings: low nibble the display, high nibble the kind (0x10
  // velocity, 0x20 tempo).
  virtual int ControllerMode() { return 0; }
  // The score view flags (bit 6: show the active staff).
  virtual int ViewFlags() { return 0; }
  // Values of the view settings handed to a new score's pane manager.
  virtual void GetRanges(int* first, int* second);
  virtual int PaneValue(int /*pane*/) { return 0; }
  virtual int CommonPaneValue(bool /*velocityMode*/) { return 0; }
  // The option flag that asks for the stale-tempo-graph warning (on until the user turns it off).
  virtual bool TempoWarningEnabled() { return warnTempo_; }
  virtual void SetTempoWarningEnabled(bool on) { warnTempo_ = on; }
  // The measure numbers of a part are being recomputed (1) or are done (0).
  virtual void NotifyTempoGraphRenumbering(ScoreHeader* /*header*/, int /*part*/, int /*state*/) {}

 private:
  bool warnTempo_ = true;
};

ControllerGraphService& ControllerGraphs();
// Installs a service (nullptr restores the null one); returns the previous one.
ControllerGraphService* SetControllerGraphService(ControllerGraphService* service);
