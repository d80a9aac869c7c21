// Score following in the score view: the messages the main frame posts for the playing score's
// events, and the playback split state the playback commands share with it.
#pragma once

#include "score/model/follow_messages.h"

// 0 none, 1 playback runs from a window that was not split, 2 the image pane was removed for
// playback and comes back at its end.
int& PlaybackSplitState();
