// The note velocities of one staff as a graph: one point a stem group (the stems at one x), its
// value the group's mean velocity, and the way a drawn curve goes back into the notes.
#pragma once

#include <cstdint>
#include <vector>

class CGrCtGraphData;

// Empties the list and fills it with one user point a stem group that has notes.
void BuildVelocityGraph(const uint8_t* stave, CGrCtGraphData& list);
// Moves every stem group's notes to the curve's value at the group's x; the number of notes changed.
int ApplyVelocityEdits(uint8_t* stave, const CGrCtGraphData& list);
// Fits the notes of one group to the point at x (searched from `*next`, which moves on to the point
// found); the notes' velocities stay within 1..127. The number of notes changed.
int DistributeChordVelocity(int x, const std::vector<uint8_t*>& notes, const CGrCtGraphData& list, int* next);
