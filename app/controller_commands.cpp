/*
 * Changes which controller the scores show, how and how tall, by editing two packed settings
 * bytes. The low four bits of controllerMode are the display mode and the high four the kind;
 * controllerHeights keeps a height for each kind. RunControllerCommand changes these bytes and
 * then refreshes or repaints the scores, and UpdateControllerCommand reads them back to mark and
 * enable the commands.
 */
#include "app/controller_commands.h"

#include "app/score_controllers.h"
#include "settings/settings_records.h"
#include "platform/docview/command_target.h"
#include "platform/docview/document.h"
#include "platform/docview/view.h"

namespace {

constexpr unsigned kCmdInvisible = 32980, kCmdLineView = 32983, kCmdVelocity = 32988, kCmdTempo = 32989,
                   kCmdDecreaseHeight = 32969, kCmdIncreaseHeight = 32968, kCmdUpdateControllers = 32990;
constexpr int kMaxHeight = 6;
constexpr uint8_t kVelocity = 0x10, kTempo = 0x20;

std::function<void()> g_showControllerBar;

int Mode() { return theScoreViewSettings.controllerMode & 0x0F; }
uint8_t Kind() { return theScoreViewSettings.controllerMode & 0xF0; }

// The current kind's height (-1 without a kind).
int Height() {
  const uint8_t heights = theScoreViewSettings.controllerHeights;
  if (Kind() == kVelocity) return heights & 0x0F;
  if (Kind() == kTempo) return heights >> 4;
  return -1;
}

void RepaintScoreViews() {
  for (Document* doc : ScoreDocuments().ScoreDocuments()) RepaintViews(doc);
}

}  // namespace

void SetControllerHeight(int height) {
  const int h = height > kMaxHeight ? kMaxHeight : (height < 0 ? 0 : height);
  uint8_t& heights = theScoreViewSettings.controllerHeights;
  // Only the current kind's half changes: with heights 0x34, storing 5 gives 0x35 for velocity and
  // 0x54 for tempo.
  if (Kind() == kVelocity) heights = static_cast<uint8_t>((heights & 0xF0) | h);
  else if (Kind() == kTempo) heights = static_cast<uint8_t>((heights & 0x0F) | h << 4);
}

int DecreaseControllerHeight() {
  const int h = Height();
  if (h <= 0) return 0;
  SetControllerHeight(h - 1);
  return 1;
}

int IncreaseControllerHeight() {
  const int h = Height();
  // Height() is -1 without a kind, so that case is refused along with the maximum.
  if (h < 0 || h >= kMaxHeight) return 0;
  SetControllerHeight(h + 1);
  return 1;
}

void OnControllerDisplayMode(unsigned id) {
  // An id below the first command wraps round and turns negative in the cast (32979 gives -1), so
  // the range test rejects it.
  const int mode = static_cast<int>(id - kCmdInvisible);
  if (mode < 0 || mode > 3 || mode == Mode()) return;
  SetControllerDisplayMode(mode);
  RefreshAllScoreControllers(true);
  if (mode >= 2 && g_showControllerBar) g_showControllerBar();
}

void OnControllerKind(unsigned id) {
  const uint8_t wanted = id == kCmdVelocity ? kVelocity : kTempo;
  // Choosing the current kind again works as a toggle: line view goes to invisible, any other mode
  // to line view.
  if (Kind() == wanted) {
    OnControllerDisplayMode(Mode() == 3 ? kCmdInvisible : kCmdLineView);
    return;
  }
  uint8_t& byte = theScoreViewSettings.controllerMode;
  if (wanted == kVelocity || Kind() == kVelocity) byte = static_cast<uint8_t>((byte & 0x0F) | wanted);
  InitAllScoreControllers(false);
  // A kind chosen while the display is invisible would not be seen, so line view is switched on,
  // and that path does its own refresh.
  if (Mode() != 0) RefreshAllScoreControllers(true);
  else OnControllerDisplayMode(kCmdLineView);
}

void SetControllerBarShower(std::function<void()> show) { g_showControllerBar = std::move(show); }

void RunControllerCommand(unsigned id) {
  switch (id) {
    case kCmdVelocity:
    case kCmdTempo: OnControllerKind(id); break;
    case kCmdDecreaseHeight:
      // Nothing is repainted while the display is invisible or the height is already at its limit.
      if (Mode() != 0 && DecreaseControllerHeight()) RepaintScoreViews();
      break;
    case kCmdIncreaseHeight:
      if (Mode() != 0 && IncreaseControllerHeight()) RepaintScoreViews();
      break;
    case kCmdUpdateControllers: RefreshAllScoreControllers(true); break;
    default: OnControllerDisplayMode(id);
  }
}

void UpdateControllerCommand(CmdUI& ui) {
  const unsigned id = ui.Id();
  switch (id) {
    case kCmdVelocity:
    case kCmdTempo: ui.SetRadio(Mode() != 0 && Kind() == (id == kCmdVelocity ? kVelocity : kTempo)); break;
    case kCmdDecreaseHeight: ui.Enable(Mode() != 0 && Height() > 0); break;
    case kCmdIncreaseHeight: ui.Enable(Mode() != 0 && Height() >= 0 && Height() < kMaxHeight); break;
    case kCmdUpdateControllers: ui.Enable(Mode() == 1 && Kind() == kTempo); break;
    default: ui.SetRadio(static_cast<int>(id - kCmdInvisible) == Mode());
  }
}
