// The score header texts (Edit/Score Header...) and the commands that open a MIDI window on the
// score's playback: View/New MIDI View... and Window/Piano Roll to Karaoke View.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/bytes.h"
#include "platform/resources.h"
#include "platform/text.h"
#include "score/engine/current_store.h"
#include "score/document/document_services.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_doc_edit_commands.h"
#include "score/document/emf_score.h"
#include "score/model/block_cursor.h"
#include "score/model/score_blocks.h"
#include "score/model/score_store.h"
#include "score/model/undo_kinds.h"
#include "settings/settings_records.h"
#include "shell/confirmation.h"
#include "shell/message_box.h"

namespace {

constexpr unsigned kCmdScoreHeader = 32888, kCmdNewMidiView = 22411;
constexpr unsigned kCmdPianoRoll = 33131, kCmdKaraokeView = 33134;
constexpr unsigned kHeaderBoxCaption = 57344;
constexpr unsigned kMsgCloseOtherScores = 29, kMsgHeaderHints = 131, kHeaderHintsCheck = 30;
constexpr uint32_t kAppHeaderHints = 0x4;
constexpr int kHeaderComposerStyle = 3;  // the built-ins the header needs
constexpr int kHeaderShowTitle = 1, kHeaderShowComposer = 2, kHeaderShowPartName = 4;
constexpr int kNoMidiTrack = 127;
// The staff table entry's byte that gives the staff's MIDI track, less one.
constexpr size_t kStaffEntryTrack = 11;

LOGFONT HeaderStyleFont(const TextStyleRecord& style) {
  LOGFONT font;
  std::memcpy(&font, style.data() + text_style::kFont, sizeof font);
  return font;
}

void StoreHeaderStyle(TextStyleRecord& style, const LOGFONT& font, COLORREF color) {
  std::memcpy(style.data() + text_style::kFont, &font, sizeof font);
  PutLE32(style.data(), text_style::kColor, color);
}

// Room above the first system that the shown texts and the tempo mark take, in layout units.
int HeaderRoomNeeded(const ScoreHeaderRequest& r, int tempo) {
  int room = 0;
  if (r.showTitle && !r.title.isEmpty()) room += 200;
  if (r.showComposer && !r.composer.isEmpty()) room += 100;
  if (room > 0) room += 100;
  if (tempo > 0) room += 100;
  return room;
}

// Whether the first staff of row 0's part lies low enough on its page to take `room` above it.
bool FirstStaffLeavesRoom(ScoreHeader* h, int room) {
  if (!CursorEnterPage(h, 0, 0) || !CursorEnterSystem(h, 0, 0) || !CursorEnterStaff(h, 0, 0)) return false;
  const ShortRect* staff = CursorGetStaffRect(h, 0);
  const uint8_t* format = CursorGetPageFormat(h, 0);
  return staff && format && staff->top - Get16(format, page_format::kTopMargin) - 128 >= room;
}

void WriteHeaderTexts(CScore& score, const ScoreHeaderRequest& r, int shown) {
  score.SetPartByte(0, shown);
  score.SetTitle(ToCp1252(r.title).c_str());
  score.SetComposer(ToCp1252(r.composer).c_str());
  score.SetPartName(0, ToCp1252(r.partName).c_str());
}

}  // namespace

void CEMFDoc::OnEditScoreHeader() {
  CEMFScore* score = GetScore();
  ScoreHeader* h = score ? score->GetHeader() : nullptr;
  if (!h) return;
  SetCurrentScoreStore(m_pStore);
  CTextStyleList& styles = score->TextStyles();
  for (int i = styles.GetSize(); i <= kHeaderComposerStyle; ++i) styles.Add(CTextStyleList::BuiltIn(i));
  const int titleStyle = styles.TitleStyle(), composerStyle = styles.ComposerStyle();
  const uint8_t* part = score->GetRowPartBlock(0);
  const int shownBefore = part ? part[part_block::kHeadingOptions] : 0;
  ScoreHeaderRequest request;
  request.showTitle = shownBefore & kHeaderShowTitle;
  request.showComposer = shownBefore & kHeaderShowComposer;
  request.showPartName = shownBefore & kHeaderShowPartName;
  request.title = score->GetTitle();
  request.composer = score->GetComposer();
  request.partName = score->GetPartName(0);
  request.titleFont = HeaderStyleFont(styles[titleStyle]);
  request.composerFont = HeaderStyleFont(styles[composerStyle]);
  request.titleColor = GetLE32(styles[titleStyle].data(), text_style::kColor);
  request.composerColor = GetLE32(styles[composerStyle].data(), text_style::kColor);
  if (!EditDialogs().RunScoreHeader(request)) return;

  // The fonts change inside the undoable step (its snapshots carry the style list).
  const auto storeStyles = [&] {
    CTextStyleList& list = score->TextStyles();
    StoreHeaderStyle(list[titleStyle], request.titleFont, request.titleColor);
    StoreHeaderStyle(list[composerStyle], request.composerFont, request.composerColor);
  };
  const int shown = (request.showTitle ? kHeaderShowTitle : 0) | (request.showComposer ? kHeaderShowComposer : 0) |
                    (request.showPartName ? kHeaderShowPartName : 0);
  const int panes = theScoreViewSettings.controllerMode & 0x0F;
  if (panes == 2 || panes == 3) score->RefreshControllers(true);

  const int room = HeaderRoomNeeded(request, h->tempo);
  if (room > 0 && FirstStaffLeavesRoom(h, room)) {
    score->BeginUndoStep(kUndoWholeScore);
    storeStyles();
    WriteHeaderTexts(*score, request, shown);
    score->EndUndoStep(1);
    SetModifiedFlag(true);
    UpdateAllViews(nullptr, 1, nullptr);
  } else {
    CEMFScore work(m_pStore, nullptr);
    if (BeginScoreEdit(work)) {
      WriteHeaderTexts(work, request, shown);
      work.ClearPartLayoutBits(0);
      // The commit keeps the version before with the styles it had; the new one takes the new fonts.
      CommitScoreEdit(work, 1, nullptr);
      storeStyles();
      UpdateAllViews(nullptr, 1, nullptr);
    }
  }

  if (theApplicationSettings.flags & kAppHeaderHints) {
    int ticked = 0;
    ShowMessageBoxCaption(kHeaderBoxCaption, LoadResString(kMsgHeaderHints), kHeaderHintsCheck, MB_ICONINFORMATION, &ticked);
    if (ticked) theApplicationSettings.flags &= ~kAppHeaderHints;
  }
}

int CEMFDoc::CloseOtherScoreDocuments() {
  if (OpenScoreDocuments().size() > 1) {
    // The message's blank names the kind of window (left empty it read "of  windows").
    if (AskConfirmation(kMsgCloseOtherScores, QStringLiteral("the score")) == IDCANCEL) return kNoMidiTrack;
    // Closing changes the list.
    const std::vector<CEMFDoc*> others = OpenScoreDocuments();
    for (CEMFDoc* other : others) {
      if (other == this) continue;
      if (!other->SaveModified()) return kNoMidiTrack;
      other->OnCloseDocument();
    }
  }
  ScoreHeader* h = m_pScore ? m_pScore->GetHeader() : nullptr;
  if (!h) return kNoMidiTrack;
  SetCurrentScoreStore(m_pStore);
  uint8_t* table = CursorGetStaffTable(h, 0);
  const int staff = CursorGetStaffIndex(h, 0);
  if (!table || staff < 0 || staff >= staff_table::Count(table)) return kNoMidiTrack;
  return staff_table::Entry(table, staff)[kStaffEntryTrack] + 1;
}

void CEMFDoc::OnViewNewMIDIView() {
  const int track = CloseOtherScoreDocuments();
  if (track == kNoMidiTrack || !m_pScore) return;
  ScoreMidi().OpenMidiWindow(m_pStore, m_pScore->GetHeader(), 0, track);
}

void CEMFDoc::OnWindowMidiView(unsigned id) {
  const int track = CloseOtherScoreDocuments();
  if (!m_pScore) return;
  ScoreMidi().OpenMidiWindow(m_pStore, m_pScore->GetHeader(), static_cast<int>(id - 33130), track);
}

void CEMFDoc::RegisterHeaderAndMidiWindowCommands() {
  OnCommand(kCmdScoreHeader, [this] { OnEditScoreHeader(); });
  OnCommand(kCmdNewMidiView, [this] { OnViewNewMIDIView(); });
  OnCommandRange(kCmdPianoRoll, kCmdKaraokeView, [this](unsigned id) { OnWindowMidiView(id); });
}
