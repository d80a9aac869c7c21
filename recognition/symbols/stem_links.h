// Line geometry of beam links shared by the beam list: a y on a line through a point, and the
// vertical distance of a point from such a line.
#pragma once

#include "platform/win_types.h"

int YOnLine(int x, POINT point, double slope);
int VerticalDistance(POINT p, POINT q, double slope);
