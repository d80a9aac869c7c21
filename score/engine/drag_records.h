// The score view's five drags: a text or other extent record, a guitar chord symbol (with the
// other selected ones), a staff's lyric band, the title block of the first page, and notes or rests
// (one, or every selected one of the system). Each works on row 0's staff in page units, starts at
// a press while the left button is down and its edit mode fits, follows the mouse from the start
// point and collects the area to repaint.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/win_types.h"
#include "score/engine/staff_context.h"

class CScoreEngine;

// The lyric band's offset below the staff top: the stream's own value, else the middle of the gap
// to the next staff of the system, else the staff height + 20.
int GetLyricOffset(CScoreEngine& score, int row);

// A record of one tag ("text" in the view) moved up and down by its extent.
class CRecordDrag {
 public:
  explicit CRecordDrag(const char* tag);
  // 1 when the press grabs a record of the tag (Change with the selection bit, left button down).
  int ButtonDown(CScoreEngine* score, int x, int y);
  // 1 when the record moved; the repaint rectangle grew.
  int MouseMove(int x, int y);
  // 1 when a drag ended.
  int ButtonUp();
  bool IsActive() const { return startTop_ != 0; }
  const RECT& Rect() const { return rect_; }

 private:
  CScoreEngine* score_ = nullptr;
  CStaffContext context_;
  int offset_ = -1;
  int startTop_ = 0;
  int startX_ = 0, startY_ = 0;
  RECT rect_{};
  char tag_[4]{};
};

// A guitar chord symbol; the other selected ones of the staff move with it.
class CChordSymbolDrag {
 public:
  int ButtonDown(CScoreEngine* score, int x, int y);
  int MouseMove(int x, int y);
  int ButtonUp();
  bool IsActive() const { return startTop_ != 0; }
  const RECT& Rect() const { return rect_; }

 private:
  CScoreEngine* score_ = nullptr;
  CStaffContext context_;
  int startTop_ = 0;
  int offset_ = -1;
  int startX_ = 0, startY_ = 0;
  RECT rect_{};
};

// The lyric band of row 0's staff, kept between 1 and the free space below the staff.
class CLyricLineDrag {
 public:
  int ButtonDown(CScoreEngine* score, int x, int y);
  int MouseMove(int x, int y);
  int ButtonUp();
  bool IsActive() const { return startOffset_ != 0; }

 private:
  CScoreEngine* score_ = nullptr;
  CStaffContext context_;
  int startOffset_ = 0;
  int startX_ = 0, startY_ = 0;
};

// The title block of the first page while a title or composer is shown.
class CHeaderDrag {
 public:
  static constexpr int kIdle = -0x8000;
  int ButtonDown(CScoreEngine* score, int x, int y);
  int MouseMove(int x, int y);
  int ButtonUp();
  bool IsActive() const { return startPosition_ != kIdle; }
  int StartY() const { return startY_; }

 private:
  CScoreEngine* score_ = nullptr;
  int startPosition_ = kIdle;
  int startX_ = 0, startY_ = 0;
};

// Notes and rests in Change mode: one unselected symbol, or, on a selected stem, the selection of
// every selected staff of the system.
class CSymbolDrag {
 public:
  static constexpr int kMaxRests = 127, kMaxNotes = 511, kMaxTies = 127, kMaxStaves = 36;
  struct TieEntry {
    int id = 0;
    POINT head{};
    int step = 0;
    int staff = 0;
    bool endDragged = false;
  };
  struct StaffEntry {
    CStaffContext context;
    int staff = -1;
    std::vector<int> rests;                    // stem offsets
    std::vector<std::pair<int, int>> notes;    // (stem, note) offsets
    std::vector<int> steps;                    // each note's step at the start
    std::vector<POINT> heads;                  // each note's head point at the start
    int applied = 0;                           // rest movement already applied
  };

  int ButtonDown(CScoreEngine* score, int x, int y);
  int MouseMove(int x, int y);
  // -1 idle, 1 after a single symbol (the caller applies the tool from the start point to the
  // release point), 0 after a group.
  int ButtonUp();
  bool IsActive() const { return startValue_ != 0; }
  bool IsGroup() const { return group_; }
  const RECT& Rect() const { return rect_; }
  POINT StartPoint() const { return POINT{startX_, startY_}; }
  const std::vector<StaffEntry>& Staves() const { return staves_; }
  const std::vector<TieEntry>& Ties() const { return ties_; }

 private:
  void Collect();
  void Clear();
  void RejoinTies();

  CScoreEngine* score_ = nullptr;
  CStaffContext context_;
  int stem_ = -1;
  int note_ = 0;
  int startValue_ = 0;
  int startX_ = 0, startY_ = 0;
  bool group_ = false;
  int symbol_ = 0;
  RECT rect_{};
  int startStaff_ = 0;
  int stepDelta_ = 0;
  std::vector<TieEntry> ties_;
  std::vector<StaffEntry> staves_;
};
