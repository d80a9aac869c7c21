// A level staff record for the bar-scan tests: x0 to x1, its top line at row `top`, lines S apart.
#pragma once

#include "recognition/page/staff_list.h"

inline StaffRecord LevelTestStaff(int x0, int x1, int top, int S = 20, int K = 10) {
  StaffRecord r;
  r.spacing = S;
  r.barThreshold = K;
  r.leftX = x0;
  r.rightX = x1;
  r.sampleCount = 2;
  for (int k = 0; k < 2; ++k) {
    int32_t* s = r.sample(k);
    s[0] = k ? x1 : x0;
    for (int j = 0; j < 5; ++j) s[1 + j] = top + S * j;
  }
  return r;
}
