/*
 * Keeps the tool choice and the edit mode shared by the score windows, as one flag byte per tool
 * and one mode word, and turns them into button states, a mouse cursor and a status text. A choice
 * runs through SelectTool, which settles the flags first, then updates the buttons, may ask for
 * values in a dialog and finally refreshes the cursor of the active view. Bar positions travel as
 * packed words in m_anBarPlaces and reach the windows only when SaveRestoreBarLayout applies them.
 * Until CreateBars has run there is no frame and no bar, and the steps that touch one are skipped.
 */
#include "score/document/palette_manager.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QTextStream>
#include <QToolButton>
#include <algorithm>
#include <cstring>

#include "shell/message_box.h"
#include "shell/window_placement.h"
#include "settings/settings_profile.h"
#include "settings/settings_records.h"
#include "platform/docview/main_frame_base.h"
#include "platform/docview/view.h"
#include "platform/resources.h"
#include "platform/ui/key_state.h"
#include "platform/ui/modal.h"
#include "score/document/palette_bar.h"
#include "score/engine/tool_value_dialog.h"
#include "score/engine/kind_table.h"

using namespace palette;

std::array<uint8_t, kToolCount> PaletteToolFlags;
uint16_t theMultiRestMeasures = 2;
uint16_t theTimeSignatureNumerator = 4;
uint16_t theTimeSignatureDenominator = 4;
uint16_t theRhythmicGroupDivisions = 3;
uint16_t theRhythmicGroupValue = 1;

// Constructed during static initialization, before there is an application object, so Reset must
// not create a QCursor.
CPaletteManager thePaletteManager;

namespace {

constexpr unsigned kDefaultPlacesRecord = 301;
constexpr SettingId kOpenAtStartupSetting = 269;
constexpr SettingId kPalettesSetting = 6;
constexpr unsigned kCantFindMenu = 114;
constexpr unsigned kAppTitle = 57344;
constexpr int kLetteredTwinOffset = 26;
constexpr int kMultiRestTool = 16431;
constexpr int kTimeSignatureTool = 16497;
constexpr int kRhythmicGroupTool = 16503;

// The bar index of each tool at start.
int InitialBarIndex(int id) {
  for (int bar = 0; bar < kBarCount; ++bar) {
    for (int button : PaletteBarButtons(kFirstBar + bar)) {
      if (button != id) continue;
      // The dots and the accidentals sit on two bars; their home is the Rests and Notes bars.
      if (id == 16432 || id == 16433) return 1;
      // The first bar that lists the id is its home: 16416 stands on bars 16384 and 16386 and gets
      // index 0.
      return bar;
    }
  }
  return 0;
}

bool IsTool(int id) { return id >= kFirstTool && id <= kLastTool; }
// The id must be in 16400-16572, as nothing is checked here; 16403 is byte 3.
uint8_t& Flag(int id) { return PaletteToolFlags[static_cast<size_t>(id - kFirstTool)]; }
bool IsSelected(int id) { return IsTool(id) && (Flag(id) & kSelected); }
bool AnySelected(int first, int last) {
  for (int id = first; id <= last; ++id) {
    if (IsSelected(id)) return true;
  }
  return false;
}
void SetBit(int id, uint8_t bit, bool on) { Flag(id) = on ? (Flag(id) | bit) : (Flag(id) & ~bit); }
bool IsDot(int id) { return id == 16432 || id == 16433; }
bool IsNoteOrRest(int id) { return (id >= 16401 && id <= 16408) || (id >= 16423 && id <= 16430); }

bool LetteredRehearsals() { return theScoreViewSettings.rehearsalFlags & 1; }
bool ReplaceOption() { return theScoreViewSettings.flags & 0x10; }

int Clamp12(int value) { return std::clamp(value, 0, 0xFFF); }

}  // namespace

// Edges outside 0-4095 are cut to that range, so a bar left of or above the screen origin is
// stored at 0. Left 100, top 50, 2 columns and shown give 0x64 | 0x32000 | 0x2000000 | 0x80000000
// = 0x82032064.
uint32_t palette::PackBarPlace(const BarPlace& place) {
  return static_cast<uint32_t>(Clamp12(place.left)) | (static_cast<uint32_t>(Clamp12(place.top)) << 12) |
         (static_cast<uint32_t>(place.columns & 0x7F) << 24) | (place.shown ? 0x80000000u : 0u);
}

BarPlace palette::UnpackBarPlace(uint32_t packed) {
  return {static_cast<int>(packed & 0xFFF), static_cast<int>((packed >> 12) & 0xFFF),
          static_cast<int>((packed >> 24) & 0x7F), (packed & 0x80000000u) != 0};
}

void ResetPaletteToolFlags() {
  for (int id = kFirstTool; id <= kLastTool; ++id) {
    uint8_t flags = kMainTool | kEnabled;
    // These four are modifiers that go with a note and not main tools. They start disabled, and
    // SelectTool enables them once a fitting note is chosen.
    if (id >= 16410 && id <= 16413) flags = 0;
    // Without kMainTool this one toggles on its own: it does not displace the chosen tool, and
    // GetCurrentTool does not report it.
    if (id == 16421) flags = kEnabled;
    if (id == kLastTool) flags = kMainTool;
    // The bar index fills the low five bits: 16423 has its home on the second bar, so its byte is
    // 0x80 | 0x40 | 1 = 0xC1.
    Flag(id) = static_cast<uint8_t>(flags | InitialBarIndex(id));
  }
  theMultiRestMeasures = 2;
  theTimeSignatureNumerator = 4;
  theTimeSignatureDenominator = 4;
  theRhythmicGroupDivisions = 3;
  theRhythmicGroupValue = 1;
}

int IsShapeEditableKind(const char tag[4]) {
  if (!(thePaletteManager.GetFlags() & kEditShape)) return 0;
  if (KindTableAccents.FindByTag(tag, -1) >= 0 || KindTablePlaying.FindByTag(tag, -1) >= 0) return 1;
  static const char* const kTags[] = {"guch", "repe", "tieb", "tie-", "dyna", "pedd", "tmsg", "clef", "arpg", "kysg",
                                      "stem", "tupl", "temk", "tril", "barl", "dyns", "temp", "slur", "text"};
  for (const char* known : kTags) {
    // A tag is four raw bytes that need no terminating null, so a string comparison would not do.
    if (std::memcmp(known, tag, 4) == 0) return 1;
  }
  return 0;
}

CPaletteManager::CPaletteManager() { Reset(); }

CPaletteManager::~CPaletteManager() = default;

void CPaletteManager::Reset() {
  ResetPaletteToolFlags();
  m_nFlags = kInsert;
  m_anBarPlaces.fill(0);
  m_hCursor.reset();
  m_nCursorTool = 0;
  m_nReplaceBar = 0;
  m_nSavedMode = m_nSavedTool = m_nSavedBeamTool = m_nSavedDotTool = 0;
  m_nNoteTool = 16403;
  cursorResource_ = 0;
  // Comes last so that the saved state matches the cleared one: no tool, and kInsert as the mode.
  SaveCurrentTool();
}

uint32_t CPaletteManager::SetFlags(uint32_t mask, uint32_t bits) {
  // `bits` is not cut to `mask`, so callers keep it within the mask themselves.
  m_nFlags = (m_nFlags & ~mask) | bits;
  return m_nFlags;
}

// The scan goes upwards, so a note or rest wins over a dot selected with it, whose id is higher. A
// lettered twin is reported under its numbered id, 16564 as 16538; CursorResourceFor adds the 26
// again when letters are in use.
int CPaletteManager::GetCurrentTool() const {
  for (int id = kFirstTool; id <= kLastTool; ++id) {
    const uint8_t flags = PaletteToolFlags[static_cast<size_t>(id - kFirstTool)];
    if ((flags & kMainTool) && (flags & kSelected)) {
      return id >= 16562 && id <= 16571 ? id - kLetteredTwinOffset : id;
    }
  }
  return 0;
}

int CPaletteManager::FindSelectedTool(int first, int last) const {
  // Cutting the range to the tool ids keeps the flag lookup inside the array.
  for (int id = std::max(first, kFirstTool); id <= std::min(last, kLastTool); ++id) {
    if (IsSelected(id)) return id;
  }
  return 0;
}

int CPaletteManager::IsToolActive(int id) const {
  // The selected bit alone is not enough: 16410-16412 keep it when the short note is dropped and
  // lose just kEnabled.
  return IsTool(id) && (Flag(id) & kSelected) && (Flag(id) & kEnabled) ? 1 : 0;
}

int CPaletteManager::ToolHasChangeMode(int id) {
  return id == 16414 || id == 16415 || id == 16431 || id == 16432 || id == 16433 ? 0 : 1;
}

void CPaletteManager::ClearToolSelection(int all) {
  for (int id = kFirstTool; id <= kLastTool; ++id) {
    // With `all` at 0 the modifiers 16410-16413 and tool 16421 keep their selection.
    if (all || (Flag(id) & kMainTool)) SetBit(id, kSelected, false);
  }
}

int CPaletteManager::SelectTool(int id) {
  if (!IsTool(id)) {
    // RestoreSavedMode relies on this path: a saved tool of 0 still brings the cursor in line with
    // the restored mode.
    RefreshCursor(0);
    return 0;
  }
  // A hidden bar shows itself, except the Notes and Rests bars for a dot.
  const int barIndex = Flag(id) & kBarIndexMask;
  if (CPaletteBar* bar = barIndex < kBarCount ? m_Bars[static_cast<size_t>(barIndex)].data() : nullptr) {
    if (bar->isHidden() && !(IsDot(id) && barIndex <= 1)) TogglePaletteBar(kFirstBar + barIndex);
  }

  if (Flag(id) & kMainTool) {
    // Must be read before the toggle below, since dropping a note is treated differently from
    // picking one.
    const bool wasSelected = Flag(id) & kSelected;
    for (int other = kFirstTool; other <= kLastTool; ++other) {
      if (other == id || !(Flag(other) & kMainTool) || !(Flag(other) & kSelected)) continue;
      // One main tool is selected at a time, except that a dot may accompany a note or rest.
      // Picking a note keeps the dot, and picking or dropping a dot keeps the note. Clicking the
      // selected note again clears its dot too, so 16404 with 16432 ends with no tool at all.
      const bool keep = (IsNoteOrRest(id) && IsDot(other) && !wasSelected) || (IsDot(id) && IsNoteOrRest(other));
      if (!keep) SetBit(other, kSelected, false);
    }
  }
  // The same call selects and deselects, so a caller that wants a tool switched on has to know
  // that it is off.
  Flag(id) ^= kSelected;

  // 16410-16412 exclude each other, while 16413 may be selected together with one of them.
  if (id >= 16410 && id <= 16412 && !(Flag(id) & kMainTool) && (Flag(id) & kSelected)) {
    for (int beam = 16410; beam <= 16412; ++beam) {
      if (beam != id) SetBit(beam, kSelected, false);
    }
  }

  // Worked out again after each choice, because the modifiers depend on the note. 16410-16412 need
  // a note in 16404-16408. 16413 needs the same when one of those three is selected, and otherwise
  // a note in 16404-16406: with 16407 alone it is disabled, with 16407 and 16410 it is enabled.
  const bool beamSelected = AnySelected(16410, 16412);
  const bool shortNote = AnySelected(16404, 16408);
  for (int beam = 16410; beam <= 16412; ++beam) SetBit(beam, kEnabled, shortNote);
  SetBit(16413, kEnabled, beamSelected ? shortNote : AnySelected(16404, 16406));

  UpdateButtons();

  // Dropping a tool opens no dialog, and neither does bringing back a saved one while kRestoring
  // is set.
  const bool nowSelectedMain = (Flag(id) & kMainTool) && (Flag(id) & kSelected);
  if (!(m_nFlags & kRestoring) && nowSelectedMain) RunToolDialog(id);

  RefreshCursor(0);
  // Also set when the click dropped the tool, so GetNoteTool gives the note or rest last clicked,
  // selected or not.
  if ((id >= 16400 && id <= 16408) || (id >= 16422 && id <= 16430)) m_nNoteTool = id;
  return 1;
}

void CPaletteManager::UpdateButtons() {
  for (CPaletteBar* bar : m_Bars) {
    if (!bar) continue;
    const int barIndex = bar->BarId() - kFirstBar;
    for (int id : PaletteBarButtons(bar->BarId())) {
      QToolButton* button = bar->Button(id);
      // Skips buttons without a flag byte, such as 16399.
      if (!button || !IsTool(id)) continue;
      // A tool on two bars shows its state on its home bar only.
      const bool home = (Flag(id) & kBarIndexMask) == barIndex;
      // setChecked does not emit clicked, so this cannot lead back into OnButton. It also undoes
      // the check mark that Qt itself puts on a clicked button away from its home bar.
      button->setChecked(home && (Flag(id) & kSelected));
      button->setEnabled(!home || (Flag(id) & kEnabled));
    }
  }
}

// The modifier and the dot are kept apart because GetCurrentTool gives a single main tool. Of the
// mode word just the editModeMask bits are saved, so a later restore leaves flags such as
// kOpenAtStartup and kHiddenShown as they are by then.
uint32_t CPaletteManager::SaveCurrentTool() {
  m_nSavedTool = GetCurrentTool();
  m_nSavedBeamTool = FindSelectedTool(16410, 16412);
  m_nSavedDotTool = FindSelectedTool(16432, 16433);
  m_nSavedMode = static_cast<int>(m_nFlags & editModeMask);
  return static_cast<uint32_t>(m_nSavedMode);
}

void CPaletteManager::RestoreSavedMode() {
  m_nFlags = static_cast<uint32_t>(m_nSavedMode) | (m_nFlags & ~editModeMask) | kRestoring;
  // With everything cleared, modifiers included, each SelectTool below switches its tool on; on a
  // tool still selected it would switch it off.
  ClearToolSelection(1);
  SelectTool(m_nSavedTool);
  if (m_nSavedBeamTool) SelectTool(m_nSavedBeamTool);
  // A dot chosen without a note was itself the saved tool and is already back, and a second call
  // would toggle it off.
  if (m_nSavedDotTool && !FindSelectedTool(16432, 16433)) SelectTool(m_nSavedDotTool);
  m_nFlags &= ~kRestoring;
}

QString CPaletteManager::StateText() const {
  const uint32_t f = m_nFlags;
  // The modes that take no tool, in the order the cursor is chosen.
  const struct {
    uint32_t bits;
    unsigned text;
  } plainModes[] = {
      {kZoom, 24774},        {kPaste, 24775},   {kPasteReplace, 24776}, {kSelect, 24772},
      {kDeleteAny, 24771},   {kProperties, 24778}, {kVoiceAssignment, 24773}, {kHand, 24779},
      {kEditShape, 24777},
  };
  // Selection mode goes past the plain modes, as CursorResourceFor also tests it before them.
  if (!(f & kSelectionMode))
    for (const auto& mode : plainModes)
      if (f & mode.bits) return LoadResString(mode.text);
  const int tool = GetCurrentTool();
  // The first line of the tool's string is its name; string 24770 stands in when no tool is
  // selected.
  const QString name = tool ? LoadResString(static_cast<unsigned>(tool)).section(QLatin1Char('\n'), 0, 0)
                            : LoadResString(24770);
  const unsigned text = (f & kSelectionMode) ? 24780 : (f & kChange) ? 24768 : (f & kDeleteByGroup) ? 24769 : 24767;
  return LoadResString(text).arg(name);
}

// The first matching mode decides, so the order of the tests matters when several bits are set.
// Past the modes that take no tool, the id is the tool id plus an offset for each condition. For
// 16404 in insert mode with an object under the pointer and 16410 active it is 16404 + 2048 + 768
// = 19220.
int CPaletteManager::CursorResourceFor(int tool, int variant) const {
  const uint32_t f = m_nFlags;
  if (f & kSelectionMode) return 20604;
  if (f & kZoom) return 20603;
  if (f & (kPaste | kPasteReplace)) return 165;
  // The mask 0x300 includes the kSelect bit, so plain selection (0x100) gets this cursor too.
  if (f & kSelectKeepArea) return 19353;
  if (f & kDeleteAny) return 20602;
  if (f & (kProperties | kVoiceAssignment)) return 0;
  if (f & kHand) return (variant & 0xFF) ? 306 : 305;
  if (f & kEditShape) return 212;
  if (tool == 0) return (f & kHiddenShown) ? 20607 : 0;
  int id = tool;
  // 16530 takes the change offset in insert mode as well, giving 16786.
  if ((f & kChange) || ((f & kInsert) && tool == 16530)) id += 256;
  if (f & kDeleteByGroup) id += 512;
  if (tool >= 16402 && tool <= 16408 && (f & kInsert) && (f & kObjectUnderPointer)) id += 2048;
  if (tool >= 16404 && tool <= 16408) {
    if (IsToolActive(16410)) {
      id += 768;
    } else if (IsToolActive(16411)) {
      id += 832;
    } else if (IsToolActive(16412)) {
      id += 896;
    }
  }
  // Has to follow the offsets above, because the three ranges are the plain, delete (+512) and
  // change (+256) ids. In change mode 16538 becomes 16794, and 16820 with letters.
  if (LetteredRehearsals() &&
      ((id >= 16536 && id <= 16545) || (id >= 17048 && id <= 17057) || (id >= 16792 && id <= 16801))) {
    id += kLetteredTwinOffset;
  }
  return id;
}

// The cache is emptied along with the index because LoadCursor looks there first and would go on
// returning cursors of the old set. The present cursor stays until the next SetToolCursor.
void CPaletteManager::SetCursorLibrary(const QString& indexPath) {
  cursorLibrary_ = indexPath;
  cursorIndexRead_ = false;
  cursorIndex_.clear();
  cursorHotSpots_.clear();
  cursorCache_.clear();
}

bool CPaletteManager::LoadCursor(int id, QCursor* cursor) {
  if (id <= 0) return false;
  if (const auto it = cursorCache_.find(id); it != cursorCache_.end()) {
    *cursor = it->second;
    return true;
  }
  if (!cursorIndexRead_) {
    // Set before the file is opened, so an index that cannot be read is not tried again until
    // SetCursorLibrary is called.
    cursorIndexRead_ = true;
    // Only a null path means the built-in index; an empty one is taken as given and opens no file.
    const QString index = cursorLibrary_.isNull() ? QStringLiteral(":/resources/cursors/cursors.txt") : cursorLibrary_;
    QFile file(index);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
      const QString folder = QFileInfo(index).path();
      QTextStream in(&file);
      while (!in.atEnd()) {
        // Runs of blanks count as one separator, so an image name cannot contain a space. Lines
        // without exactly four fields are skipped, and an id listed twice keeps its last entry.
        const QStringList fields = in.readLine().simplified().split(QLatin1Char(' '));
        if (fields.size() != 4 || fields[0].startsWith(QLatin1Char('#'))) continue;
        bool ok = false;
        const int cursorId = fields[0].toInt(&ok);
        if (!ok) continue;
        cursorIndex_[cursorId] = folder + QLatin1Char('/') + fields[1];
        cursorHotSpots_[cursorId] = QPoint(fields[2].toInt(), fields[3].toInt());
      }
    }
  }
  const auto it = cursorIndex_.find(id);
  if (it == cursorIndex_.end()) return false;
  const QPixmap image(it->second);
  // An image that fails to load is not cached, so the next request tries it again.
  if (image.isNull()) return false;
  const QPoint hot = cursorHotSpots_[id];
  *cursor = cursorCache_.emplace(id, QCursor(image, hot.x(), hot.y())).first->second;
  return true;
}

QCursor CPaletteManager::SetToolCursor(int tool, int variant) {
  m_nCursorTool = tool;
  m_hCursor.reset();
  m_nFlags &= ~kArrowCursor;
  cursorResource_ = 0;
  const int id = CursorResourceFor(tool, variant);
  QCursor cursor;
  // Without an id or a usable image the standard arrow is used and cursorResource_ stays 0.
  if (id != 0 && LoadCursor(id, &cursor)) {
    m_hCursor = std::make_unique<QCursor>(cursor);
    cursorResource_ = id;
    // Zoom sets the bit although its own image is in use, so kArrowCursor alone does not prove
    // that the arrow is showing.
    if (m_nFlags & kZoom) m_nFlags |= kArrowCursor;
  } else {
    m_nFlags |= kArrowCursor;
  }
  return GetCursor();
}

QCursor CPaletteManager::GetCursor() const { return m_hCursor ? *m_hCursor : QCursor(Qt::ArrowCursor); }

void CPaletteManager::RefreshCursor(int variant) {
  SetToolCursor(GetCurrentTool(), variant);
  // The active view shows the new cursor at once.
  if (m_pFrame) {
    if (View* view = m_pFrame->GetActiveView()) view->setCursor(GetCursor());
  }
}

int CPaletteManager::RunToolDialog(int id) {
  int templateId = 0;
  uint16_t first = 0;
  uint16_t second = 0;
  // Each dialog opens with the values now in use; ids without a dialog leave here.
  switch (id) {
    case kMultiRestTool: templateId = 146, first = theMultiRestMeasures; break;
    case kTimeSignatureTool:
      templateId = 147, first = theTimeSignatureNumerator, second = theTimeSignatureDenominator;
      break;
    case kRhythmicGroupTool: templateId = 148, first = theRhythmicGroupDivisions, second = theRhythmicGroupValue; break;
    default: return 0;
  }
  CToolValueDialog dialog(templateId, first, second, m_pFrame);
  const int result = RunModal(dialog);
  // A cancelled dialog keeps the old values, yet the tool stays selected, as SelectTool ignores
  // the result.
  if (result != QDialog::Accepted) return result;
  switch (id) {
    case kMultiRestTool: theMultiRestMeasures = dialog.First(); break;
    case kTimeSignatureTool:
      theTimeSignatureNumerator = dialog.First();
      theTimeSignatureDenominator = dialog.Second();
      break;
    // Just the rhythmic group tool can get here, since the first switch returned for other ids.
    default:
      theRhythmicGroupDivisions = dialog.First();
      theRhythmicGroupValue = dialog.Second();
      break;
  }
  return result;
}

// ---- palette bars ----

int CPaletteManager::CreateBars(MainFrameBase* frame) {
  if (!frame) return 0;
  m_pFrame = frame;
  const bool flat = theApplicationSettings.flags & 0x100;
  for (int index = 0; index < kBarCount; ++index) {
    auto* bar = new CPaletteBar(kFirstBar + index, frame);
    bar->SetFlat(flat);
    // The bars start hidden; SaveRestoreBarLayout or ShowPaletteBars brings them up later.
    bar->hide();
    m_Bars[static_cast<size_t>(index)] = bar;
  }
  UpdateButtons();
  UpdateRehearsalButtons(0);
  return 1;
}

void CPaletteManager::DestroyBars() {
  for (QPointer<CPaletteBar>& bar : m_Bars) {
    // A bar that already went with its frame reads as null here, and deleting null does nothing.
    delete bar.data();
    bar = nullptr;
  }
  m_pFrame = nullptr;
}

CPaletteBar* CPaletteManager::GetBar(int barId) const {
  const int index = barId - kFirstBar;
  return index >= 0 && index < kBarCount ? m_Bars[static_cast<size_t>(index)].data() : nullptr;
}

void CPaletteManager::ShowBar(CPaletteBar* bar, bool show) {
  if (!bar) return;
  if (show) {
    bar->show();
    bar->raise();
  } else {
    bar->hide();
  }
}

void CPaletteManager::ShowPaletteBars(int show) {
  // The last bar, 16394, is left out and keeps its state.
  for (int index = 0; index < kBarCount - 1; ++index) ShowBar(m_Bars[static_cast<size_t>(index)].data(), show != 0);
}

int CPaletteManager::TogglePaletteBar(int barId) {
  CPaletteBar* bar = GetBar(barId);
  if (!bar) return 0;
  if (!bar->isHidden()) {
    ShowBar(bar, false);
    return 1;
  }
  // With no bar named for replacement, the shown bar with the highest index is taken. The search
  // runs even when the replace option is off, but then the result is not used.
  if (m_nReplaceBar == 0) {
    for (int index = kBarCount - 1; index >= 0; --index) {
      if (m_Bars[static_cast<size_t>(index)] && !m_Bars[static_cast<size_t>(index)]->isHidden()) {
        m_nReplaceBar = kFirstBar + index;
        break;
      }
    }
  }
  if (ShiftAndCtrlHeld()) {
    QApplication::beep();
    m_nReplaceBar = 0;
  }
  // Bar id 0 is outside the range, so GetBar gives null and the new bar goes to a place of its
  // own.
  CPaletteBar* replaced = GetBar(m_nReplaceBar);
  if (replaced && m_nReplaceBar != barId && ReplaceOption()) {
    const QPoint at = replaced->pos();
    ShowBar(replaced, false);
    bar->move(at);
  } else {
    QPoint at = bar->pos();
    // Moves the bar 16 pixels right and down until no shown bar has the same corner. The check
    // starts over after each step, because the new spot may belong to a bar already passed: with
    // bars at (100,100) and (116,116), a third from (100,100) ends at (132,132).
    for (bool moved = true; moved;) {
      moved = false;
      for (CPaletteBar* other : m_Bars) {
        if (other && other != bar && !other->isHidden() && other->pos() == at) {
          at += QPoint(16, 16);
          moved = true;
          break;
        }
      }
    }
    if (at != bar->pos()) bar->move(at);
  }
  ShowBar(bar, true);
  // A bar named for replacement counts for one showing only.
  m_nReplaceBar = 0;
  return 1;
}

void CPaletteManager::ClampToWorkArea(CPaletteBar* bar) {
  const RECT area = GetWorkArea();
  const QRect frame = bar->frameGeometry();
  int left = std::max(static_cast<int>(area.left), std::min(frame.left(), static_cast<int>(area.right) - frame.width()));
  int top = frame.top();
  top = std::max(top, static_cast<int>(area.top));
  // At least the upper half of the bar stays above the bottom edge: with the bottom at 1040 and a
  // height of 200, the top is at most 940.
  top = std::min(top, static_cast<int>(area.bottom) - frame.height() / 2);
  left = std::min(left, static_cast<int>(area.right) - frame.width());
  if (left != frame.left() || top != frame.top()) bar->move(left, top);
}

void CPaletteManager::SaveRestoreBarLayout(int save) {
  for (int index = 0; index < kBarCount; ++index) {
    CPaletteBar* bar = m_Bars[static_cast<size_t>(index)].data();
    if (!bar) continue;
    uint32_t& place = m_anBarPlaces[static_cast<size_t>(index)];
    if (save) {
      place = PackBarPlace({bar->pos().x(), bar->pos().y(), bar->m_nColumns, !bar->isHidden()});
      continue;
    }
    const BarPlace unpacked = UnpackBarPlace(place);
    // A place word of 0 holds no columns, but the grid needs one.
    bar->m_nColumns = std::max(1, unpacked.columns);
    bar->Reflow();
    bar->move(unpacked.left, unpacked.top);
    ShowBar(bar, unpacked.shown);
    // Comes last, since it needs the final size and position.
    ClampToWorkArea(bar);
  }
}

void CPaletteManager::LoadDefaultBarLayout() {
  const RcData record = LoadRcData(kDefaultPlacesRecord);
  const RECT area = GetWorkArea();
  for (int index = 0; index < kBarCount; ++index) {
    uint32_t packed = 0;
    // Each bar has four bytes, so eleven need 44. Bars beyond the end of a shorter record, or with
    // no record, start from 0: hidden, at the corner of the work area.
    if (record && record.size >= static_cast<size_t>(index + 1) * 4) {
      std::memcpy(&packed, record.data + index * 4, 4);
    }
    BarPlace place = UnpackBarPlace(packed);
    // The record counts from the corner of the work area, while m_anBarPlaces holds screen
    // positions.
    place.left += area.left;
    place.top += area.top;
    m_anBarPlaces[static_cast<size_t>(index)] = PackBarPlace(place);
  }
}

// Exchanges m_anBarPlaces with the settings and does not touch the windows. To keep the present
// layout, call SaveRestoreBarLayout(1) before saving; after loading, SaveRestoreBarLayout(0)
// applies it.
void CPaletteManager::SaveRestorePaletteState(int save) {
  if (save) {
    WriteSettingInt(kOpenAtStartupSetting, (m_nFlags & kOpenAtStartup) ? 1 : 0);
    WriteSettingBinary(kPalettesSetting, m_anBarPlaces.data(), sizeof(m_anBarPlaces));
    return;
  }
  SetFlags(kOpenAtStartup, GetSettingInt(kOpenAtStartupSetting) ? kOpenAtStartup : 0);
  LoadDefaultBarLayout();
  std::array<uint32_t, kBarCount> stored{};
  // The defaults are in place already and remain when no stored layout can be read.
  if (GetSettingBinary(kPalettesSetting, stored.data(), sizeof(stored))) m_anBarPlaces = stored;
  if (!(m_nFlags & kOpenAtStartup)) {
    // Clears just the shown bit, so the bars open at their stored places when they are called up
    // later.
    for (uint32_t& place : m_anBarPlaces) place &= ~0x80000000u;
  }
}

void CPaletteManager::UpdateRehearsalButtons(int reflow) {
  CPaletteBar* bar = m_Bars[9].data();
  if (!bar) return;
  const bool lettered = LetteredRehearsals();
  for (int k = 0; k < 10; ++k) {
    const int numbered = 16536 + k;
    const int letteredId = 16562 + k;
    bar->SetButtonHidden(numbered, lettered);
    bar->SetButtonHidden(letteredId, !lettered);
    const int hidden = lettered ? numbered : letteredId;
    const int shown = lettered ? letteredId : numbered;
    // Hands the selection to the twin now shown; SelectTool drops the hidden one because both are
    // main tools.
    if (IsSelected(hidden)) SelectTool(shown);
  }
  if (reflow) {
    const int columns = UnpackBarPlace(m_anBarPlaces[9]).columns;
    // A count of 0 means that no layout was stored, and the bar keeps its present width.
    if (columns > 0) bar->m_nColumns = columns;
    const QPoint at = bar->pos();
    bar->Reflow();
    if (!bar->isHidden()) bar->move(at);
  } else {
    bar->Reflow();
  }
}

int CPaletteManager::IsPaletteWindow(const QWidget* window) const {
  // Climbs from a button to its bar, which is itself a window, and stops there. The frame as the
  // bar's parent is not reached, so widgets of the frame do not count.
  for (const QWidget* w = window; w; w = w->parentWidget()) {
    for (CPaletteBar* bar : m_Bars) {
      if (bar && bar == w) return 1;
    }
    if (w->isWindow()) break;
  }
  return 0;
}

void CPaletteManager::ShowContextMenu(CPaletteBar* bar, const QPoint& at) {
  // exec below runs its own event loop, in which another right click could arrive; the depth count
  // turns that one away.
  if (!bar || !IsPaletteWindow(bar) || contextMenuDepth_ > 0) return;
  ++contextMenuDepth_;
  QMenu* popup = nullptr;
  if (m_pFrame) {
    // The menu is found through the command of the first bar: the menu holding that action is the
    // one to pop up.
    if (QAction* action = m_pFrame->Action(static_cast<unsigned>(kFirstBar))) {
      for (QObject* object : action->associatedObjects()) {
        if (auto* menu = qobject_cast<QMenu*>(object)) {
          popup = menu;
          break;
        }
      }
    }
  }
  if (!popup) {
    ShowMessageBoxCaption(kAppTitle, LoadResString(kCantFindMenu), 0, MB_ICONEXCLAMATION, nullptr);
  } else {
    m_pFrame->UpdateCommandUI();
    // A bar chosen from this menu then takes the place of the one that was clicked, through
    // TogglePaletteBar.
    if (ReplaceOption()) m_nReplaceBar = bar->BarId();
    popup->exec(at);
  }
  // Tested again because the frame may have closed while the menu or the message was open.
  if (m_pFrame) {
    if (View* view = m_pFrame->GetActiveView()) view->setFocus();
  }
  --contextMenuDepth_;
}
