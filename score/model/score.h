// CScore: the object through which a score document's windows, commands and tools reach its store.
#pragma once

#include <QString>
#include <cstdint>

#include "platform/win_types.h"
#include "score/model/block_cursor.h"
#include "score/model/score_controller_link.h"
#include "score/model/score_view_state.h"
#include "score/model/text_style_list.h"

class CScore {
 public:
  CScore(ScoreStore* store, ScoreHeader* header);
  virtual ~CScore();
  CScore(const CScore&) = delete;
  CScore& operator=(const CScore&) = delete;

  ScoreStore* GetStore() const { return store_; }
  void SetScoreHeader(ScoreHeader* header);
  ScoreHeader* GetScoreHeader();
  // The header (a header given without its store is taken into the object's store).
  ScoreHeader* Bind() const;

  int EnterPart(int row, int n);
  int EnterPage(int row, int n);
  int EnterSystem(int row, int n);
  int EnterStaff(int row, int n);
  int GetPartIndex(int row);
  // A system of row 0's part other than the one with score-wide number `systemNumber` shows part
  // staff `id`.
  bool IsStaffUsedElsewhere(int id, int systemNumber);
  int GetPageIndex(int row);
  int GetSystemIndex(int row);
  int GetStaffIndex(int row);
  int GetPageCount(int row);
  uint8_t* GetActiveStaffTable(int row);
  uint8_t* GetStaffKindTable();
  uint8_t* GetStaffHeader(int row);
  int SeekRecord(int row, int offset);
  int LeaveToDepth(int row, int depth);
  uint8_t* GetPageBlock(int row);
  uint8_t* GetPartStaffTable(int row);
  int IsPartSelected(int row);
  int GetSystemRect(int row, RECT* rect);
  int GetStaffRect(int row, RECT* rect);
  POINT GetStaffOrigin(int row);
  void SetSystemRect(int row, const RECT& rect);
  void SetStaffRect(int row, const RECT& rect);
  int SetStaffSlot(int previousItem, int chord, int stem, int note, int previousRecord, int current);

  int GetStaffId(int row, int n);
  int FindStaffById(int row, int id);
  int EnterStaffById(int row, int id);

  uint32_t GetStaffAddress(int row);
  uint32_t GetRowStaffAddress(int row);
  int DecodeStaffAddress(uint32_t address, int row, int* part, int* page, int* system, int* staff);
  int SeekAddress(uint32_t address, int row);
  int SeekStaffAddress(int row, uint32_t address);
  int CompareStaffAddress(int row, uint32_t address);
  int FindStaffInPreviousSystem(uint32_t address, uint32_t* out, bool byIdentifier, int row);
  int FindStaffInNextSystem(uint32_t address, uint32_t* out, bool byIdentifier, int row);
  int SeekByCounts(uint32_t counts, int row);

  int CopyCursorPosition(int row, int sourceRow, int depth);
  int CompareCursorPositions(int row, int otherRow, int depth);
  int IsAtLastSystem(int row);
  int IsAtLastStaff(int row);
  // 1 when the row's system is the last of its part, or when x (page units) lies left of the
  // extent of the last record with the tag in the row's staff; 0 otherwise (page_point_finders.cpp).
  int IsLeftOfLastRecord(int row, int x, const char* tag);
  bool HasPartName(int row);
  int EnterNextSystem(int row);
  int EnterPreviousSystem(int row);
  int CountPartSystems(int row);
  // Header texts (score_header_data.cpp): the title and composer keep at most 47 characters, a
  // part name 127; the part byte and the layout bits 0x04 and 0x08 of the row's part.
  QString GetTitle();
  QString GetComposer();
  // The part name of the row's current part; empty when the row reaches no part.
  QString GetPartName(int row);
  void SetTitle(const char* text);
  void SetComposer(const char* text);
  void SetPartName(int row, const char* text);
  void SetPartByte(int row, int value);
  void ClearPartLayoutBits(int row);
  // Row accessors: null (or -1) when the row does not reach the level.
  int GetRecordOffset(int row);
  int GetStaffCount(int row);
  uint8_t* GetPageText(int row);
  uint8_t* GetPageFormat(int row);
  uint8_t* GetRowPartBlock(int row);
  uint8_t* GetRowSystemBlock(int row);
  uint8_t* GetStaffStream(int row);
  int ToDisplayMeasure(int n) const;
  int FromDisplayMeasure(int n) const;

  // Undo steps: level 32 whole score, 128 row 0's system, 256 that and the next, 512 row 0's staff.
  int BeginUndoStep(int level);
  int EndUndoStep(int commit);
  int GetUndoLevel() const { return undoLevel_; }
  // While held, a step's end waits, so that what is done to the staff after an edit ended its step
  // (the tidying of beams after a palette tool) joins the step; the last release ends it. A new
  // step ends the waiting one first.
  void HoldUndoEnd() { ++undoHold_; }
  void ReleaseUndoEnd();

  // Old page number value of the row's page.
  int SetPageNumberValue(int row, int value);

  // Stems of row 0's staff edited in place (stem_passes.cpp, stem_editing.h). Beam operations give
  // the bytes the stream grew (or, unbeaming, shrank) by, 0 when refused.
  int StemStartBeam(int offset, int request, int direction);
  int StemJoinBeam(int offset, int request, int direction);
  int StemUnbeam(int offset);
  int StemChangeBeam(int offset, int request, int direction);
  // Swaps the two stems of the (selected, or every with all) chord columns of row 0's staff; the
  // number swapped, -1 on failure.
  int SwapStaffStems(bool all);
  // The same in every selected staff (and every staff of a selected system) of row 0's part.
  int SwapSelectedStems();
  int OrderColumnStems(int columnOffset);
  // Selected stems (every stem of a selected system) of row 0's part get voice 0-3 with the voice
  // marker; the number changed, -1 when a staff could not be read.
  int AssignSelectedStemsVoice(int voice);
  // The same stems lose the voice marker; the number of measures rendered again, -1 on failure.
  int SetDefaultVoices();
  int CountSelectedStems();
  // The stem at a page point of row 0's staff moves to voice 1-4 (see StaffSetStemVoiceAtPoint);
  // true when a stem was changed.
  bool SetStemVoiceAtPoint(int x, int y, int voice);
  // Glissando checks over the row's staff.
  void CheckStaffGlissandos(int row);
  int RemoveStemGlissando(int row, int stemOffset);
  int GetGlissandoPartnerMinimum(int row);

  // The graphical controller's tempo buffer and panes of this score (see ScoreControllerLink).
  void InitControllers() { controllers_.Init(); }
  int RefreshControllers(bool reattach) { return controllers_.Refresh(reattach); }
  void RebuildTempoBuffer() { controllers_.RebuildTempoBuffer(); }
  void ClearTempoTable() { controllers_.ClearTempoTable(); }
  int ApplyTempoGraphEdit(int value) { return controllers_.ApplyTempoGraphEdit(value); }
  void NotifyControllerPanes(int value) { controllers_.NotifyPanes(value); }
  void NotifyStaffChanged(int row, bool velocityEdit) { controllers_.NotifyStaffChanged(row, velocityEdit); }
  // Writes every pane's values back into a score (this one when null); 1 when something changed.
  int ApplyControllerEdits(CScore* score, bool render = true, bool clear = true) {
    return controllers_.ApplyEdits(score, render, clear);
  }
  // Tells the user once that the tempo graph may be stale.
  void WarnTempoGraphStale() { controllers_.WarnTempoGraphStale(); }
  void AttachControllerPanes(QObject* view, QObject* document) { controllers_.AttachPanes(view, document); }
  void PositionControllerPanes(int dx, int dy) { controllers_.PositionPanes(dx, dy); }
  void SetPageOrigin(int x, int y) { controllers_.SetPageOrigin(x, y); }
  void SetShowActiveStaff(int flag) { controllers_.SetShowActiveStaff(flag); }
  void RedrawControllers() { controllers_.Redraw(); }
  void SetTempoBufferMode(int value) { controllers_.SetTempoBufferMode(value); }
  void ShowTempoBufferDump() { controllers_.ShowTempoBufferDump(); }
  ScoreControllerLink& Controllers() { return controllers_; }

  CTextStyleList& TextStyles() { return textStyles_; }
  // The current part, play position, error mark and preview flag the views keep here.
  ScoreViewState& ViewState() { return viewState_; }
  const ScoreViewState& ViewState() const { return viewState_; }
  // One above the highest record identifier read from the score's file; 1 at first.
  uint16_t GetRecordIdMark() const { return recordIdMark_; }
  void SetRecordIdMark(uint16_t mark) { recordIdMark_ = mark; }

 protected:
  // Non-zero while the editing engine is dragging or selecting; undo steps then change nothing.
  virtual int EngineBusy() const { return 0; }

 private:
  // A header without a store joins the object's.
  void AdoptHeader();
  int FindStaffInSystem(uint32_t address, uint32_t* out, bool byIdentifier, int row, bool next);

  ScoreStore* store_;
  ScoreHeader* header_;
  int32_t undoLevel_ = 0;
  int32_t undoHold_ = 0;
  int32_t heldCommit_ = -1;  // the commit flag of the step whose end waits, -1 none
  uint16_t recordIdMark_ = 1;
  CTextStyleList textStyles_;
  ScoreViewState viewState_;
  ScoreControllerLink controllers_{this};  // last: made after and released before the other members
};

// Saves a row's indexes and restores them when it goes out of scope.
class CCursorGuard {
 public:
  CCursorGuard() { Clear(); }
  CCursorGuard(CScore* score, int row, bool fallback);
  ~CCursorGuard() { Restore(); }
  CCursorGuard(const CCursorGuard&) = delete;
  CCursorGuard& operator=(const CCursorGuard&) = delete;

  void Clear();
  int Save();
  int Restore();

  int32_t fallback = 0;
  CScore* score = nullptr;
  int32_t row = -1;
  int32_t index[4] = {-1, -1, -1, -1};
};

// Guards of all four rows; restored from row 3 down to row 0, and only row 0 falls back.
class CCursorGuardSet {
 public:
  explicit CCursorGuardSet(CScore* score);
  ~CCursorGuardSet();
  CCursorGuardSet(const CCursorGuardSet&) = delete;
  CCursorGuardSet& operator=(const CCursorGuardSet&) = delete;

 private:
  CCursorGuard guards_[kScoreRows];
};

// Saves a row's record position; restores it at the end when the restore flag is set.
class CRecordPosGuard {
 public:
  CRecordPosGuard() = default;
  CRecordPosGuard(CScore* score, int row, bool restore);
  ~CRecordPosGuard();
  CRecordPosGuard(const CRecordPosGuard&) = delete;
  CRecordPosGuard& operator=(const CRecordPosGuard&) = delete;
  void Take(CScore* score, int row, bool restore);

  CursorPosition position{};
  CScore* score = nullptr;
  int16_t row = -1;
  uint8_t restore = 0;
};
