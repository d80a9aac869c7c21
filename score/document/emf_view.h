// The score view: one pane of a score window. It holds a cursor row of the score, shows the row's
// page at one of twelve zoom steps, scrolls a surface longer than a scroll bar can count with its
// own step arithmetic, paints through the score engine's page drawing and follows the document's
// update hints. A window split in two has an image pane on top and the score pane below.
#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

#include "platform/docview/view.h"
#include "platform/ui/selection_tracker.h"
#include "platform/win_types.h"
#include "score/document/view_scroll.h"
#include "score/document/zoom_window.h"
#include "score/engine/drag_records.h"
#include "score/engine/engine_state.h"
#include "score/engine/scale_ratio.h"
#include "score/engine/staff_context.h"
#include "score/engine/staff_overlays.h"

class CEMFDoc;
class CEMFScore;
class CEMFSplitter;
class CPageImage;
class DcBrush;
class DrawContext;
class QAbstractButton;
class QAbstractScrollArea;
class QKeyEvent;
class QMenu;
class QPainter;
class QPrinter;
struct ScoreHeader;

// The record that the document's commands pass with an update: the area to repaint in page units
// at 100 % (empty for the whole window, or a point as a degenerate rectangle), its erase flag and
// a value the update does not read.
struct ViewUpdateHint {
  RECT rect{};
  int32_t erase = 0;
  int32_t extra = 0;
  void Set(const RECT& r, int32_t eraseFlag, int32_t value) {
    rect = r;
    erase = eraseFlag;
    extra = value;
  }
};

// Hints of the score views.
namespace view_hint {
constexpr intptr_t kFullUpdate = 0;
constexpr intptr_t kRepaint = 1;
constexpr intptr_t kRows = 2;         // high word 1: the image pane's page images
constexpr intptr_t kTempoOnly = 3;
}  // namespace view_hint

// The zoom steps in percent, commands 270-281.
constexpr std::array<int, 12> kZoomTable = {8, 10, 12, 14, 16, 20, 25, 33, 50, 100, 200, 400};
constexpr unsigned kCmdZoomFirst = 270;
constexpr unsigned kCmdZoomLast = 281;
// The pane buttons: previous page, next page, continuous scrolling off, vertical, horizontal.
constexpr unsigned kCmdPreviousPage = 32807;
constexpr unsigned kCmdNextPage = 32808;
constexpr unsigned kCmdScrollingOff = 32809;
constexpr unsigned kCmdScrollingVertical = 32810;
constexpr unsigned kCmdScrollingHorizontal = 32811;
// View/Go To and Main View (the way back from the full-page display).
constexpr unsigned kCmdGoTo = 32876;
constexpr unsigned kCmdAssociateImageFiles = 32814;
constexpr unsigned kCmdMainView = 33199;
constexpr unsigned kCmdZoom16 = 274;
constexpr unsigned kCmdShowActiveStaff = 32918;
// Edit/Edit Mode: the view's Select, Properties and Hand.
constexpr unsigned kCmdEditModeSelect = 32855;
constexpr unsigned kCmdEditModeProperties = 33186;
constexpr unsigned kCmdEditModeHand = 33207;
// File/Print, File/Save as PDF and File/Print Preview (the full-page display).
constexpr unsigned kCmdFilePrint = 57607;
constexpr unsigned kCmdFileSaveAsPdf = 34106;
constexpr unsigned kCmdFilePrintPreview = 57609;
// The Playback menu: Lock to Time Signature, Swing, grace notes on and before the beat, trills up
// and down.
constexpr unsigned kCmdLockToTimeSignature = 32954, kCmdSwing = 32794, kCmdGraceOnBeat = 32955,
                   kCmdGraceBeforeBeat = 32956, kCmdTrillsUp = 32791, kCmdTrillsDown = 32792;
// Mode bits of the application's word that the view reads.
namespace view_mode {
constexpr uint32_t kBuilding = 0xA033;  // a score is being built or rebuilt: paint the background only
constexpr uint32_t kPageSetup = 0x20;
constexpr uint32_t kTempoOnly = 0x40;
}  // namespace view_mode
// Background colour of the application's workspace (outside the pages).
constexpr COLORREF kWorkspaceColor = 0x808080;

// 1 for the tools placed by dragging from a start point to an end point (hairpins, slur, trill,
// octave lines).
int IsSpanTool(int tool);

class CEMFView : public View, public ScoreActiveView, public ZoomWindowClient, public ScorePaneHost {
  Q_OBJECT

 public:
  explicit CEMFView(QWidget* parent = nullptr);
  ~CEMFView() override;

  unsigned ViewKind() const override { return 1; }
  CEMFDoc* GetDoc() const;
  CEMFScore* GetScore() const;

  // Framework.
  void OnInitialUpdate() override;
  void OnUpdate(View* sender, intptr_t hint, void* hintObject) override;
  void OnActivateView(bool activate, View* activated, View* deactivated) override;
  // While the full pages show, Esc (command 2) is Main View.
  bool OnCmdMsg(unsigned id, Pass pass, CmdUI* ui) override;

  // Panes.
  View* GetPartnerView() const override;
  CEMFView* Partner() const;
  int IsImagePane() const { return paneCount_ == 2 && paneIndex_ == 0 ? 1 : 0; }
  // The pane index when split, else 1.
  int GetPaneNumber() const { return paneCount_ == 2 ? paneIndex_ : 1; }
  void SetPane(int index, int count);
  int PaneIndex() const { return paneIndex_; }
  int PaneCount() const { return paneCount_; }
  CEMFSplitter* Splitter() const;
  int Row() const { return row_; }
  // This window's own part-name display (0-3, the values of View > Show Part Names) for this run,
  // over the program's setting; -1 follows the setting.
  int PartNamesMode() const { return partNamesMode_; }
  void SetPartNamesMode(int mode) { partNamesMode_ = mode; }
  int DisplayMode() const { return displayMode_; }
  // The display-mode commands set it (0 pages, 1 vertical continuous, 2 horizontal continuous).
  void SetDisplayMode(int mode) { displayMode_ = mode; }
  int ZoomIndex() const { return zoomIndex_; }
  const CScaleRatio& Scale() const { return scale_; }
  // The five pane buttons (hidden in the image pane).
  QAbstractButton* PaneButton(int i) const { return buttons_[static_cast<size_t>(i)]; }

  // Display modes and page navigation. The true-scrolling commands 32809-32811 set the mode of
  // both panes; Next and Previous Page step row 0 through the pages of all parts (Ctrl: Go To;
  // Previous shows the bottom of the page, its top with Shift).
  void OnTrueScrolling(unsigned id);
  void OnViewNextPage(Qt::KeyboardModifiers held);
  void OnViewPreviousPage(Qt::KeyboardModifiers held);
  void OnViewGoTo();
  // A new child frame on `doc` through its template, initially updated; its view or nullptr.
  static CEMFView* OpenWindowOnDocument(CEMFDoc* doc);
  // Full pages (File/Print Preview) and back (Main View, also Esc while the pages show).
  void OnFilePrintPreview();
  void OnMainView();
  // Scrolls so that (x, y), view units from the top-left corner of the row's page, shows at the
  // window's top-left, in every display mode.
  void ScrollToRowPage(int row, int x, int y);
  // Shows a point of row 0's page (page units) in this view and its partner.
  void ShowPagePoint(POINT point);
  // The view's row to the part, page, system and staff of the score's error mark, the wrong
  // measure's staff shown near the window's top.
  void ScrollToCurrentError();
  // Repaints without erasing and shows the staff of cursor row 0.
  void ScrollToCurrentStaff();
  // The pane buttons of the display mode: page turning in page mode, the two layouts otherwise.
  void UpdatePaneButtons();
  // The continuous layouts, page by page, with frame and shadow and the workspace between.
  void PaintContinuous(DrawContext& dc);
  int PageMargin() const { return pageMargin_; }
  void SetPageMargin(int margin) { pageMargin_ = margin; }

  // Zoom.
  void SetZoom(int index, CEMFView* caller, const POINT* point);
  void OnViewZoom(unsigned id) { SetZoom(static_cast<int>(id - kCmdZoomFirst), nullptr, nullptr); }

  // Scrolling.
  SIZE UpdateScrollSizes(int width, int height);
  int DoScroll(int dx, int dy, bool doScroll, bool track);
  // `code`: low byte horizontal, high byte vertical scroll code (0 line up ... 7 bottom, 8 none).
  virtual int OnScroll(unsigned code, int position, bool doScroll);
  POINT GetOriginOffset() const;
  QPoint GetPageOrigin() const override;
  SIZE GetScrollExtent() const;
  void ScrollToPagePoint(QPoint point) override;
  void RecentreOnExtent(int clientWidth, int clientHeight, int oldWidth, int oldHeight, int oldX, int oldY,
                        const POINT* point);
  POINT ClientToPagePoint(POINT point, int pageWidth, int pageHeight) const;
  int FindStrip(int x, int y, int* position, int* length, int* cross, int* across);
  // A strip's page size and the part of the paint rectangle on the strip, on the surface and in
  // the page's coordinates.
  struct StripPiece {
    int width = 0, height = 0;
    RECT piece{}, onPage{};
  };
  StripPiece PieceOfStrip(const RECT& paint, int position, int length, int cross, int across) const;
  // The workspace around the page, where the piece reaches beyond it.
  static void FillStripMargins(DrawContext& memory, const StripPiece& strip, const DcBrush& workspace);
  int NextStrip(int* position, int* length, int* cross, int* across);
  const view_scroll::ScrollAxis& Axis(int vertical) const { return vertical ? axisY_ : axisX_; }
  // Sizes were set (the class library's mapping mode).
  bool HasScrollSizes() const { return hasScrollSizes_; }
  SIZE DocumentExtent() const { return SIZE{extentWidth_, extentHeight_}; }
  POINT FollowingOrigin() const { return followOrigin_; }
  int FollowingPageKey() const { return followPageKey_; }
  void SetFollowingOrigin(POINT origin, int key) { followOrigin_ = origin, followPageKey_ = key; }

  // Size handling: the pane buttons and, for a real size, the scroll sizes again.
  void OnSize(int cx, int cy);
  void OnVScroll();
  QSize ClientSize() const;
  QWidget* Viewport() const;
  // The last area the view invalidated (device pixels, empty for the whole window) and whether
  // its background is erased.
  struct Invalidation {
    QRect rect;
    bool erase = false;
  };
  const Invalidation& LastInvalidation() const { return lastInvalidation_; }

  // Painting.
  // Paints the paint rectangle (surface coordinates) into a context whose logical origin is the
  // surface origin (the copy to the clipboard passes a memory context).
  void OnDraw(DrawContext& dc);
  void PaintPages(DrawContext& dc);
  void PaintImagePane(DrawContext& dc);
  // The image pane's page images: three cache slots keyed by part, page and age (-1 free, 0 the
  // most recently drawn).
  const std::array<int, 9>& ImageKeys() const { return imageKeys_; }
  CPageImage& SlotImage(int slot);
  void FreeImageSlots();
  // Loads the row's page image into a slot (the document's image); 1 on success.
  virtual int LoadSlotImage(int row, CPageImage& target);
  // Fits a page image to a window at a zoom percent, a 1-bit image in the image pane's colours.
  static int RenderPageImage(CPageImage& image, QWidget* window, int percent);
  // The page image of the row's page into the first slot, fitted at the view's zoom; 1 when done.
  int LoadImagePaneImage();
  // Moves the image pane's marker square (page coordinates at the view's zoom; an empty size
  // removes it); it is drawn by the paint.
  void DrawImagePaneMarker(int x, int y, int width, int height);
  void PaintImagePaneMarker(DrawContext& dc) const;
  // The mouse left the score pane: the markers of all views go.
  void OnMouseLeave();
  // View/Associate Image Files: the dialog on the pages' associations; the chosen files are stored
  // in the pages, checked, and shown in the image pane.
  void OnViewAssociateImageFiles();

  // The zoom window: commands 282-288 and their update, its erase and paint, and the pointer it
  // follows (Mouse Track: every move; Mouse Click: presses).
  void OnViewZoomWindow(unsigned id);
  void OnUpdateViewZoomWindow(CmdUI& ui);
  // The Playback menu's options: each command sets its option and renders the score again.
  void RegisterPlaybackCommands();
  void RegisterMouseCommands();

  // Score following (emf_view_follow.cpp): the messages of the playing score's events. wParam the
  // record offset in its staff stream, lParam the packed staff address (a lyric's line code in
  // bits 29-31).
  void OnPlayNoteOn(uintptr_t wParam, intptr_t lParam);
  void OnPlayNoteOff(uintptr_t wParam, intptr_t lParam);
  void OnPlaySpanStart(uintptr_t wParam, intptr_t lParam);
  void OnPlaySpanEnd(uintptr_t wParam, intptr_t lParam);
  void OnPlayLyric(uintptr_t wParam, intptr_t lParam);
  void OnPlayClearMarks();
  void UpdatePlayMark(int offset, intptr_t lParam, bool set);
  // Rewind (22441) and Set Play Range (32881).
  void OnPlaybackRewind();
  void OnPlaybackSetPlayRange();
  int PlayFirst() const { return playFirst_; }
  int PlayLast() const { return playLast_; }
  int OnZoomWindowErase(DrawContext* dc, int32_t value) override;
  int OnZoomWindowPaint(DrawContext* dc, int32_t value) override;
  void FollowPointerInZoomWindow(QPoint device, bool click);
  const RECT& PaintRect() const { return paintRect_; }
  void SetPaintRect(const RECT& rect) { paintRect_ = rect; }
  // The kept off-screen image, re-made only when the size changes.
  QImage* GetOffscreenImage(int width, int height);
  uint32_t ViewFlags() const { return viewFlags_; }
  void SetViewFlags(uint32_t flags) { viewFlags_ = flags; }
  void SetOverlayMode(int mode, bool repaint);
  // The rubber band and the band last drawn on the screen (page coordinates of the surface).
  RECT& TrackerRect() { return trackerRect_; }
  RECT& LastBandRect() { return lastBandRect_; }
  RECT& ImagePaneMarker() { return imageMarker_; }
  // A rubber band in NOTXOR: the closed outline, or with a clip only the sides of the band that
  // lie within the clip grown by one; nothing for a band of zero width or height.
  void DrawBand(DrawContext& dc, const RECT& band, const RECT* clip) const;

  // Status panes of the main frame's status bar (1 part, 2 page, 3 cursor, 4 area, 5 zoom).
  void ShowPartNumber(int number, int count);
  void ShowPageNumber(int number, int count);
  void ShowCursorPosition(int x, int y) override;
  void ShowAreaSize(int width, int height);
  void ShowZoomPercent(int percent);
  void ClearStatusText() override;

  // The graphical controller's panes live in the scroll area's viewport, at the view's zoom.
  QWidget* PaneParent() override { return Viewport(); }
  RECT PaneClientRect() override;
  RECT PanePaintRect() override;
  const CScaleRatio* PaneScale() override { return &scale_; }
  bool IsActiveScoreView() const;

  // Printing: the page orientation of row 0's page format on the printer.
  void OnPrepareDC(QPrinter* printer);
  // A print's page range (1-based, over all parts when every part is printed), the page being
  // printed and whether the page loop goes on; `direct` prints without the print dialog.
  struct PrintInfo {
    int minPage = 1, maxPage = 1;
    int currentPage = 1;
    bool continuePrinting = true;
    bool direct = false;
    bool preview = false;  // the print preview: no printer and no PDF file are asked for
    QString pdfPath;       // Save as PDF: the file the user named
  };
  // File/Print (Ctrl+P) and File/Save as PDF; with Shift+Ctrl both open the print preview. The
  // keys held come with the command.
  void OnFilePrint(Qt::KeyboardModifiers held);
  void OnFileSaveAsPDF(Qt::KeyboardModifiers held);
  // The full-page display may start only while none runs.
  bool CanPrintPreview() const { return !preview_; }
  // The questions before a print and its page range; 0 when the print ends here.
  virtual int OnPreparePrinting(PrintInfo& info);
  // Moves row 0 to the print's current page; false (and the print ends) past the last page.
  bool LocatePrintPage(PrintInfo& info);
  // Draws row 0's page at 97 % of its size; a failed page ends the print.
  virtual void OnPrint(DrawContext& dc, PrintInfo& info);
  // The page loop over `first`..`last`, each page in its own orientation; the pages printed.
  int PrintPages(QPrinter& printer, PrintInfo& info, int first, int last);
  int PdfFlag() const { return pdfFlag_; }
  // The owner-drawn item of the voice menu (item data 1-4 a voice, 5 all).
  static void DrawVoiceMenuItem(QPainter& painter, const QRect& rect, int itemData, bool selected, bool checked);

  // The preview state of the full-page display: the image pane height, zoom index, Show Active
  // Staff and display mode.
  struct PreviewState {
    int32_t imagePaneHeight = 0, zoomIndex = 0, showActiveStaff = 0, displayMode = 0;
  };
  std::unique_ptr<PreviewState>& Preview() { return preview_; }

  // The document's auto-save check (every 30 seconds).
  void OnAutoSaveTimer();

  // Palette tools (emf_view_tools.cpp). Runs the current tool at a page rectangle (the click) and
  // repaints what the engine changed, moved by (dx, dy); 1 when the engine did something.
  int ApplyToolAt(RECT rect, int dx, int dy);
  // Row 0 to the staff of the view's page nearest a page point; 1 when the page has a staff.
  int SeekStaffAtPagePoint(POINT page);
  // The left button in the score pane under an edit mode: a point tool runs at the press, a
  // dragged tool over the band at the release, then a pending edit is completed. True when taken.
  bool OnToolMouse(bool press, QPoint client, Qt::MouseButton button);

  // The mouse (emf_view_mouse*.cpp). Key flags as the button messages carry them.
  static constexpr unsigned kMkLeft = 0x1, kMkRight = 0x2, kMkShift = 0x4, kMkControl = 0x8;
  void OnLButtonDown(unsigned keys, QPoint client);
  void OnLButtonUp(unsigned keys, QPoint client);
  void OnLButtonDblClk(unsigned keys, QPoint client);
  void OnRButtonDown(unsigned keys, QPoint client);
  void OnRButtonUp(unsigned keys, QPoint client) { OnLButtonUp(keys, client); }
  void OnRButtonDblClk(unsigned keys, QPoint client) { OnRButtonDown(keys, client); }
  void OnMouseMove(unsigned keys, QPoint client);
  // One auto-scroll step of a band held past the window's edge.
  void OnAutoScrollTimer();
  bool AutoScrollRunning() const { return autoScrollTimer_ != 0; }
  // The flags of the press under way, from the edit mode and the tool (0 when none).
  static int ComputeToolFlags(uint32_t paletteFlags, int tool, bool rightButton);
  int ToolFlags() const { return toolFlags_; }
  // The offsets of the page strip under an absolute point in the continuous modes ((0, 0) in page
  // mode); the view's row stands on that page afterwards.
  POINT GetStripOffsets(POINT absolute);
  // Selects inside a rectangle of page units (the page of the view's row); the area to repaint,
  // empty when nothing changed. Nonzero when the last step selected something.
  int SelectInRect(int row, RECT* rect, int mode);
  // Band selection while dragging, the page strip taken under an absolute point.
  void SelectUnderBand(POINT absolute);
  // Row 0 to the staff of the view's page under a page point; 1 when the caller repaints rect (or
  // the whole view after a page change).
  int FollowStaffUnderMouse(POINT point, RECT* rect);
  // The M key held: a click with a span tool picks its points.
  void SetKeyFlag(bool on) { keyFlag_ = on ? 1 : 0; }
  int MarkFlag() const override { return keyFlag_; }
  bool IsTracking() const { return trackerActive_; }
  const SelectionTracker& Tracker() const { return tracker_; }
  CSymbolDrag& SymbolDrag() { return symbolDrag_; }
  // The System/Staff menu of Properties mode (menu 22502), built on first use.
  QMenu* PropertiesMenu();
  // Select mode switched on (the mode before saved) or off (back to it).
  void OnEditModeSelect();
  // The pointer over the pane: the palette's cursor, except in the image pane outside Hand mode
  // and without the arrow flag, which keeps the window's own.
  void OnSetCursor();
  // The note-entry cursor's ledger lines: moved to a page point of row 0's staff (the strip
  // offsets of its page, view units), or hidden; drawn inverted over each paint. The area they
  // cover in window pixels, empty while hidden.
  void MoveCursorLedger(POINT page, POINT offsets, bool show = true);
  QRect CursorLedgerArea() const;
  // Shows a menu at a global point; tests replace it.
  static void (*theMenuRunner)(QMenu* menu, QPoint global);

  // The keyboard (emf_view_keys.cpp). Virtual-key codes as the shortcut table reads them; flags
  // kKeyRepeat (auto-repeat) and kKeyAlt.
  static constexpr unsigned kKeyAlt = 0x2000, kKeyRepeat = 0x4000;
  static int VirtualKeyOf(const QKeyEvent& event);
  void OnKeyDown(int virtualKey, int repeatCount, unsigned flags);
  void OnKeyUp(int virtualKey, int repeatCount, unsigned flags);
  // While a text or lyric is edited every key press comes here first: the clipboard shortcuts
  // become commands of the view, any other key goes to OnKeyDown, then its characters to the edit.
  bool PreTranslateMessage(QKeyEvent* event);
  bool TakesKeys() const override;
  // A typed character while a text or lyric is edited with the text or lyric tool; false when
  // nothing took it.
  bool OnChar(uint8_t character);
  // Repaints the edited lyric's band or the edited text's rectangle grown by 10 (the whole view
  // when neither is known).
  void RepaintEditedArea();
  // Edit/Copy: the edited text, the selected score objects, or a picture of the area band.
  void OnEditCopy();
  // Copy, Cut, Paste and Paste Replace: the edited text's while a text is edited, else the
  // document's.
  void RegisterKeyCommands();
  // Commands (scroll false) and scroll codes (scroll true) that keys post; tests record them.
  static void (*theKeyPoster)(CEMFView* view, bool scroll, unsigned value);
  // The in-place edit's caret over the painted view; it blinks while shown (half the desktop's
  // flash time on, half off).
  void PaintCaret(DrawContext& dc);
  void OnCaretTimer();
  bool CaretBlinking() const { return caretTimer_ != 0; }
  bool CaretOn() const { return caretOn_; }
  QRect CaretDeviceRect() const;

  // ScoreActiveView.
  DrawContext* PrepareDC() override;
  const CScaleRatio* Zoom() const override { return &scale_; }

  // The scroll area's events (file-local subclass).
  void AreaPaint(const QRect& rect);
  // Paints the score into a picture while step drawing is on (see AreaPaint).
  void StepPaint();
  const QImage& StepImage() const { return stepImage_; }
  void AreaResize(const QSize& size);
  void PaintArea(QPainter& painter, const QRect& rect);
  void AreaScrollAction(int vertical, int action);
  void AreaWheel();
  // Ctrl+wheel: one zoom step in (1) or out (-1), the page point under `client` kept there.
  void WheelZoom(int step, QPoint client);

 protected:
  void customEvent(QEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  // The document's views and their rows, through hint 2.
  void InvalidateAll(bool erase);
  void InvalidatePage(const QRect& device, bool erase);
  void FullUpdate(const ViewUpdateHint* hint);
  void RefreshStatusPanes();
  void SetStatusPane(int pane, const QString& text) const;
  void ApplyScrollBars();
  void ScrollWindow(int dx, int dy);
  void FillStrip(int* length, int* cross, int* across, ScoreHeader* header);
  void PaintTempoOnly(DrawContext& dc);
  // The following origin of the played staff's page strip in the continuous modes.
  void FollowPageStrip(uint32_t address);
  // Repaints a page rectangle of the row's staff (page units), moved by the following origin.
  void RepaintFollowed(RECT page);
  void RepaintDroppedMark();
  void RunPrint();
  void RunPrintPreview();
  void StepPage(int direction, Qt::KeyboardModifiers held);
  void SetDisplayModeOfPanes(int mode);
  ScoreHeader* Header() const;

  // Members in the order of the view's record (the page-image cache lives with the image pane).
  std::array<int, 9> imageKeys_{0, 0, -1, 0, 0, -1, 0, 0, -1};
  std::array<std::unique_ptr<CPageImage>, 3> slotImages_;
  int row_ = 0;
  int pageGap_ = 200;
  int displayMode_ = 0;
  int partNamesMode_ = -1;
  int pageMargin_ = 3;
  int extentWidth_ = 0, extentHeight_ = 0;
  POINT followOrigin_{};
  int followPageKey_ = -1;
  POINT autoScrollPoint_{};
  int autoScrollStop_ = 1;
  int pdfFlag_ = 0;
  POINT downPoint_{}, lastPoint_{}, downClientPoint_{};
  view_scroll::ScrollAxis axisX_, axisY_;
  uint32_t viewFlags_ = 0;
  RECT trackerRect_{};
  int toolFlags_ = 0;
  int zoomIndex_ = 0;
  CScaleRatio scale_{100, 100};
  RECT paintRect_{};
  CStaffContext staffContext_;
  int playFirst_ = 0, playLast_ = 0;
  std::array<QAbstractButton*, 5> buttons_{};
  QImage offscreen_;
  RECT lastBandRect_{};
  RECT imageMarker_{};
  std::unique_ptr<PreviewState> preview_;
  int paneIndex_ = 0, paneCount_ = 0;
  uint8_t keyFlag_ = 0;
  int overlayMode_ = 0;

  QAbstractScrollArea* area_ = nullptr;
  bool hasScrollSizes_ = false;
  bool settingBars_ = false;
  bool erasePending_ = false;
  bool noErasePending_ = false;
  QImage stepImage_;
  bool stepImageFresh_ = false, stepPaintPending_ = false;
  Invalidation lastInvalidation_;
  int autoSaveTimer_ = 0;
  // The image outlives the context that paints on it.
  QImage measureImage_;
  std::unique_ptr<DrawContext> measureDc_;

  // Mouse state.
  struct PressPoints {
    POINT absolute{}, page{}, staff{}, offsets{};
  };
  PressPoints PointsOf(QPoint client);
  void RepaintAll(const RECT* rect, int hint);
  void BandDrag(unsigned keys, QPoint device);
  void AutoScrollAxes(QPoint device, bool setTimer, bool* postedVertical);
  void ShowBandInStatus();
  void DrawBandNow(const RECT& band, bool frame, const RECT* previous);
  // The band under way, drawn over each paint.
  void PaintMouseOverlay(DrawContext& dc);
  void PaintCursorLedger(DrawContext& dc);
  SelectionTracker tracker_;
  bool trackerActive_ = false;
  int autoScrollTimer_ = 0;
  uint32_t hitState_ = 0;
  CRecordDrag textDrag_{"text"};
  CChordSymbolDrag chordDrag_;
  CLyricLineDrag shapeDrag_;
  CHeaderDrag headerDrag_;
  CSymbolDrag symbolDrag_;
  QMenu* propertiesMenu_ = nullptr;
  bool ledgerShown_ = false;
  int caretTimer_ = 0;
  bool caretOn_ = true;
  POINT ledgerPoint_{}, ledgerOffsets_{};
};
