// The score view's keyboard: the shortcut table of note values, rests, accidentals and commands,
// the palette keys, scrolling and page keys, Shift for Change mode, M for span points, Esc, and
// every key of an in-place text or lyric edit.
#include <QGuiApplication>
#include <QKeyEvent>
#include <QStyleHints>
#include <QMetaObject>
#include <algorithm>
#include <array>
#include <cstring>

#include "platform/bytes.h"
#include "platform/docview/menu_resource.h"
#include "platform/text.h"
#include "platform/ui/key_state.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/document/emf_view.h"
#include "score/document/palette_bar.h"
#include "score/document/palette_manager.h"
#include "score/model/block_cursor.h"
#include "score/model/score_blocks.h"

namespace {

// Turns Qt key events into Windows-style key codes and acts on them. While a text or lyric is
// edited, PreTranslateMessage takes the press first, tries the clipboard shortcuts, then sends the
// key to OnKeyDown and its characters to OnChar, and both end in RepaintEditedArea. Otherwise
// OnKeyDown looks up scrolling, palette and shortcut keys and posts the result through
// theKeyPoster. OnKeyUp undoes what a held Shift or M began. The edit commands registered here
// choose between the open editor and the score, and the caret's blinking runs on a timer that
// painting starts.
constexpr int kTextTool = 16529, kLyricTool = 16530;
// The position in this string is the index into the command tables below, so string and
// kPlainCommands must keep the same length and order. P is at position 19 and gives 16510.
constexpr const char kShortcutKeys[] = "123456789ABCDFGHILOPRSTUVXYZ";
constexpr std::array<unsigned, 28> kPlainCommands = {16401, 16402, 16403, 16404, 16405, 16406, 16407, 16408, 16400,
                                                     32850, 32895, 32845, 32848, 32880, 32900, 32936, 16456, 61472,
                                                     32855, 16510, 16425, 32837, 16499, 32853, 32849, 32878, 32901,
                                                     32879};
// These two tables cover only the first digits: Shift with 1 to 6 and Ctrl with 1 to 3.
constexpr std::array<unsigned, 6> kShiftCommands = {16423, 16424, 16425, 16426, 16427, 16428};
constexpr std::array<unsigned, 3> kCtrlCommands = {16420, 16418, 16416};
// Palette bars of F2-F9: Rests, Articulations, Clefs, Barlines & Repeats, Signatures, Rhythmic
// Groups, Dynamics, Tempo.
constexpr int kFirstPaletteBarCommand = 16385;
// The clipboard commands that an edit keeps for itself: Copy, Cut, Paste, Paste Replace.
constexpr std::array<unsigned, 4> kEditClipboardCommands = {57634, 57635, 57637, 57639};
constexpr unsigned kMainAccelerators = 128;
constexpr uint32_t kShiftModeBits = 0x303FF8, kShiftMode = palette::kChange | palette::kSelectionMode;
// Scroll codes: low byte horizontal, high byte vertical, 8 for none.
constexpr unsigned kNoScroll = 8;
// The unused axis gets 8: VerticalScroll(1) is 0x0108 and HorizontalScroll(1) is 0x0801.
constexpr unsigned VerticalScroll(unsigned code) { return (code << 8) | kNoScroll; }
constexpr unsigned HorizontalScroll(unsigned code) { return (kNoScroll << 8) | code; }

bool Held(Qt::KeyboardModifier modifier) { return (HeldModifiers() & modifier) != 0; }

// Queues the action so that it runs from the event loop after the key handler has returned. With
// the view as context object, Qt drops the call if the view is destroyed first.
void PostKeyAction(CEMFView* view, bool scroll, unsigned value) {
  QMetaObject::invokeMethod(
      view,
      [view, scroll, value] {
        if (scroll)
          view->OnScroll(value, 0, true);
        else
          DispatchCommand(*view, value);
      },
      Qt::QueuedConnection);
}

// The range 16423 to 16428 is that of kShiftCommands, so OnKeyUp can recognise a tool chosen while
// Shift was down.
bool IsRestOrHairpinTool(int tool) { return tool == 16504 || tool == 16505 || (tool >= 16423 && tool <= 16428); }

}  // namespace

// The shortcut, scroll and page keys go through this pointer, so another function can be put in
// place of the queued posting.
void (*CEMFView::theKeyPoster)(CEMFView* view, bool scroll, unsigned value) = PostKeyAction;

// Returns the Windows virtual-key code for a Qt key, or 0 when there is none. The keypad is tested
// first because its digits and signs have codes of their own: keypad 5 is 0x65, the main 5 is
// 0x35. Keypad keys that act as arrows, Home and the like fall through to the common switch.
int CEMFView::VirtualKeyOf(const QKeyEvent& event) {
  const int key = event.key();
  const bool keypad = (event.modifiers() & Qt::KeypadModifier) != 0;
  if (keypad && key >= Qt::Key_0 && key <= Qt::Key_9) return 0x60 + (key - Qt::Key_0);
  if (keypad) {
    switch (key) {
      case Qt::Key_Asterisk: return 0x6A;
      case Qt::Key_Plus: return 0x6B;
      case Qt::Key_Minus: return 0x6D;
      case Qt::Key_Period: return 0x6E;
      case Qt::Key_Slash: return 0x6F;
      default: break;
    }
  }
  switch (key) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab; both are the same virtual key.
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Minus: return 0xBD;
    case Qt::Key_Underscore: return 0xBD;
    default: break;
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + (key - Qt::Key_F1);
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
  // Shift with a digit arrives as the shifted character of the US layout.
  static constexpr char kShiftedDigits[] = ")!@#$%^&*(";
  // The index in the string is the digit itself: '%' is at 5 and gives '5'. Zero is kept out
  // because strchr would match it with the string's terminator.
  if (key > 0 && key < 0x80)
    if (const char* at = std::strchr(kShiftedDigits, key)) return '0' + static_cast<int>(at - kShiftedDigits);
  return 0;
}

// True only while an edit is open and its tool is still current; with another tool the keys go the
// normal way.
bool CEMFView::TakesKeys() const {
  const CEMFScore* score = GetScore();
  if (!score || !score->textEditor.IsOpen()) return false;
  const int tool = thePaletteManager.GetCurrentTool();
  return tool == kTextTool || tool == kLyricTool;
}

// Returns true only if the character was used. The tool has to match the kind of edit, and a lyric
// offers the character to HandleKey before the editor inserts it.
bool CEMFView::OnChar(uint8_t character) {
  CEMFScore* score = GetScore();
  if (!score || !score->textEditor.IsOpen()) return false;
  CScoreTextEditor& editor = score->Editor();
  if (!editor.IsEditing()) return false;
  const int tool = thePaletteManager.GetCurrentTool();
  const int offset = editor.RecordOffset();
  if (tool == kLyricTool && score->textEditor.lyric) {
    if (!score->HandleKey(0, character, true)) {
      if (!editor.OnChar(character)) return false;
      score->RepaintEditedText(0, offset);
    }
  } else if (tool == kTextTool && !score->textEditor.lyric) {
    if (!editor.OnChar(character)) return false;
    score->SyncTextEdit();
    score->RemeasureText(0, offset);
  } else {
    return false;
  }
  RepaintEditedArea();
  return true;
}

void CEMFView::RepaintEditedArea() {
  CEMFScore* score = GetScore();
  if (!score) return;
  // Shows the caret at once after an edit, whatever phase of the blink it was in.
  caretOn_ = true;
  if (!score->textEditor.IsOpen() || displayMode_ != 0) return RepaintAll(nullptr, view_hint::kRepaint);
  // A lyric repaints its band; a text what it covered before and after, and its rectangle grown
  // by 10 and carried on to the page's right edge: the view's font may draw it wider than it was
  // measured, and the last letter typed must show.
  RECT area = score->textEditor.repaintRect;
  if (!score->textEditor.lyric && !IsRectEmpty(score->textEditor.textRect)) {
    // A text from 200 to 260 gives 190 to 270, and the right side then moves out to the page width
    // if that is larger.
    RECT text = score->textEditor.textRect;
    InflateRect(&text, 10, 10);
    UnionRect(&area, area, text);
    if (const uint8_t* format = CursorGetPageFormat(Header(), row_))
      area.right = std::max<int>(area.right, GetU16(format, page_format::kWidth));
  }
  // An empty area means nothing was measured, so the whole view is repainted.
  RepaintAll(IsRectEmpty(area) ? nullptr : &area, view_hint::kRepaint);
}

bool CEMFView::PreTranslateMessage(QKeyEvent* event) {
  if (!TakesKeys()) return false;
  // The keypad modifier is dropped so that a keypad key matches an accelerator defined without it.
  const QKeyCombination pressed(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key()));
  unsigned command = 0;
  for (const AcceleratorEntry& entry : LoadAcceleratorResource(kMainAccelerators))
    if (entry.character.isNull() && entry.key == pressed &&
        std::find(kEditClipboardCommands.begin(), kEditClipboardCommands.end(), entry.id) != kEditClipboardCommands.end())
      command = entry.id;
  if (command) {
    DispatchCommand(*this, command);
    return true;
  }
  unsigned flags = event->isAutoRepeat() ? kKeyRepeat : 0;
  if (event->modifiers() & Qt::AltModifier) flags |= kKeyAlt;
  // The key-down comes before its characters, and it may finish the edit. TakesKeys is therefore
  // asked again for each character, so the one from a closing Enter is not typed into an edit that
  // is gone. Ctrl and Alt combinations give no characters.
  OnKeyDown(VirtualKeyOf(*event), 1, flags);
  // The characters of the key, as the key-down's translation gives them.
  if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
    for (const char c : ToCp1252(event->text()))
      if (TakesKeys()) OnChar(static_cast<uint8_t>(c));
  return true;
}

void CEMFView::keyPressEvent(QKeyEvent* event) {
  if (PreTranslateMessage(event)) {
    event->accept();
    return;
  }
  unsigned flags = event->isAutoRepeat() ? kKeyRepeat : 0;
  if (event->modifiers() & Qt::AltModifier) flags |= kKeyAlt;
  OnKeyDown(VirtualKeyOf(*event), 1, flags);
  event->accept();
}

void CEMFView::keyReleaseEvent(QKeyEvent* event) {
  // Qt sends release and press pairs while a key repeats. Passing these releases on would end the
  // Shift or M mode while the key is still held.
  if (event->isAutoRepeat()) return;
  unsigned flags = (event->modifiers() & Qt::AltModifier) ? kKeyAlt : 0;
  OnKeyUp(VirtualKeyOf(*event), 1, flags);
  event->accept();
}

// An active edit whose tool matches takes every key and returns, so no shortcut can fire while
// typing. Otherwise come the fixed keys, then F2 to F9, then the shortcut table.
void CEMFView::OnKeyDown(int virtualKey, int repeatCount, unsigned flags) {
  (void)repeatCount;
  CEMFScore* score = GetScore();
  const int tool = thePaletteManager.GetCurrentTool();
  if (score && score->textEditor.IsOpen() && score->Editor().IsEditing()) {
    CScoreTextEditor& editor = score->Editor();
    const int offset = editor.RecordOffset();
    if (tool == kTextTool && !score->textEditor.lyric) {
      bool done = false;
      // Esc and Enter try to finish the edit. If FinishTextEdit returns 0, the key goes on to the
      // editor like any other.
      if (virtualKey == 27 || virtualKey == 13) {
        score->SyncTextEdit();
        done = score->FinishTextEdit() != 0;
        if (done) {
          editor.EndEdit();
          // When the edit was started from Insert mode, finishing it goes back there.
          if (score->textToolFromInsert) {
            thePaletteManager.SetFlags(palette::editModeMask, palette::kInsert);
            score->textToolFromInsert = false;
          }
        }
      }
      if (!done) {
        // Comparing the text before and after catches a change even if the editor reports the key
        // as unused, and saves measuring when only the caret moved.
        const std::string before = editor.Text().Encoded();
        done = editor.OnKeyDown(virtualKey) != 0;
        score->SyncTextEdit();
        if (editor.Text().Encoded() != before) {
          score->RemeasureText(0, offset);
          done = true;
        }
      }
      if (done) RepaintEditedArea();
      return;
    }
    if (tool == kLyricTool && score->textEditor.lyric) {
      bool done = score->HandleKey(0, virtualKey, false) != 0;
      // HandleKey may have ended the edit, so the editor is asked again before it gets the key.
      if (!done && editor.IsEditing()) {
        const std::string before = editor.Text().Encoded();
        done = editor.OnKeyDown(virtualKey) != 0;
        if (done || editor.Text().Encoded() != before) score->RepaintEditedText(0, offset);
      }
      // Ends the editor's own session when the lyric has been closed underneath it.
      if (!score->textEditor.IsOpen()) editor.EndEdit();
      if (done) RepaintEditedArea();
      return;
    }
  }

  const bool shift = Held(Qt::ShiftModifier), ctrl = Held(Qt::ControlModifier);
  switch (virtualKey) {
    case 16:
      // A held Shift repeats its key-down. Only the first one may save the tool, or the saved tool
      // would be replaced by the cleared one.
      if (!(thePaletteManager.GetFlags() & palette::kSelectionMode)) {
        thePaletteManager.SaveCurrentTool();
        thePaletteManager.ClearToolSelection(1);
        thePaletteManager.SetFlags(kShiftModeBits, kShiftMode);
        thePaletteManager.RefreshCursor(0);
      }
      return;
    case 33: theKeyPoster(this, false, kCmdPreviousPage); return;
    case 34: theKeyPoster(this, false, kCmdNextPage); return;
    case 35: theKeyPoster(this, true, VerticalScroll(7)); return;
    case 36: theKeyPoster(this, true, VerticalScroll(6)); return;
    case 38: theKeyPoster(this, true, VerticalScroll(0)); return;
    case 40: theKeyPoster(this, true, VerticalScroll(1)); return;
    case 37: theKeyPoster(this, true, HorizontalScroll(0)); return;
    case 39: theKeyPoster(this, true, HorizontalScroll(1)); return;
    case 'M':
    case 0x6D:
      // Held down, M or keypad minus sets the key flag until OnKeyUp clears it; repeats are
      // ignored so that the selection is cleared once. The return keeps M out of the shortcut
      // lookup.
      if (!(flags & (kKeyRepeat | kKeyAlt)) && score) {
        RECT cleared{};
        score->ClearSelection(0, &cleared);
        RepaintAll(nullptr, view_hint::kRepaint);
        SetKeyFlag(true);
      }
      return;
    default: break;
  }
  if (virtualKey >= 0x71 && virtualKey <= 0x78) {
    // F2 is 0x71 and gives bar 16385; F5 is 0x74 and gives 16388. A bar that is already visible is
    // left alone, so these keys show bars but do not hide them.
    const int bar = kFirstPaletteBarCommand + (virtualKey - 0x71);
    CPaletteBar* palette = thePaletteManager.GetBar(bar);
    if (!palette || !palette->isVisible()) thePaletteManager.TogglePaletteBar(bar);
    return;
  }
  int key = virtualKey;
  // Keypad 1 to 9 act as the main digits: 0x65 becomes '5'. Keypad 0 has no shortcut.
  if (key >= 0x61 && key <= 0x69) key = '1' + (key - 0x61);
  const char* at = key > 0 && key < 0x80 ? std::strchr(kShortcutKeys, key) : nullptr;
  if (!at) return;
  const auto position = static_cast<size_t>(at - kShortcutKeys);
  // Shift wins over Ctrl when both are held. Shift+3 has position 2 and posts 16425; Shift with a
  // letter lies past the end of the table and does nothing.
  if (shift) {
    if (position < kShiftCommands.size()) theKeyPoster(this, false, kShiftCommands[position]);
  } else if (ctrl) {
    if (position < kCtrlCommands.size()) theKeyPoster(this, false, kCtrlCommands[position]);
  } else {
    theKeyPoster(this, false, kPlainCommands[position]);
  }
}

void CEMFView::OnKeyUp(int virtualKey, int repeatCount, unsigned flags) {
  (void)repeatCount;
  const int tool = thePaletteManager.GetCurrentTool();
  if (tool == kTextTool || tool == kLyricTool) return;
  CEMFScore* score = GetScore();
  // Esc clears the selection on release, and not while the score is busy. The text and lyric tools
  // have returned above, so the Esc that ends an edit leaves the selection as it is.
  if (virtualKey == 27 && !IsImagePane() && score && !score->IsBusy()) {
    RECT cleared{};
    if (score->ClearSelection(0, &cleared) > 1) RepaintAll(nullptr, view_hint::kRepaint);
  } else if (virtualKey == 16 && (thePaletteManager.GetFlags() & palette::kSelectionMode)) {
    // A rest or hairpin tool picked during Shift stays current and only the mode goes back; in
    // other cases RestoreSavedMode undoes the Shift state.
    if (IsRestOrHairpinTool(tool)) {
      thePaletteManager.SetFlags(palette::editModeMask, static_cast<uint32_t>(thePaletteManager.GetSavedMode()));
      thePaletteManager.RefreshCursor(0);
    } else {
      thePaletteManager.RestoreSavedMode();
    }
  } else if ((virtualKey == 'M' || virtualKey == 0x6D) && !(flags & kKeyAlt)) {
    SetKeyFlag(false);
  }
}

void CEMFView::RegisterKeyCommands() {
  // Looks the editor up each time a command runs or is updated, since edits open and close after
  // registration; null means the command is for the score.
  const auto editing = [this]() -> CScoreTextEditor* {
    CEMFScore* score = GetScore();
    return score && score->textEditor.IsOpen() && score->Editor().IsEditing() ? &score->Editor() : nullptr;
  };
  // To be called only with an editor that editing() returned, as the score is used here without a
  // null test.
  const auto edited = [this](CScoreTextEditor& editor) {
    CEMFScore* score = GetScore();
    const int offset = editor.RecordOffset();
    if (score->textEditor.lyric) {
      score->RepaintEditedText(0, offset);
    } else {
      score->SyncTextEdit();
      score->RemeasureText(0, offset);
    }
    RepaintEditedArea();
  };
  for (const unsigned id : kEditClipboardCommands) {
    OnCommand(id, [this, id, editing, edited] {
      CScoreTextEditor* editor = editing();
      if (!editor) {
        if (id == kCmdEditCopy) {
          OnEditCopy();
        } else if (CEMFDoc* doc = GetDoc()) {
          doc->OnEditScoreCommand(id);
        }
        return;
      }
      // Copying changes nothing, so it returns before the remeasuring and repainting that the
      // other commands need.
      if (id == kCmdEditCopy) {
        editor->CopySelection();
        return;
      }
      if (id == 57635)
        editor->Cut();
      else
        editor->Paste();
      edited(*editor);
    });
    OnUpdateCommand(id, [this, id, editing](CmdUI& ui) {
      if (CScoreTextEditor* editor = editing()) {
        // Paste Replace has no text form.
        ui.Enable(id == 57639 ? false
                  : id == kCmdEditCopy || id == 57635 ? editor->HasSelection()
                                                       : CScoreTextEditor::CanPasteText());
        return;
      }
      if (id == kCmdEditCopy) {
        // The selection, else a band drawn with the area tool.
        CEMFScore* score = GetScore();
        CEMFDoc* doc = GetDoc();
        ui.Enable(score && score->GetHeader() &&
                  (score->IsPartSelected(row_) || (doc && doc->HasObjectSelection()) ||
                   (!(toolFlags_ & 2) && !IsRectEmpty(trackerRect_))));
        return;
      }
      CEMFDoc* doc = GetDoc();
      if (!doc) return ui.Enable(false);
      // The document decides whether its own command is available; its answer is copied to this
      // view's menu state.
      const CmdUI state = UpdateCommand(*doc, id);
      ui.Enable(state.Enabled());
      // Paste and Paste Replace show the paste-at-click modes.
      if (id == 57637 || id == 57639) ui.SetCheck(state.Check());
    });
  }
  // Edit/Delete: the edited text's selection, else the score's.
  constexpr unsigned kEditDelete = 57632;
  OnCommand(kEditDelete, [this, editing, edited] {
    if (CScoreTextEditor* editor = editing()) {
      editor->DeleteSelection();
      edited(*editor);
    } else if (CEMFDoc* doc = GetDoc()) {
      doc->OnEditScoreCommand(kEditDelete);
    }
  });
  OnUpdateCommand(kEditDelete, [this, editing](CmdUI& ui) {
    CEMFDoc* doc = GetDoc();
    if (CScoreTextEditor* editor = editing()) ui.Enable(editor->HasSelection());
    else ui.Enable(doc && UpdateCommand(*doc, kEditDelete).Enabled());
  });
}

// Draws the caret of an open edit in the single-page score pane and starts the blink timer at the
// first such paint.
void CEMFView::PaintCaret(DrawContext& dc) {
  CEMFScore* score = GetScore();
  if (IsImagePane() || displayMode_ != 0 || !score || !score->textEditor.IsOpen()) return;
  CScoreTextEditor& editor = score->Editor();
  if (!editor.IsEditing()) return;
  editor.ShowCaret(&dc, true, &scale_);
  // The caret blinks at the desktop's rate; a rate of 0 keeps it on.
  const int flash = QGuiApplication::styleHints()->cursorFlashTime();
  // Qt's flash time covers a full on and off cycle, so half of it is one phase: 1000 ms gives a
  // tick every 500.
  if (!caretTimer_ && flash > 0) caretTimer_ = startTimer(flash / 2);
  if (caretOn_) dc.FillRect(editor.CaretRect(), DcBrush(0));
}

void CEMFView::OnCaretTimer() {
  CEMFScore* score = GetScore();
  const bool editing = score && score->textEditor.IsOpen() && score->Editor().IsEditing();
  // The timer stops itself once the edit is over. Setting caretOn_ lets the next edit begin with a
  // visible caret.
  if (!editing || IsImagePane()) {
    killTimer(caretTimer_);
    caretTimer_ = 0;
    caretOn_ = true;
    return;
  }
  caretOn_ = !caretOn_;
  Viewport()->update(CaretDeviceRect());
}

QRect CEMFView::CaretDeviceRect() const {
  CEMFScore* score = GetScore();
  if (!score) return {};
  const RECT caret = score->Editor().CaretRect();
  // With inclusive QRect corners the result is one pixel wider and higher than the caret, so the
  // update covers all of it: 100 to 102 gives three columns.
  return QRect(QPoint(caret.left, caret.top), QPoint(caret.right, caret.bottom)).translated(-GetPageOrigin());
}
