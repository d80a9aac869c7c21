// Small records the stem and beam tests build: a beam link through two points and the staff
// record of a straight staff.
#pragma once

#include "recognition/page/staff_list.h"
#include "recognition/symbols/loc_stem.h"

inline CBeamLink TestBeamLink(int x0, int y0, int x1, int y1, int thickness, int count = 1) {
  CBeamLink l;
  l.found = 1;
  l.x0 = x0;
  l.y0 = y0;
  l.x1 = x1;
  l.y1 = y1;
  l.thickness = thickness;
  l.count = count;
  l.UpdateSlope();
  return l;
}

// Two samples at x0 and x1, the top line at `top`, lines `spacing` apart.
inline StaffRecord TestStaffRecord(int spacing, int K, int x0, int x1, int top) {
  StaffRecord record;
  record.spacing = spacing;
  record.barThreshold = K;
  record.sampleCount = 2;
  for (int k = 0; k < 2; ++k) {
    int32_t* s = record.sample(k);
    s[0] = k == 0 ? x0 : x1;
    for (int l = 0; l < 5; ++l) s[1 + l] = top + spacing * l;
  }
  return record;
}
