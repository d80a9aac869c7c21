// Output port of a track's channels.
#pragma once

class CMidiTrack;

// Moves every channel-map entry of the track whose port is not enabled onto `port` (port x 16, or
// 255 for the lowest enabled output port); nothing happens while no output port is enabled.
void AssignTrackOutputPort(CMidiTrack& track, int port);
