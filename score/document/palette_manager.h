// The editing tools shared by every score window: the chosen palette tool with its modifiers, the
// edit-mode word, the mouse cursor they call for, and the eleven palette bars that show the tools.
//
// Tool ids are the command ids 16400-16572 of the palette buttons; `PaletteToolFlags` holds one
// byte for each (index id - 16400). Bar ids are 16384-16394 (index 0-10).
#pragma once

#include <QCursor>
#include <QString>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <QPoint>
#include <QPointer>

#include "platform/docview/main_frame_base.h"

class CPaletteBar;
class QWidget;

namespace palette {
constexpr int kFirstTool = 16400;
constexpr int kLastTool = 16572;
constexpr int kToolCount = kLastTool - kFirstTool + 1;
constexpr int kFirstBar = 16384;
constexpr int kBarCount = 11;
constexpr int kEditShapeCommand = 32957;
constexpr int kNoStateButton = 16399;

// Bits of a tool's flag byte.
constexpr uint8_t kMainTool = 0x80;
constexpr uint8_t kEnabled = 0x40;
constexpr uint8_t kSelected = 0x20;
constexpr uint8_t kBarIndexMask = 0x1F;

// Bits of the mode word.
constexpr uint32_t kStemFlip = 0x1;
constexpr uint32_t kObjectUnderPointer = 0x2;
constexpr uint32_t kArrowCursor = 0x4;
constexpr uint32_t kSelectionMode = 0x8;
constexpr uint32_t kInsert = 0x10;
constexpr uint32_t kChange = 0x20;
constexpr uint32_t kDeleteByGroup = 0x40;
constexpr uint32_t kDeleteAny = 0x80;
constexpr uint32_t kSelect = 0x100;
constexpr uint32_t kSelectKeepArea = 0x300;
constexpr uint32_t kVoiceAssignment = 0x400;
constexpr uint32_t kZoom = 0x800;
constexpr uint32_t kPaste = 0x1000;
constexpr uint32_t kPasteReplace = 0x2000;
constexpr uint32_t kRestoring = 0x4000;
constexpr uint32_t kEditShape = 0x8000;
constexpr uint32_t kHiddenShown = 0x10000;
constexpr uint32_t kOpenAtStartup = 0x20000;
constexpr uint32_t kProperties = 0x100000;
constexpr uint32_t kHand = 0x200000;
constexpr uint32_t editModeMask = 0x30BFF8;

// The packed place of a bar: left edge bits 0-11, top edge bits 12-23 (screen pixels, 0-4095),
// column count bits 24-30, bit 31 shown.
struct BarPlace {
  int left = 0;
  int top = 0;
  int columns = 0;
  bool shown = false;
};
uint32_t PackBarPlace(const BarPlace& place);
BarPlace UnpackBarPlace(uint32_t packed);
}  // namespace palette

// One byte a tool: 0x80 main tool, 0x40 enabled, 0x20 selected, low five bits the bar index.
extern std::array<uint8_t, palette::kToolCount> PaletteToolFlags;

// The values of the three tool dialogs.
extern uint16_t theMultiRestMeasures;       // Multiple-measure Rest, 2 at start
extern uint16_t theTimeSignatureNumerator;  // tool 16497, 4/4 at start
extern uint16_t theTimeSignatureDenominator;
extern uint16_t theRhythmicGroupDivisions;  // tool 16503, 3:1 at start
extern uint16_t theRhythmicGroupValue;

// Puts the flag bytes and the dialog values back to their start-up contents (tests, and the
// manager's construction).
void ResetPaletteToolFlags();

// 1 when records of `tag` can be reshaped: only in Edit Shape mode, for the line marks, playing
// marks and the reshapeable kinds.
int IsShapeEditableKind(const char tag[4]);

class CPaletteManager {
 public:
  CPaletteManager();
  ~CPaletteManager();
  CPaletteManager(const CPaletteManager&) = delete;
  CPaletteManager& operator=(const CPaletteManager&) = delete;

  // Back to the start-up state (flags, tools, saved members); the bars stay.
  void Reset();

  uint32_t GetFlags() const { return m_nFlags; }
  // Replaces the bits of `mask` by `bits`; the new word.
  uint32_t SetFlags(uint32_t mask, uint32_t bits);

  // The lowest selected main tool (16562-16571 reported as 16536-16545), 0 when none.
  int GetCurrentTool() const;
  // The lowest selected id in first..last; 0 when none or last < first.
  int FindSelectedTool(int first, int last) const;
  int IsToolActive(int id) const;
  static int ToolHasChangeMode(int id);
  void ClearToolSelection(int all);
  // Chooses (toggles) a tool with the modifier and enabling rules; 0 for an id outside the tools,
  // which only re-applies the cursor.
  int SelectTool(int id);
  uint32_t SaveCurrentTool();
  void RestoreSavedMode();

  // The cursor for `tool` in the present mode; kept as the current cursor.
  QCursor SetToolCursor(int tool, int variant);
  void RefreshCursor(int variant);
  QCursor GetCursor() const;
  // What a click in a score does now, for the status bar: the edit mode and the current tool, or
  // that no tool is chosen in a mode that needs one.
  QString StateText() const;
  // The cursor resource id the tool and mode call for, 0 for the standard arrow.
  int CursorResourceFor(int tool, int variant) const;
  // The resource id of the present cursor, 0 when it is the standard arrow.
  int CursorResourceInUse() const { return cursorResource_; }
  // The index file of the score cursor set ("<id> <image> <hot x> <hot y>" a line); empty: none.
  void SetCursorLibrary(const QString& indexPath);

  int GetNoteTool() const { return m_nNoteTool; }
  int GetSavedBeamTool() const { return m_nSavedBeamTool; }
  void SetSavedBeamTool(int id) { m_nSavedBeamTool = id; }
  int GetSavedMode() const { return m_nSavedMode; }
  void SetSavedMode(int mode) { m_nSavedMode = mode; }
  int GetSavedTool() const { return m_nSavedTool; }

  // Palette bars.
  int CreateBars(MainFrameBase* frame);
  // Deletes the bars (the frame is closing).
  void DestroyBars();
  MainFrameBase* GetFrame() const { return m_pFrame.data(); }
  CPaletteBar* GetBar(int barId) const;
  void ShowPaletteBars(int show);
  int TogglePaletteBar(int barId);
  void SaveRestoreBarLayout(int save);
  void LoadDefaultBarLayout();
  void SaveRestorePaletteState(int save);
  void UpdateRehearsalButtons(int reflow);
  int IsPaletteWindow(const QWidget* window) const;
  uint32_t GetBarPlace(int index) const { return m_anBarPlaces[index]; }
  void SetBarPlace(int index, uint32_t place) { m_anBarPlaces[index] = place; }
  int GetReplaceBar() const { return m_nReplaceBar; }
  void SetReplaceBar(int barId) { m_nReplaceBar = barId; }
  // Opens the dialog of tool 16431, 16497 or 16503; the dialog's result (1 OK), 0 for another id.
  int RunToolDialog(int id);
  // The palette context menu of `bar` at the screen point.
  void ShowContextMenu(CPaletteBar* bar, const QPoint& at);

 private:
  void UpdateButtons();
  void ShowBar(CPaletteBar* bar, bool show);
  void ClampToWorkArea(CPaletteBar* bar);
  bool LoadCursor(int id, QCursor* cursor);

  uint32_t m_nFlags = palette::kInsert;
  // Children of the frame, gone with it.
  std::array<QPointer<CPaletteBar>, palette::kBarCount> m_Bars{};
  std::array<uint32_t, palette::kBarCount> m_anBarPlaces{};
  std::unique_ptr<QCursor> m_hCursor;  // null: the standard arrow
  QPointer<MainFrameBase> m_pFrame;  // null until the bars are made, and once the frame is gone
  int m_nCursorTool = 0;
  int m_nSavedMode = 0;
  int m_nSavedTool = 0;
  int m_nSavedBeamTool = 0;
  int m_nSavedDotTool = 0;
  int m_nNoteTool = 16403;
  int m_nReplaceBar = 0;
  int cursorResource_ = 0;
  QString cursorLibrary_;
  int contextMenuDepth_ = 0;
  std::map<int, QCursor> cursorCache_;
  bool cursorIndexRead_ = false;
  std::map<int, QString> cursorIndex_;
  std::map<int, QPoint> cursorHotSpots_;
};

extern CPaletteManager thePaletteManager;
