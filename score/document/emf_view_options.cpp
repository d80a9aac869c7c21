// The display options of all score views (colour mode, measure and page numbers, part names, chord
// symbols, hidden symbols, cross-measure beams, rectangles, the hint box, colours) and the copy of
// the settings to where drawing and layout read them.
#include <QApplication>

#include "shell/message_box.h"
#include "settings/settings_records.h"
#include "image/document/image_info_dialogs.h"
#include "image/page/page_image.h"
#include "platform/bytes.h"
#include "platform/resources.h"
#include "platform/service_slot.h"
#include "platform/ui/key_state.h"
#include "platform/ui/modal.h"
#include "score/document/document_services.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_doc_edit_commands.h"
#include "score/document/emf_score.h"
#include "score/document/emf_view.h"
#include "score/document/font_chooser.h"
#include "score/document/palette_manager.h"
#include "score/engine/draw_options.h"
#include "score/model/beam_cleanup.h"
#include "score/model/block_cursor.h"
#include "score/model/layout_options.h"
#include "score/model/score_removal.h"
#include "score/model/selection_marks.h"
#include "score/model/staff_stream.h"

namespace {

// Keeps the display options in shared settings records and turns menu commands into changes to
// them. RegisterViewOptionCommands ties each command id to a handler that changes a few bits or a
// value, and most handlers finish in RepaintOptions. That runs ApplyDisplaySettings, which copies
// the records into the draw and layout options, and then updates the views, so a changed setting
// has no effect on those copies until this call. Dialogs go through a replaceable service whose
// base class answers as if the user had cancelled. Hidden symbols and voice assignment are kept in
// the palette manager's flags instead of the view settings.
EditDialogsService g_nullEditDialogs;
ServiceSlot<EditDialogsService> g_editDialogs{g_nullEditDialogs};

// Gives byte access to the document settings record, for values that are read and written by
// offset. The offsets used below depend on the record's layout, so moving a field in it changes
// what they reach.
uint8_t* OptDocumentSettingsBytes() { return reinterpret_cast<uint8_t*>(&theScoreDocumentSettings); }

// The program's title over "Invalid image associations. ..."
constexpr unsigned kImageInfoCaption = 57344, kImageInfoBadAssociation = 77;

// Masks into the 16-bit view flags word: colour mode takes bits 0-1 and part names bits 2-3, so
// both hold a value from 0 to 3, while the others are single switches.
constexpr uint16_t kOptColorModeBits = 0x3, kOptPartNameBits = 0xC, kOptShowActiveStaff = 0x40, kOptBeamsDoNotBreak = 0x80,
                   kOptDrawRectangles = 0x2000;
// Has the same value as kOptPartNameBits but applies to the first byte of a part block, not to the
// view flags word.
constexpr uint8_t kOptPartOwnNameBits = 0x0C;

uint16_t& OptViewWord() { return theScoreViewSettings.flags; }
// Replaces the bits under the mask and keeps the rest; bits outside the mask are dropped, so a
// caller cannot disturb a neighbouring option. With flags 0xC1, mask 0x3 and bits 2, the result is
// 0xC2.
void SetOptViewBits(uint16_t mask, uint16_t bits) { OptViewWord() = static_cast<uint16_t>((OptViewWord() & ~mask) | (bits & mask)); }

// The measure-number values of commands 32858-32860.
constexpr uint8_t kOptMeasureNumberValues[3] = {0, 2, 1};

}  // namespace

// The base class answers below stand for a cancelled or empty dialog: callers test for false, 0 or
// kCancel and leave their data alone, so commands can run before a real service is installed.
bool EditDialogsService::RunStartingMeasure(int*) { return false; }
bool EditDialogsService::RunScoreHeader(ScoreHeaderRequest&) { return false; }
bool EditDialogsService::RunBracketing(BracketingRequest&) { return false; }
PastePartPlace EditDialogsService::RunPastePart() { return PastePartPlace::kCancel; }
bool EditDialogsService::RunColorDialog(COLORREF*) { return false; }
bool EditDialogsService::RunVoiceColors(int) { return false; }
void EditDialogsService::RunGuitarChordLibrary(uint8_t*, uint8_t*) {}
void EditDialogsService::SetVoiceButtons(int, bool) {}
unsigned EditDialogsService::RunVoiceMenu(int) { return 0; }
// The page image's own information dialog.
void EditDialogsService::RunImageInformation(CPageImage& image, const QString& file, int page) {
  ShowPageImageInfo(image, file.toLocal8Bit().constData(), page);
}
// Tells whether the document holds a page list; the Recognize command is disabled while it does.
bool EditDialogsService::HasRecognitionPageList(const CEMFDoc& doc) { return doc.m_pPageList != nullptr; }

EditDialogsService& EditDialogs() { return g_editDialogs.Get(); }
EditDialogsService* SetEditDialogsService(EditDialogsService* service) { return g_editDialogs.Install(service); }

namespace engraving {
uint8_t StackingRule() { return OptDocumentSettingsBytes()[36]; }
void SetStackingRule(uint8_t rule) { OptDocumentSettingsBytes()[36] = rule; }
// This word starts at byte 38, clear of the stacking rule in byte 36. ApplyDisplaySettings takes
// the triplet mode, barline breaks and solid voicing lines out of it.
uint16_t Word38() { return GetLE16(OptDocumentSettingsBytes() + 38); }
void SetWord38(uint16_t word) { PutLE16(OptDocumentSettingsBytes(), 38, word); }
uint16_t Word44() { return theScoreDocumentSettings.playbackOptions; }
void SetWord44(uint16_t word) { theScoreDocumentSettings.playbackOptions = word; }
}  // namespace engraving

// Copies in one direction, from the settings to the draw and layout options. Call it after a
// setting has changed and before anything is drawn from the copies.
void ApplyDisplaySettings() {
  ScoreDrawOptions& o = DrawOptions();
  const ScoreViewSettings& v = theScoreViewSettings;
  o.viewFlags = v.flags;
  o.colorMode = v.flags & kOptColorModeBits;
  // Replaces just the extent-frame bit; the other display flags are not derived from these
  // settings and must survive the copy.
  o.displayFlags = (o.displayFlags & ~kDisplayExtentFrames) | ((v.flags & kOptDrawRectangles) ? kDisplayExtentFrames : 0);
  o.measureNumbering = v.measureNumbers;
  o.pageNumberMode = v.pageNumbers;
  // Bit 0 alone decides this; the other bits of rehearsalFlags are left out of the copy.
  o.rehearsalLetters = v.rehearsalFlags & 1;
  // Read from the palette flags, so a command that switches hidden symbols must update the palette
  // manager before calling this function.
  o.showHidden = (thePaletteManager.GetFlags() & palette::kHiddenShown) != 0;
  const uint16_t word38 = engraving::Word38();
  const uint16_t word44 = engraving::Word44();
  o.tupletDisplayMode = word38 & engraving::kTripletMask;
  o.breakBarlines = (word38 & engraving::kBreakBarlines) != 0;
  // The stored bit has the opposite sense: set means solid lines, so a clear bit gives dotted
  // ones.
  o.dottedCrossStaffLines = !(word38 & engraving::kSolidVoicing);
  o.melismaUnderline = (word44 & engraving::kMelismaUnderline) != 0;
  // Passes on just the four layout bits of the word. The melisma bit of the same word is a drawing
  // matter and was taken out above.
  SetScoreLayoutOptions(word44 & (kOverlapNotes | kAlignJoinedVoices | kAlignLyricsLeft | kOverlapAccidentals));
  SetAccidentalStackingRule(engraving::StackingRule());
}

// ---- The view option commands ----

void CEMFDoc::RepaintOptions(intptr_t hint) {
  // The copy must come before the update, or the views would be told to redraw while the draw
  // options still hold the old values.
  ApplyDisplaySettings();
  UpdateAllViews(nullptr, hint);
}

void CEMFDoc::OnColorMode(unsigned id) {
  // The distance from the first colour command is the mode itself, so the command ids must stay
  // consecutive and in mode order.
  SetOptViewBits(kOptColorModeBits, static_cast<uint16_t>(id - edit_cmd::kColorModeFirst));
  CEMFScore* score = GetScore();
  // The buttons are told the current voice and whether any colour mode is on; without a score,
  // voice 1 stands in.
  EditDialogs().SetVoiceButtons(score ? score->currentVoice : 1, (OptViewWord() & kOptColorModeBits) != 0);
  RepaintOptions(view_hint::kRepaint);
  // Playback is rendered again as well, provided there is a score with a header to bind.
  if (score && score->GetScoreHeader()) ScoreMidi().RenderScorePlayback(score->Bind(), 1, 256);
}

void CEMFDoc::OnCrossMeasureBeams() {
  // A set bit means that beams do not break, so the menu check mark shows the bit as it is. The
  // switch takes effect even when no score can be walked below.
  OptViewWord() ^= kOptBeamsDoNotBreak;
  CEMFScore* score = GetScore();
  ScoreHeader* h = score && score->GetScoreHeader() ? score->Bind() : nullptr;
  // The walk needs cursor 0 to be inside a part at least; otherwise the staves are left as they
  // are and just the option changes.
  if (h && CursorGetDepth(h, 0) >= kDepthPart) {
    // The position is noted first because the walk moves cursor 0 through the staves and would
    // leave the user's place lost.
    const int page = CursorGetPageIndex(h, 0), system = CursorGetSystemIndex(h, 0), staff = CursorGetStaffIndex(h, 0);
    WalkRowStaves(h, false, [&](int) {
      // Both returns give false, so a staff that cannot be rewound is passed over in the same way
      // as one that was handled.
      if (!CursorRewindStaff(h, 0)) return false;
      // The steps work on one staff from its start: groups are normalised, then trimmed at
      // barlines, and the chords of marked stems are updated last, when the beams are settled.
      NormalizeBeamGroups(h, 0);
      TrimBeamsAtBarlines(h, 0);
      UpdateChordsOfMarkedStems(h, 0);
      return false;
    });
    // Goes back down from page to system to staff. A negative index or a failed entry ends the
    // chain, so no deeper level is tried from a wrong parent.
    if (page >= 0 && CursorEnterPage(h, 0, page) && system >= 0 && CursorEnterSystem(h, 0, system) && staff >= 0)
      CursorEnterStaff(h, 0, staff);
  }
  RepaintOptions(view_hint::kFullUpdate);
}

void CEMFDoc::OnHiddenSymbols() {
  // Holds the whole flag word with the hidden bit already switched; SetFlags gets the mask for
  // that bit, and the tests below use this new state.
  const uint32_t flags = thePaletteManager.GetFlags() ^ palette::kHiddenShown;
  thePaletteManager.SetFlags(palette::kHiddenShown, flags);
  // Done before the hint is shown, so the draw options already have the new state if something
  // repaints while the box is open.
  ApplyDisplaySettings();
  // The hint appears just when symbols are being switched on, and while the application flag still
  // allows it.
  if ((flags & palette::kHiddenShown) && (theApplicationSettings.flags & kAppHiddenSymbolsHint)) {
    int check = 0;
    ShowMessageBox(edit_msg::kTitle, edit_msg::kHiddenSymbolsHint, edit_msg::kDoNotShowAgain, MB_ICONINFORMATION,
                   &check);
    if (check) theApplicationSettings.flags &= ~kAppHiddenSymbolsHint;
  }
  UpdateAllViews(nullptr, view_hint::kRepaint);
  thePaletteManager.RefreshCursor(0);
}

// Has two effects: without a selection it chooses the current voice, and with one it moves the
// selected notes to the voice.
void CEMFDoc::OnVoiceItem(unsigned id) {
  CEMFScore* score = GetScore();
  if (!score || !score->GetScoreHeader()) return;
  if (!ScoreHasSelection(score->Bind())) {
    // currentVoice counts from 1 while MoveSelectionToVoice below is given a number one lower. For
    // id 301 this stores 2, whereas the move would pass 1.
    score->currentVoice = static_cast<int>(id) - 299;
    EditDialogs().SetVoiceButtons(score->currentVoice, (OptViewWord() & kOptColorModeBits) != 0);
    return;
  }
  // The registered range includes kVoiceLast, but that id moves nothing: it has an effect just
  // when there is no selection.
  if (id < edit_cmd::kVoiceLast) MoveSelectionToVoice(static_cast<int>(id) - 300);
}

// With Ctrl held the voice colours are edited; otherwise a voice is picked from a menu and handed
// to OnVoiceItem.
void CEMFDoc::OnVoiceColor() {
  if (HeldModifiers() & Qt::ControlModifier) {
    if (EditDialogs().RunVoiceColors(216)) {
      CEMFScore* score = GetScore();
      EditDialogs().SetVoiceButtons(score ? score->currentVoice : 1, (OptViewWord() & kOptColorModeBits) != 0);
      UpdateAllViews(nullptr, view_hint::kRepaint);
    }
    return;
  }
  CEMFScore* score = GetScore();
  if (!score || !score->GetScoreHeader()) return;
  // With nothing selected, the palette first goes into voice assignment. The whole edit mode mask
  // is replaced, so any other edit mode ends here.
  if (!ScoreHasSelection(score->Bind()) && !(thePaletteManager.GetFlags() & palette::kVoiceAssignment)) {
    thePaletteManager.SetFlags(palette::editModeMask, palette::kVoiceAssignment);
    thePaletteManager.RefreshCursor(0);
  }
  const unsigned item = EditDialogs().RunVoiceMenu(score->currentVoice);
  // Filters the menu's answer: an id outside the range, such as the 0 of the base service, changes
  // nothing, and kVoiceLast itself is excluded.
  if (item >= edit_cmd::kVoiceFirst && item < edit_cmd::kVoiceLast) OnVoiceItem(item);
}

void CEMFDoc::OnBackgroundColor(unsigned id) {
  int n = static_cast<int>(id - edit_cmd::kBackgroundImage);
  if (ShiftAndCtrlHeld()) {
    QApplication::beep();
    // Shift and Ctrl count from another base, which gives access to the later entries of the array
    // below. Id 32931 gives index 2, extraColor, and 32932 gives 3, symbolColor.
    n = static_cast<int>(id) - 32929;
  }
  uint32_t* colors[4] = {&theScoreViewSettings.imagePaneBackground, &theScoreViewSettings.scorePaneBackground,
                         &theScoreViewSettings.extraColor, &theScoreViewSettings.symbolColor};
  // The dialog edits a copy, so cancelling it leaves the stored colour unchanged.
  COLORREF color = *colors[n];
  if (!EditDialogs().RunColorDialog(&color)) return;
  *colors[n] = color;
  if (id == edit_cmd::kBackgroundScore) {
    theScoreViewSettings.scorePaneBackground2 = color;
    if (CEMFScore* score = GetScore()) score->InitControllers();
  }
  RepaintOptions(view_hint::kFullUpdate);
}

void CEMFDoc::OnChordFont() {
  // The font chooser with effects: face, size, style and the colour of the chord symbols.
  LOGFONT font = ChordFont(theScoreViewSettings);
  COLORREF color = theScoreViewSettings.chordColor;
  CEMFView* view = GetActiveView();
  // Font and colour are both local copies until the chooser is accepted; the two are then stored
  // together before the repaint.
  if (!ChooseFontWithEffects(&font, &color, view)) return;
  SetChordFont(theScoreViewSettings, font);
  theScoreViewSettings.chordColor = color;
  RepaintOptions(view_hint::kFullUpdate);
}

// Binds handlers and menu states to command ids. The lambdas outlive this call, so loop values and
// helper arguments are captured by value.
void CEMFDoc::RegisterViewOptionCommands() {
  using namespace edit_cmd;
  // Registers one choice of an exclusive group: the setter runs first, then the repaint, and the
  // menu state is worked out afresh from the settings.
  const auto radio = [this](unsigned id, std::function<bool()> on, std::function<void()> run, intptr_t hint) {
    OnCommand(id, [this, run, hint] {
      run();
      RepaintOptions(hint);
    });
    OnUpdateCommand(id, [on](CmdUI& ui) { ui.SetRadio(on()); });
  };
  // Like radio but with a check mark. The run function must switch the setting itself, as it is
  // not told the current state.
  const auto check = [this](unsigned id, std::function<bool()> on, std::function<void()> run, intptr_t hint) {
    OnCommand(id, [this, run, hint] {
      run();
      RepaintOptions(hint);
    });
    OnUpdateCommand(id, [on](CmdUI& ui) { ui.SetCheck(on() ? 1 : 0); });
  };

  OnCommandRange(kColorModeFirst, kColorModeLast, [this](unsigned id) { OnColorMode(id); });
  OnUpdateCommandRange(kColorModeFirst, kColorModeLast,
                       [](CmdUI& ui) { ui.SetRadio((OptViewWord() & kOptColorModeBits) == ui.Id() - kColorModeFirst); });
  // Switches between no colouring and the first colour mode: modes 1, 2 and 3 all go to 0, and 0
  // goes to 1.
  OnCommand(kVoiceVisibility,
            [this] { OnColorMode((OptViewWord() & kOptColorModeBits) != 0 ? kColorModeFirst : kColorModeFirst + 1); });
  OnCommand(kVoiceColor, [this] { OnVoiceColor(); });
  OnUpdateCommand(kVoiceColor, [](CmdUI& ui) {
    // Voice colours can be chosen from the menu in mode 1 alone, not in every mode that shows
    // colour.
    ui.Enable((OptViewWord() & kOptColorModeBits) == 1);
    ui.SetCheck((thePaletteManager.GetFlags() & palette::kVoiceAssignment) ? 1 : 0);
  });
  OnCommandRange(kVoiceFirst, kVoiceLast, [this](unsigned id) { OnVoiceItem(id); });
  OnCommand(kDefineVoiceColors, [this] {
    if (!EditDialogs().RunVoiceColors(216)) return;
    CEMFScore* score = GetScore();
    EditDialogs().SetVoiceButtons(score ? score->currentVoice : 1, (OptViewWord() & kOptColorModeBits) != 0);
    RepaintOptions(view_hint::kRepaint);
  });
  OnCommand(kDefineHiddenColor, [this] {
    if (EditDialogs().RunVoiceColors(20781)) RepaintOptions(view_hint::kRepaint);
  });
  OnCommandRange(kBackgroundImage, kBackgroundScore, [this](unsigned id) { OnBackgroundColor(id); });

  for (unsigned id = kMeasureNumbersNone; id <= kMeasureNumbersEveryStaff; ++id) {
    // The table is needed because command order and stored values differ: the second command
    // stores 2 and the third stores 1.
    const uint8_t value = kOptMeasureNumberValues[id - kMeasureNumbersNone];
    radio(id, [value] { return theScoreViewSettings.measureNumbers == value; },
          [value] { theScoreViewSettings.measureNumbers = value; }, view_hint::kRepaint);
  }
  OnCommand(edit_cmd::kShowActiveStaff, [this] {
    OptViewWord() ^= kOptShowActiveStaff;
    // The low four bits hold the mode. The score is told about the active staff just in modes 2
    // and 3, but the flag is switched and repainted in every mode.
    const int mode = theScoreViewSettings.controllerMode & 0x0F;
    if (CEMFScore* score = GetScore(); score && (mode == 2 || mode == 3))
      score->SetShowActiveStaff((OptViewWord() & kOptShowActiveStaff) ? 1 : 0);
    RepaintOptions(view_hint::kRepaint);
  });
  OnUpdateCommand(edit_cmd::kShowActiveStaff, [](CmdUI& ui) { ui.SetCheck((OptViewWord() & kOptShowActiveStaff) ? 1 : 0); });
  OnCommand(kHiddenSymbols, [this] { OnHiddenSymbols(); });
  OnUpdateCommand(kHiddenSymbols,
                  [](CmdUI& ui) { ui.SetCheck((thePaletteManager.GetFlags() & palette::kHiddenShown) ? 1 : 0); });
  OnCommand(kCrossMeasureBeams, [this] { OnCrossMeasureBeams(); });
  OnUpdateCommand(kCrossMeasureBeams, [](CmdUI& ui) { ui.SetCheck((OptViewWord() & kOptBeamsDoNotBreak) ? 1 : 0); });
  OnCommandRange(kPartNamesFirst, kPartNamesLast, [this](unsigned id) {
    // The low two bits of the id become bits 2-3 of the flags, so an id ending in binary 10 stores
    // 0x8. The radio state below agrees with this only while kPartNamesFirst is a multiple of 4.
    SetOptViewBits(kOptPartNameBits, static_cast<uint16_t>((id & 3) << 2));
    if (CEMFScore* score = GetScore(); score && score->GetScoreHeader()) {
      // Clears the name bits in the part block of row 0, so the part's own setting does not remain
      // beside the new choice for the view.
      if (uint8_t* part = score->GetRowPartBlock(0)) part[0] = static_cast<uint8_t>(part[0] & ~kOptPartOwnNameBits);
    }
    RepaintOptions(view_hint::kRepaint);
  });
  OnUpdateCommandRange(kPartNamesFirst, kPartNamesLast,
                       [](CmdUI& ui) { ui.SetRadio(((OptViewWord() >> 2) & 3) + kPartNamesFirst == ui.Id()); });
  for (unsigned id = kPageNumbersFirst; id <= kPageNumbersLast; ++id) {
    // Maps four consecutive ids onto 0 to 3 in rotated order: an id whose low two bits are 3 gives
    // 0, and one whose low bits are 0 gives 1.
    const uint16_t value = static_cast<uint16_t>((id + 1) & 3);
    radio(id, [value] { return (theScoreViewSettings.pageNumbers & 3) == value; },
          [value] { theScoreViewSettings.pageNumbers = static_cast<uint16_t>((theScoreViewSettings.pageNumbers & ~3) | value); },
          view_hint::kRepaint);
  }
  for (unsigned id = kPagePositionFirst; id <= kPagePositionLast; ++id) {
    // The position has another rotation: ids with low bits 2 give 0. It shares the pageNumbers
    // word but lies in bits 2-3.
    const uint16_t value = static_cast<uint16_t>((id - 2) & 3);
    radio(id, [value] { return ((theScoreViewSettings.pageNumbers >> 2) & 3) == value; },
          [value] {
            // Clears and sets bits 2-3 alone, so the numbering choice in bits 0-1 is kept.
            // Position 2 is stored as 0x8.
            theScoreViewSettings.pageNumbers = static_cast<uint16_t>((theScoreViewSettings.pageNumbers & ~0xC) | (value << 2));
          },
          view_hint::kRepaint);
  }
  static constexpr uint8_t kChordChoices[3] = {3, 1, 2};
  // Ends before kLongMinor, which has its own check command; the ids in between must not outnumber
  // the three table entries.
  for (unsigned id = kChordSymbolsFirst; id < kLongMinor; ++id) {
    const uint8_t value = kChordChoices[id - kChordSymbolsFirst];
    radio(id, [value] { return (theScoreViewSettings.chordSymbols & 3) == value; },
          [value] { theScoreViewSettings.chordSymbols = static_cast<uint8_t>((theScoreViewSettings.chordSymbols & ~3) | value); },
          view_hint::kRepaint);
  }
  // The stored bit is inverted: the item is checked while 0x10 is clear.
  check(kLongMinor, [] { return !(theScoreViewSettings.chordSymbols & 0x10); },
        [] { theScoreViewSettings.chordSymbols ^= 0x10; }, view_hint::kRepaint);
  OnCommand(kChordFonts, [this] { OnChordFont(); });
  check(edit_cmd::kDrawRectangles, [] { return (OptViewWord() & kOptDrawRectangles) != 0; }, [] { OptViewWord() ^= kOptDrawRectangles; },
        view_hint::kRepaint);
  OnCommand(kHintBox, [] { theApplicationSettings.flags ^= kAppHintBox; });
  OnUpdateCommand(kHintBox, [](CmdUI& ui) {
    ui.Enable(true);
    ui.SetCheck((theApplicationSettings.flags & kAppHintBox) ? 1 : 0);
  });
  OnCommand(kGuitarChordLibrary, [this] {
    // The dialog gets pointers into the live settings and returns no result, so the repaint
    // follows whatever the user did.
    EditDialogs().RunGuitarChordLibrary(&theScoreViewSettings.chordSymbols, &theScoreViewSettings.chordDiagramScale);
    RepaintOptions(view_hint::kRepaint);
  });
  // Image Information: the image of the active view's page, loaded for the dialog and freed after it.
  // Enabled when the page names an image file; one that cannot be found or read is said so.
  const auto pageImageText = [this]() -> const uint8_t* {
    CEMFView* view = GetActiveView();
    CEMFScore* score = GetScore();
    ScoreHeader* header = score ? score->GetHeader() : nullptr;
    const uint8_t* text = header ? PageGetText(header, view ? view->Row() : 0) : nullptr;
    // An empty text counts as no image, so the menu state and the command share one test.
    return text && text[0] ? text : nullptr;
  };
  OnUpdateCommand(edit_cmd::kImageInformation, [pageImageText](CmdUI& ui) { ui.Enable(pageImageText() != nullptr); });
  OnCommand(edit_cmd::kImageInformation, [this, pageImageText] {
    const uint8_t* text = pageImageText();
    // Tested again because the command may arrive without the menu state having been refreshed.
    if (!text) return;
    CEMFView* view = GetActiveView();
    const int row = view ? view->Row() : 0;
    const QString file = LocatePageImage(text);
    // A non-null text proves that the score and header exist, so GetScore needs no check here.
    // Page numbers below 1 are raised to 1.
    const int page = std::max(PageGetNumberValue(GetScore()->GetHeader(), row), 1);
    CPageImage image;
    // An empty path stops the test before LoadPage is tried; both failures give the same message.
    if (file.isEmpty() || image.LoadPage(file.toLocal8Bit().constData(), page, 0) != PAGE_OK) {
      ShowMessageBoxCaption(kImageInfoCaption, LoadResString(kImageInfoBadAssociation), 0, MB_ICONEXCLAMATION, nullptr);
      return;
    }
    EditDialogs().RunImageInformation(image, file, page);
  });
  // File/Recognize waits while a recognition holds its page list.
  OnUpdateCommand(edit_cmd::kRecognize, [this](CmdUI& ui) { ui.Enable(!EditDialogs().HasRecognitionPageList(*this)); });
  // Rehearsal marks: the palette's set and the drawing follow.
  OnCommandRange(kCmdRehearsalNumbers, kCmdRehearsalLetters, [this](unsigned id) {
    OnViewRehearsalMarks(id);
    // Comes after the handler so that the draw options take up rehearsalFlags as it then stands.
    ApplyDisplaySettings();
  });
}
