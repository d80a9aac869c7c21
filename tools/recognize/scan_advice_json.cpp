/*
 * Loads one page of an image file, measures its staff interval and skew, and prints both with the
 * resolution used and the advice drawn from resolution and interval.
 */
#include "scan_advice_json.h"

#include <cstdio>

#include "image/page/page_holder.h"
#include "image/scan/staff_interval.h"

int ScanAdviceJson(const std::string& path, int page, int dpi) {
  PageHolder holder = nullptr;
  if (LoadPageFile(path.c_str(), page, &holder) != 0 || !IsPageValid(holder)) {
    std::fprintf(stderr, "recognize: %s: page %d cannot be read\n", path.c_str(), page);
    FreePageHolder(&holder);
    return 1;
  }
  if (dpi <= 0) GetPageDpi(holder, nullptr, &dpi);
  int interval = 0;
  const double angle = EstimateStaffInterval(holder, 1, &interval, dpi);
  // Negative zero compares equal to 0.0 and would print as -0.000, so plain zero replaces it.
  std::printf("{\n  \"resolution\": %d,\n  \"interval\": %d,\n  \"angle\": %.3f,\n  \"advice\": %d\n}\n", dpi, interval,
              angle == 0.0 ? 0.0 : angle, ScanResolutionAdvice(dpi, interval));
  FreePageHolder(&holder);
  return 0;
}
