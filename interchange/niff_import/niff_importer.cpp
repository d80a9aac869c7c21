/*
 * Runs the import of a NIFF file from start to end and carries over what belongs to the whole
 * document: instruments, part name, title, composer and text styles. Import loads the file, checks
 * it against the score limits, fills the header's tables, inserts the score's part block and then
 * leaves pages and staves to ConvertData. ImportParts must come before the part block is inserted,
 * because it sets the names the block takes and the title and composer its heading options test.
 * The scale types turn file coordinates into score coordinates for the later passes.
 */
#include "interchange/niff_import/niff_importer.h"

#include <QApplication>
#include <QGuiApplication>
#include <algorithm>
#include <cstring>

#include "platform/bytes.h"
#include "platform/resources.h"
#include "platform/service_slot.h"
#include "platform/text.h"
#include "platform/win_types.h"
#include "score/document/document_services.h"
#include "score/document/emf_score.h"
#include "score/engine/row_guard.h"
#include "score/engine/score_setup.h"
#include "score/engine/score_setup_tables.h"
#include "score/model/block_cursor.h"
#include "score/model/layout_options.h"
#include "score/model/model_services.h"
#include "score/model/score_blocks.h"
#include "score/model/staff_definitions.h"
#include "score/model/text_style_list.h"
#include "score/model/undo_journal.h"
#include "score/model/voice_channels.h"

namespace {

constexpr unsigned kMsgLimits = 57368;
constexpr int kRenderProgressText = 256;
constexpr int kInstrumentNameChars = 25, kInstrumentShortChars = 11, kHeaderTextChars = 47;
constexpr size_t kPartNameChars = part_block::kNameSize - 1, kPartShortChars = part_block::kShortNameSize - 1;
constexpr int kStyleNameChars = 63, kFaceChars = 31;
constexpr int kDefaultCharSet = 1;

StaffArpeggioJoiner g_nullJoiner;
ServiceSlot<StaffArpeggioJoiner> g_joiner{g_nullJoiner};

// String offsets take four bytes in the wide part layout and two in the narrow one, and are signed
// in both.
int SignedOffset(const uint8_t* p, bool wide) { return wide ? GetBE32s(p) : GetBE16s(p); }

// The text of a string table entry cut to `chars` characters, into a zero-terminated field.
void StoreField(uint8_t* field, size_t size, const std::string& text, int chars) {
  CopyToField(reinterpret_cast<char*>(field), size, std::string_view(text).substr(0, static_cast<size_t>(chars)));
}

}  // namespace

StaffArpeggioJoiner& ArpeggioJoiner() { return g_joiner.Get(); }
StaffArpeggioJoiner* SetStaffArpeggioJoiner(StaffArpeggioJoiner* joiner) { return g_joiner.Install(joiner); }

// ---- Scales ----

int PageScaleRatio::Scale(int64_t v) const {
  // A denominator below 1 counts as 1, so the division cannot fail. Adding half of it rounds
  // positive values to the nearest: 7 at 3/2 gives (21 + 1) / 2 = 11.
  const int64_t d = std::max(1, denominator);
  return static_cast<int>((v * numerator + d / 2) / d);
}

NiffRect PageScaleRatio::Scale(const NiffRect& r) const {
  // Sizes are scaled by themselves so that equal widths stay equal wherever they stand. At 1/2,
  // left 1 and right 4 give left 1 and width 2, hence right 3, while scaling the right edge
  // directly would give 2.
  const int left = Scale(r.left), top = Scale(r.top);
  return {left, top, left + Scale(int64_t{r.right} - r.left), top + Scale(int64_t{r.bottom} - r.top)};
}

int NiffStaffScale::MapX(int x) const {
  // An empty file width would divide by zero, so x then passes through unchanged, as it does when
  // both widths agree.
  if (fileWidth == scoreWidth || fileWidth == 0) return x;
  return static_cast<int>(int64_t{x} * scoreWidth / fileWidth);
}

int NiffStaffScale::MapY(int y) const {
  if (fileHeight == scoreHeight || fileHeight == 0) return y;
  return static_cast<int>(int64_t{y} * scoreHeight / fileHeight);
}

// ---- Entry ----

CNiffImporter::CNiffImporter(CEMFScore& score, const QString& path, uint32_t* modeBits)
    : score_(score), store_(score.GetStore()), header_(score.Header()), path_(path) {
  reader_.SetModeBits(modeBits);
}

int CNiffImporter::Import(NiffFileInfo* info) {
  // Override cursors need a GUI application. Without a QApplication the cast gives null and the
  // cursor is left alone.
  const bool wait = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
  if (wait) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // The destructor runs on every return below, so each override cursor set is also taken off.
  struct CursorRestore {
    bool on;
    ~CursorRestore() {
      if (on) QGuiApplication::restoreOverrideCursor();
    }
  } restore{wait};

  if (!header_ || !reader_.Load(path_)) return 0;
  if (!CheckLimits()) return 0;
  ImportParts();
  // Rendering stays off while the score is half built. Each way out from here has to turn it on
  // again, as the failed insert below does.
  PlaybackBridge().EnablePlaybackRendering(0);
  if (!InsertScorePartBlock(score_, PrepareAppend(header_, kDepthPart), partName_.c_str(), partShortName_.c_str())) {
    PlaybackBridge().EnablePlaybackRendering(1);
    return reader_.ReportError(niff_result::kNoMemory, path_);
  }
  uint8_t* part = header_->rows[0].partBlock;
  part[part_block::kFlags] = 1;
  part[part_block::kHeadingOptions] = static_cast<uint8_t>((header_->title[0] ? 1 : 0) | (header_->composer[0] ? 2 : 0));
  ImportFonts();
  // Kept so that the caller's options come back after the conversion, whether it succeeded or not.
  const uint16_t options = GetScoreLayoutOptions();
  SetScoreLayoutOptions(options | kOverlapNotes);
  const int converted = ConvertData();
  PlaybackBridge().EnablePlaybackRendering(1);
  if (converted) {
    // The title stands in the top margin the first page's systems leave, as in a new score.
    Put16(header_->rows[0].partBlock, part_block::kHeadingY, static_cast<int16_t>(TitleBaseline(header_->pageFormat)));
    UndoDropOldest(store_);
    UndoDropOldest(store_);
    UndoStartHistory(store_);
    ScoreAssignVoiceChannels(header_);
    ScoreMidiService& midi = ScoreMidi();
    midi.RenderScorePlayback(header_, 0, kRenderProgressText);
    midi.PrepareOutput(store_);
    midi.SetPartnerModified(store_, false);
  }
  SetScoreLayoutOptions(options);
  if (converted && info) reader_.FillFileInfo(*info);
  return converted;
}

int CNiffImporter::CheckLimits() {
  if (reader_.WithinScoreLimits()) return 1;
  ShowProgramMessage(LoadResString(kMsgLimits), ScoreMessageService::kIconInformation);
  return 0;
}

// ---- Parts, header texts and fonts ----

void CNiffImporter::ImportParts() {
  const bool wide = reader_.WidePartLayout();
  partName_.clear();
  partShortName_.clear();
  bool oneName = true;
  for (const uint8_t* chunk : reader_.Parts()) {
    // The narrow layout has the name at 2, the abbreviation at 4 and the transposition at 9; the
    // wide one has them at 2, 6 and 13. A part without its full fixed bytes is skipped.
    const uint8_t* fixed = reader_.FixedPart(chunk, wide ? 14 : 10);
    if (!fixed) continue;
    const std::string name = reader_.GetString(SignedOffset(fixed + 2, wide));
    const std::string abbreviation = reader_.GetString(SignedOffset(fixed + (wide ? 6 : 4), wide));
    // Read as a signed byte: 0xFE is -2, not 254.
    const int transpose = static_cast<int8_t>(fixed[wide ? 13 : 9]);
    // The score's part is named after the file's parts when they all have one name (one
    // instrument, or one staff a part); the names of several instruments name no part.
    if (oneName && !name.empty() && (partName_.empty() || partName_ == name)) {
      if (partName_.empty()) partShortName_ = abbreviation;
      partName_ = name;
    } else {
      oneName = false;
    }
    const int n = AddInstrument(header_->instruments);
    if (n < 0) continue;
    uint8_t* e = instrument_table::Entry(header_->instruments, n);
    StoreField(e + instrument_table::kName, instrument_table::kNameSize, name, kInstrumentNameChars);
    StoreField(e + instrument_table::kShortName, instrument_table::kShortNameSize, abbreviation,
               kInstrumentShortChars);
    Put16(e, instrument_table::kTranspose, transpose);
  }
  const uint8_t* info = reader_.InfoList();
  for (const uint8_t* c = reader_.NextListChild(info, nullptr); c; c = reader_.NextListChild(info, c)) {
    const NiffChunkId id = CNiffReader::ChunkId(c);
    if (id != NiffId("INAM") && id != NiffId("IART")) continue;
    const char* from = reinterpret_cast<const char*>(c + 8);
    // The text may fill its chunk without a closing zero, so the search stops at the chunk's
    // length and the whole chunk is then taken.
    const void* zero = std::memchr(from, 0, CNiffReader::ChunkLength(c));
    const std::string text(from, zero ? static_cast<size_t>(static_cast<const char*>(zero) - from)
                                      : CNiffReader::ChunkLength(c));
    char* field = id == NiffId("INAM") ? header_->title : header_->composer;
    CopyToField(field, sizeof header_->title, std::string_view(text).substr(0, kHeaderTextChars));
  }
  if (!oneName) partName_.clear(), partShortName_.clear();
  partName_.resize(std::min<size_t>(partName_.size(), kPartNameChars));
  partShortName_.resize(std::min<size_t>(partShortName_.size(), kPartShortChars));
  Put16(header_->pageFormat, page_format::kSetMarker, 1);
}

void CNiffImporter::ImportFonts() {
  const bool wide = reader_.WidePartLayout();
  CTextStyleList& styles = score_.TextStyles();
  // One entry for each file font, in file order. A font skipped below keeps style 0.
  fontMap_.assign(reader_.Fonts().size(), 0);
  for (size_t i = 0; i < reader_.Fonts().size(); ++i) {
    const uint8_t* fixed = reader_.FixedPart(reader_.Fonts()[i], wide ? 11 : 9);
    if (!fixed) continue;
    const std::string face = reader_.GetString(SignedOffset(fixed, wide));
    const int size = GetBE16s(fixed, wide ? 4 : 2);
    // Negative, as LOGFONT gives a character height: size 240 becomes -12.
    const int height = -(size / 20);
    const int style = fixed[wide ? 10 : 8];
    const bool bold = style & 1, italic = style & 2, underline = style & 4;
    // Cut as the stored face is, so that a long name still matches the style made from it earlier.
    const std::string faceField = face.substr(0, kFaceChars);
    int found = -1;
    // Styles added by earlier turns of the outer loop are searched too, so equal file fonts share
    // one style.
    for (int s = 0; s < styles.GetSize() && found < 0; ++s) {
      LOGFONT font;
      std::memcpy(&font, styles[s].data() + text_style::kFont, sizeof font);
      const std::string existing(font.lfFaceName, strnlen(font.lfFaceName, sizeof font.lfFaceName));
      if (font.lfHeight == height && (font.lfWeight == 700) == bold && (font.lfItalic != 0) == italic &&
          (font.lfUnderline != 0) == underline && existing == faceField)
        found = s;
    }
    if (found < 0) {
      found = styles.GetSize();
      styles.SetSize(found + 1);
      styles.SetName(found, face.substr(0, kStyleNameChars).c_str());
      LOGFONT font;
      font.lfHeight = height;
      font.lfWeight = bold ? 700 : 400;
      font.lfItalic = italic ? 1 : 0;
      font.lfUnderline = underline ? 1 : 0;
      font.lfCharSet = kDefaultCharSet;
      CopyToField(font.lfFaceName, sizeof font.lfFaceName, faceField);
      std::memcpy(styles[found].data() + text_style::kFont, &font, sizeof font);
    }
    fontMap_[i] = found;
  }
}
