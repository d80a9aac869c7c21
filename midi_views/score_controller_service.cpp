#include "midi_views/score_controller_service.h"

#include <QString>

#include "midi_views/score_graph_manager.h"
#include "platform/profile.h"
#include "playback/tempo_buffer.h"
#include "settings/settings_records.h"

namespace {

const QString kSection = QStringLiteral("Graphical Controller");

// Profile colours (COLORREF) with the panes' defaults: the plot grey of an active pane, halved for
// an inactive one, the graph blue, and the background mode's paper and light grey.
constexpr int kPlotActive = 0xB0B0B0, kPlotInactive = 0x585858, kGraph = 0xB40000, kBackgroundGraph = 0xC0C0C0;

int Colour(const char* entry, int fallback) { return ProfileGetInt(kSection, QString::fromLatin1(entry), fallback); }

class ProgramGraphs final : public TempoBufferGraphs {
 public:
  std::unique_ptr<ControllerGraphManager> CreateGraphManager(CScore* score) override {
    return std::make_unique<CGrCtGraphManager>(score);
  }
  int ControllerMode() override { return theScoreViewSettings.controllerMode; }
  int ViewFlags() override { return theScoreViewSettings.flags; }
  // The background mode's plot and graph colours.
  void GetRanges(int* first, int* second) override {
    *first = Colour("BackgroundPlot", static_cast<int>(theScoreViewSettings.scorePaneBackground));
    *second = Colour("BackgroundGraph", kBackgroundGraph);
  }
  // The plot colour of an active (1) or inactive (0) pane.
  int PaneValue(int pane) override {
    return pane ? Colour("PlotActive", kPlotActive) : Colour("PlotInactive", kPlotInactive);
  }
  // The graph colour of the kind shown.
  int CommonPaneValue(bool velocityMode) override {
    return velocityMode ? Colour("VelocityGraph", kGraph) : Colour("TempoGraph", kGraph);
  }
  bool TempoWarningEnabled() override { return ProfileGetInt(kSection, QStringLiteral("TempoWarning"), 1) != 0; }
  void SetTempoWarningEnabled(bool on) override {
    ProfileWriteInt(kSection, QStringLiteral("TempoWarning"), on ? 1 : 0);
  }
};

ProgramGraphs theGraphs;

}  // namespace

ControllerGraphService& ProgramControllerGraphs() { return theGraphs; }
