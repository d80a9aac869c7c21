// The geometry of one staff in score units and in view (zoomed) units, with the vertical place of
// staff steps and a few drawing primitives in staff-relative view coordinates. Step 136 is the top
// line, one step per half space downward.
#pragma once

#include <cstdint>

#include "platform/ui/draw_context.h"
#include "score/engine/scale_ratio.h"

struct ScoreHeader;
class CScore;

struct CStaffContext {
  // Unit pair index of the size arguments: score units or view units.
  enum Unit : int { kScore = 0, kView = 1 };

  int scoreOriginX = 0, scoreOriginY = 0;
  int viewOriginX = 0, viewOriginY = 0;
  int width[2] = {0, 0};
  int height[2] = {0, 0};
  int lineSpacing[2] = {0, 0};
  int lineThickness[2] = {0, 0};
  int kindSpacing[2] = {0, 0};
  const CScaleRatio* zoom = nullptr;
  int activeStaff = 0;
  int staffFlag = 0;
  int lineCount = 0;
  int spaceCount = 0;

  // Fills the context for the row's current staff; false when the row is not at a staff.
  bool Setup(ScoreHeader* header, int row, const CScaleRatio* ratio);
  bool Setup(CScore& score, int row, const CScaleRatio* ratio);
  // Fills the context for a staff rectangle (page units) of `lines` lines and a kind spacing value.
  void SetupRect(int left, int top, int right, int bottom, int lines, int kindSpacingValue,
                 const CScaleRatio* ratio);

  bool IsZoomed() const { return zoom && zoom->numerator != zoom->denominator; }
  int GetStepY(int step, int unit) const;
  int MapYToStaff(int viewY) const;
  int ScaleX(int v) const { return IsZoomed() ? zoom->Scale(v) : v; }
  int ScaleY(int v) const;
  POINT ScalePoint(int x, int y) const;
  POINT ScalePackedPoint(int32_t v) const;
  RECT ScaleRect(const RECT& r) const;

  void DrawLine(DrawContext* dc, int x1, int y1, int x2, int y2) const;
  void LineTo(DrawContext* dc, int x, int y) const;
  void FillRect(DrawContext* dc, const RECT& r, COLORREF color) const;
};

// One ledger line at a step under the span's left and right, moved by (dx, dy).
void DrawLedgerLine(DrawContext* dc, const CStaffContext& ctx, const RECT& span, int step, COLORREF color, int dx,
                    int dy);

// Note heads and stems over the record layouts of chord groups.
void CalcNoteHeadRect(const uint8_t* note, int symbol, RECT* rect, const CStaffContext& ctx);
POINT CalcNoteHeadPoint(const uint8_t* note, const uint8_t* stem, const CStaffContext& ctx);
int StemGetX(const uint8_t* stem, int amount, const CStaffContext* ctx);
int StemApplyFlagOffset(const uint8_t* stem, int a, int b);
bool StemHasMarks(const uint8_t* stem);

// Record extents.
void RecordSetShortRect(uint8_t* record, const RECT& r);
void RecordSetRectAndSide(uint8_t* record, const RECT& r, int bits);
void RecordSetAnchor(uint8_t* record, int x, int y, int ox, int oy, int xOffset);

// Vertical distance in score units from the row's staff to the staff above (a note's bit 0x20,
// negative) or below (0x10), found on a scratch row that is put back; 0 without that staff.
int NeighbourStaffOffset(ScoreHeader* header, int row, int bits);
