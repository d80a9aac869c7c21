// The Edit, View and Options commands of a score window that are neither structure nor playback:
// the tool keys and the special edits of the selection, the display options of all score views,
// the engraving options, measure numbering and bracketing, and Delete, Cut and Paste of the
// selection. The dialogs they open go through one seam whose null answer is Cancel.
#pragma once

#include <QFont>
#include <QString>
#include <cstdint>

#include "platform/win_types.h"
#include "score/engine/row_guard.h"
#include "score/model/block_cursor.h"

class CEMFDoc;
class CPageImage;
class CScore;

namespace edit_cmd {
// Tool keys (no menu entry).
constexpr unsigned kToggleInsertChange = 32845, kToggleDelete = 32878, kDotTool = 32848, kMultipleTieTool = 32849,
                   kClusterTool = 32879, kBeamTool = 32850, kBeamNoteTool = 32880;
// Properties mode from the Esc key.
constexpr unsigned kEscProperties = 2;
// Edit/Special.
constexpr unsigned kFlipStem = 32837, kSwapStems = 61472, kBeamNotes = 32895, kSplitVoices = 32936,
                   kVerticalAlignment = 32901, kDefaultVoices = 32892;
// Edit/Join Voices and Edit/Error Check.
constexpr unsigned kJoinVoices = 32856, kErrorCheck = 57351;
// The voice pop-up items 300-303 (voices 1-4) and 304 (voice 5).
constexpr unsigned kVoiceFirst = 300, kVoiceLast = 304;
constexpr unsigned kRecognize = 32863;
// Edit commands of the score view.
constexpr unsigned kDelete = 57632, kCut = 57635, kPaste = 57637, kPasteReplace = 57639, kSelectAll = 57642;
// Engraving options and measure numbering.
constexpr unsigned kOverlapNotes = 32916, kOverlapAccidentals = 33178, kAlignLyricsLeft = 33130,
                   kAlignJoinedVoices = 33177, kMelismaDash = 32886, kMelismaUnderline = 32887,
                   kStackingFirst = 32772, kStackingLast = 32780, kTripletFirst = 32781, kTripletLast = 32784,
                   kBreakBarlines = 32796, kVoicingSolid = 32787, kVoicingDotted = 32788, kDynamicsSystem = 32785,
                   kDynamicsStaff = 32786, kNumberFirstMeasure = 32795, kStartingMeasure = 33170,
                   kBracketing = 32945;
// View options.
constexpr unsigned kColorModeFirst = 115, kColorModeLast = 117, kVoiceVisibility = 33189, kVoiceColor = 32839,
                   kDefineVoiceColors = 32933, kDefineHiddenColor = 32944, kBackgroundImage = 32931,
                   kBackgroundScore = 32932, kMeasureNumbersNone = 32858, kMeasureNumbersEveryMeasure = 32859,
                   kMeasureNumbersEveryStaff = 32860, kShowActiveStaff = 32918, kHiddenSymbols = 33159,
                   kCrossMeasureBeams = 63002, kPartNamesFirst = 32940, kPartNamesLast = 32943,
                   kPageNumbersFirst = 33179, kPageNumbersLast = 33181, kPagePositionFirst = 33182,
                   kPagePositionLast = 33184, kChordSymbolsFirst = 210, kLongMinor = 213, kChordFonts = 63003,
                   kDrawRectangles = 32902, kHintBox = 337, kGuitarChordLibrary = 149, kImageInformation = 32815;
}  // namespace edit_cmd

// Strings of these commands.
namespace edit_msg {
constexpr unsigned kTitle = 57344, kLastPart = 44, kLastSystem = 45, kMasterSystemsDiffer = 24697,
                   kHiddenSymbolsHint = 132, kDoNotShowAgain = 30;
}  // namespace edit_msg

// The application flags these commands read.
constexpr uint32_t kAppHiddenSymbolsHint = 0x10;
constexpr uint32_t kAppHintBox = 0x2000000;

// The engraving options of the score document settings (offsets 36, 38 and 44).
namespace engraving {
constexpr uint16_t kTripletMask = 0x7, kDynamicsToSystem = 0x10, kSolidVoicing = 0x20, kBreakBarlines = 0x100;
constexpr uint16_t kOverlapNotes = 0x8, kAlignJoinedVoices = 0x10, kAlignLyricsLeft = 0x20, kMelismaUnderline = 0x80,
                   kOverlapAccidentals = 0x100;
// The triplet angle codes of commands 32781-32784.
constexpr uint8_t kTripletAngleCodes[4] = {0, 1, 2, 4};
uint8_t StackingRule();
void SetStackingRule(uint8_t rule);
uint16_t Word38();
void SetWord38(uint16_t word);
uint16_t Word44();
void SetWord44(uint16_t word);
}  // namespace engraving

// Copies the display options of the view settings and the engraving options of the document
// settings to where drawing and layout read them. Run at start-up and after every option command.
void ApplyDisplaySettings();

// What the dialog seam is asked for and what it answers.
struct BracketingRequest {
  uint8_t* staffTable = nullptr;  // the staff table edited in place
  CScore* score = nullptr;
  bool breakBarlines = false;     // "Brea&k Barline by Brackets" ticked (the answer)
};
enum class PastePartPlace { kCancel, kAbove, kBelow };
// The Score Header dialog's texts, display switches and the title's and composer's fonts.
struct ScoreHeaderRequest {
  QString title, composer, partName;
  bool showTitle = false, showComposer = false, showPartName = false;
  LOGFONT titleFont{}, composerFont{};
  COLORREF titleColor = 0, composerColor = 0;
};

class EditDialogsService {
 public:
  virtual ~EditDialogsService() = default;
  // "Starting Measure": value in and out, -10000 to 10000; false on Cancel.
  virtual bool RunStartingMeasure(int* value);
  // "Bracketing Options" on a staff table; false on Cancel.
  virtual bool RunBracketing(BracketingRequest& request);
  // "Score Header" on the request, read back on OK; false on Cancel.
  virtual bool RunScoreHeader(ScoreHeaderRequest& request);
  // "Paste Part": above or below the current part.
  virtual PastePartPlace RunPastePart();
  // A colour chosen from a start colour; false on Cancel.
  virtual bool RunColorDialog(COLORREF* color);
  // The voice colours (216) or the hidden symbols colour (20781) dialog; false on Cancel.
  virtual bool RunVoiceColors(int templateId);
  // The guitar chord library on the chord display flags and diagram scale, which it may change
  // whatever its answer.
  virtual void RunGuitarChordLibrary(uint8_t* displayFlags, uint8_t* scale);
  // The voice tool bar shows the current voice (mark: the colour mode is not 0).
  virtual void SetVoiceButtons(int voice, bool mark);
  // The voice pop-up under the voice tool bar: the item chosen (300-303), 0 when none.
  virtual unsigned RunVoiceMenu(int currentVoice);
  // The information dialog of a page image loaded from a file and page number.
  virtual void RunImageInformation(CPageImage& image, const QString& file, int page);
  // Whether the document holds a recognition page list (a recognition is under way).
  virtual bool HasRecognitionPageList(const CEMFDoc& doc);
};

EditDialogsService& EditDialogs();
EditDialogsService* SetEditDialogsService(EditDialogsService* service);

