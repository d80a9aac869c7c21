/*
 * Carries the Transpose choices between the stored settings record and the Type page. When the
 * sheet opens, the record is loaded and applied to the page; on OK the page is read and the record
 * saved. The integers here stand between the two, so bad stored values are replaced before they
 * reach a control.
 */
#include "score/document/transpose_options.h"

#include "score/document/transpose_sheet.h"

void CTransposeOptions::LoadFromSettings(const TransposeSettings& record) {
  const CTransposeOptions defaults;
  *this = defaults;
  // The defaults are already in place, so a record never saved needs no more.
  if (record.flags & kTransposeUninitialised) return;
  enharmonic = (record.flags & kTransposeEnharmonic) != 0;
  adjustStems = (record.flags & kTransposeAdjustStems) != 0;
  transposeSymbols = (record.flags & kTransposeSymbols) != 0;
  askChord = (record.flags & kTransposeAskChord) != 0;
  moveRests = (record.flags & kTransposeMoveRests) != 0;
  // An outside value is replaced, not clamped: 13 half steps read as 0, not 12.
  auto within = [](int value, int low, int high, int fallback) { return value >= low && value <= high ? value : fallback; };
  type = within(record.type, kClef, kPitch, defaults.type);
  direction = within(record.direction, kDown, kClosest, defaults.direction);
  halfSteps = within(record.halfSteps, -12, 12, defaults.halfSteps);
  octaves = within(record.octaves, -2, 2, defaults.octaves);
  strategy = record.strategy > kLinkAccidentals ? kLinkAccidentals : within(record.strategy, 0, 1, defaults.strategy);
}

void CTransposeOptions::SaveToSettings(TransposeSettings& record) const {
  // Built from zero, so the uninitialised mark goes and the next load takes the fields below.
  record.flags = static_cast<uint16_t>((enharmonic ? kTransposeEnharmonic : 0) | (adjustStems ? kTransposeAdjustStems : 0) |
                                       (transposeSymbols ? kTransposeSymbols : 0) | (askChord ? kTransposeAskChord : 0) |
                                       (moveRests ? kTransposeMoveRests : 0));
  record.type = static_cast<int8_t>(type);
  record.direction = static_cast<int8_t>(direction);
  record.halfSteps = static_cast<int8_t>(halfSteps);
  record.octaves = static_cast<int8_t>(octaves);
  record.strategy = static_cast<int8_t>(strategy);
  record.reserved7 = 0;
}

void CTransposeOptions::ApplyToTypePage(CTransposeTypePage& page) const {
  page.m_nType = type;
  page.m_nDirection = direction;
  page.m_nHalfSteps = halfSteps;
  page.m_bEnharmonic = enharmonic;
  page.m_nOctaves = octaves;
  page.m_bAdjustStems = adjustStems;
  page.m_bTransposeSymbols = transposeSymbols;
  page.m_bAskChord = askChord;
  page.m_bMoveRests = moveRests;
  page.m_nStrategy = strategy;
  // Must come last, as it sets the controls from the members just copied.
  page.ShowOptions();
}

void CTransposeOptions::ReadFromTypePage(const CTransposeTypePage& page) {
  // These are the page's members, not its controls, so ReadOptions must have succeeded first.
  type = page.m_nType;
  direction = page.m_nDirection;
  halfSteps = page.m_nHalfSteps;
  enharmonic = page.m_bEnharmonic;
  octaves = page.m_nOctaves;
  adjustStems = page.m_bAdjustStems;
  transposeSymbols = page.m_bTransposeSymbols;
  askChord = page.m_bAskChord;
  moveRests = page.m_bMoveRests;
  strategy = page.m_nStrategy;
}
