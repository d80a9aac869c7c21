// The program's graphical controller service: the score's tempo buffer and its graph manager with
// the velocity and tempo panes, the display byte and view flags of the score view settings, the
// pane colours and the stale-tempo-graph warning option of the profile.
#pragma once

class ControllerGraphService;

ControllerGraphService& ProgramControllerGraphs();
