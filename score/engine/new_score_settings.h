// The settings from which a new score, or a new part of a score, is built: what the New Score
// dialog collects and hands to CScoreEngine::SetUpNewScore, ApplyNewScoreSettings and
// InsertScorePart. The initial values are those the dialog starts from on a first run.
#pragma once

#include <QString>
#include <cstdint>

#include "platform/resources.h"
#include "score/model/score_blocks.h"

// String id of the default title.
constexpr unsigned kNewScoreUntitled = 24613;

struct NewScoreSettings {
  int32_t stavesPerSystem = 2;
  int32_t systemsPerPage = 4;
  int32_t staffSpacing = 175;   // pixels between a staff and the next staff of its system
  int32_t systemSpacing = 240;  // pixels below the last staff of a system
  QString title = LoadResString(kNewScoreUntitled);  // at most 47 characters reach the score
  QString composer;                                   // at most 47 characters
  int32_t systemType = 6;       // 0-7, 7 = custom (a first run offers Organ)
  int32_t insertClefs = 1;      // clefs inserted by system type
  int32_t lineSpacing = 100;    // staff height of the custom type
  QString partName;             // at most 127 characters
  int32_t showTitle = 1;
  int32_t showComposer = 1;
  int32_t showPartName = 1;
  int32_t newScoreMode = 1;     // 1 = new score, 0 = new part
  uint8_t pageFormat[page_format::kSize] = {};  // PageFormat; the 16-bit value at byte 2 picks the A4 set
  int32_t firstSystemIndent = 0;  // 0 = keep, k = k - 1 inches
  uint8_t staffTable[staff_table::kSize] = {};  // StaffTable of the part
  int32_t tempo = 120;          // quarter notes per minute
};
