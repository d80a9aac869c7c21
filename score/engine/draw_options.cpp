/*
 * Keeps one options object, built at the first call and shared by reference with each caller.
 */
#include "score/engine/draw_options.h"

ScoreDrawOptions& DrawOptions() {
  static ScoreDrawOptions options;
  return options;
}
