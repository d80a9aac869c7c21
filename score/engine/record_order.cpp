/*
 * Passes a record's move on to StaffReorderRecordByX for the given row, ignoring the third
 * argument.
 */
#include "score/engine/score_engine.h"
#include "score/model/record_reorder.h"

int CScoreEngine::ReorderRecordByX(int row, int offset, int, int render) {
  return StaffReorderRecordByX(Bind(), row, offset, render != 0);
}
