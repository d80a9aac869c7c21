// The graphical controller display commands: which controller's pane is shown over the score
// (velocity or tempo), how (invisible, background, filled, line) and how tall each pane is.
#pragma once

#include <functional>

class CmdUI;

// Stores the current kind's pane height, capped at 6; nothing without a kind.
void SetControllerHeight(int height);
// 1 when the current kind's height changed (down from above 0, up from below 6).
int DecreaseControllerHeight();
int IncreaseControllerHeight();
// The display mode commands 32980-32983 and the kind commands 32988 (velocity), 32989 (tempo).
void OnControllerDisplayMode(unsigned id);
void OnControllerKind(unsigned id);
// The commands and their updates, which the main frame registers for each of the ids.
inline constexpr unsigned kControllerCommandIds[] = {32980, 32981, 32982, 32983, 32988, 32989, 32968, 32969, 32990};
void RunControllerCommand(unsigned id);
void UpdateControllerCommand(CmdUI& ui);
// Shows the controllers' tool bar when hidden (Filled View and Line View).
void SetControllerBarShower(std::function<void()> show);
