#include "recognition/text_placement/text_placement.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ocr/text_recognizer.h"
#include "platform/bytes.h"
#include "platform/resources.h"
#include "platform/text.h"
#include "recognition/page/recognition_page.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/text_placement/lyric_placement.h"
#include "recognition/text_placement/musical_terms.h"
#include "recognition/text_placement/placement_geometry.h"
#include "score/document/styled_text.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/score_blocks.h"
#include "score/model/score_store.h"
#include "score/model/staff_stream.h"
#include "score/model/text_style_list.h"
#include "recognition/symbols/recognition_context.h"

namespace {

constexpr unsigned kTpStyleNameString = 24740;  // "Style%02d"
constexpr char kTpSerifFace[] = "Times New Roman";
constexpr char kTpPlainFace[] = "Arial";
// Texts below these confidences are never placed.
constexpr int kTpMinJoinedConfidence = 50, kTpMinConfidence = 60;
// Point sizes of words joined into one line differ by at most this much, unless the word is a
// large one (a title) set like the first.
constexpr int kTpSizeTolerance = 3, kTpLargeSize = 21;
// A text is wide (set in a style of fixed character width) beyond these.
constexpr size_t kTpWideLength = 20;
constexpr int kTpWideWords = 4;
// A fixed-width style fits a text whose average character width is this close.
constexpr int kTpWidthTolerance = 2;
constexpr int kTpNameBlank = 7;  // the blank after a "Style%02d" name marks a fixed-width style
constexpr int kTpLyricStyle = 1;
constexpr int kTpBaselineFlag = 1;

// One staff of the page as the walk visits it.
struct TpStaff {
  int system = 0, staff = 0;
  RECT rect{};
  bool lastOfSystem = false;
};

std::vector<TpStaff> tpPageStaves(ScoreHeader* header, int row) {
  std::vector<TpStaff> staves;
  CursorLeaveSystem(header, row);
  for (int sys = 0, systems = CursorGetSystemCount(header, row); sys < systems; ++sys) {
    if (!CursorEnterSystem(header, row, sys)) continue;
    const int count = CursorGetStaffCount(header, row);
    for (int st = 0; st < count; ++st) {
      if (!CursorEnterStaff(header, row, st)) continue;
      staves.push_back(TpStaff{sys, st, ToRect(*CursorGetStaffRect(header, row)), st == count - 1});
      CursorLeaveStaff(header, row);
    }
    CursorLeaveSystem(header, row);
  }
  return staves;
}

bool tpEnter(ScoreHeader* header, int row, const TpStaff& s) {
  if (CursorGetSystemIndex(header, row) == s.system && CursorGetStaffIndex(header, row) == s.staff) return true;
  CursorLeaveSystem(header, row);
  return CursorEnterSystem(header, row, s.system) && CursorEnterStaff(header, row, s.staff);
}

// Windows-1252 characters that print: the ASCII graphics and every assigned upper code but the
// no-break space.
bool tpPrintable(uint8_t c) {
  if (c >= 0x21 && c <= 0x7E) return true;
  return c >= 0x80 && c != 0x81 && c != 0x8D && c != 0x8F && c != 0x90 && c != 0x9D && c != 0xA0;
}

LOGFONT tpFont(const TextStyleRecord& style) {
  LOGFONT f;
  std::memcpy(&f, style.data() + text_style::kFont, sizeof f);
  return f;
}
void tpSetFont(TextStyleRecord& style, const LOGFONT& f) { std::memcpy(style.data() + text_style::kFont, &f, sizeof f); }
void tpSetFace(LOGFONT& f, bool serif) { CopyToField(f.lfFaceName, sizeof f.lfFaceName, serif ? kTpSerifFace : kTpPlainFace); }

bool tpSameFont(const LOGFONT& a, const LOGFONT& b) {
  return a.lfHeight == b.lfHeight && a.lfItalic == b.lfItalic && a.lfUnderline == b.lfUnderline &&
         a.lfWeight == b.lfWeight && FieldText(a.lfFaceName, sizeof a.lfFaceName) == FieldText(b.lfFaceName, sizeof b.lfFaceName);
}

// The score's style for a text set in `font` (the lyric style excepted), added when none fits.
int tpStyleFor(CTextStyleList& styles, LOGFONT font, bool wide, int averageWidth) {
  for (int s = 0; s < styles.GetSize(); ++s) {
    if (s == kTpLyricStyle) continue;
    const LOGFONT f = tpFont(styles[s]);
    const bool fixed = styles[s][text_style::kName + kTpNameBlank] == ' ';
    if (fixed ? !(wide && std::abs(averageWidth - f.lfWidth) < kTpWidthTolerance) : wide) continue;
    if (tpSameFont(f, font)) return s;
  }
  TextStyleRecord style = styles[0];
  std::string name = FormatPattern(LoadResString8(kTpStyleNameString), {styles.GetSize() - 2});
  if (wide) {
    name += ' ';
    font.lfWidth = averageWidth;
  }
  std::memset(style.data() + text_style::kName, 0, text_style::kNameSize);
  CopyToField(reinterpret_cast<char*>(style.data() + text_style::kName), text_style::kNameSize, name);
  tpSetFont(style, font);
  return styles.Add(style);
}

// Whether a page rectangle overlaps a record of the row's staff other than texts and
// continuation records.
bool tpMeetsStaffRecord(ScoreHeader* header, int row, const RECT& page, const RECT& staff) {
  RECT r = page;
  OffsetRect(&r, -staff.left, -staff.top);
  bool meets = false;
  ForEachRecord(CursorStream(header, row), 0, [&](int, uint8_t* rec) {
    if (TagIs(rec, "text") || rec[3] == '~' || rec[3] == '^') return true;
    const ShortRect* e = record::Extent(rec);
    meets = RectsMeet(r, ToRect(*e));
    return !meets;
  });
  return meets;
}

class TextPass {
 public:
  TextPass(CTextRecognizer& words, const CPageLocalizer& loc, CScore& score, ScoreHeader* header, int row)
      : score_(score), header_(header), row_(row), r_(words), loc_(loc) {}
  // The words meeting the band become tempo words, repeat signs and texts of the upper staff or,
  // in a band between two staves, of the lower one for words in its lower half.
  void Run(const RECT& band, const TpStaff& upper, const TpStaff* lower);

 private:
  // Text line T from word W on; the number of words joined.
  int Join(const RecognizedWord& w, RecognizedWord* t);
  bool Place(const RecognizedWord& w, const RecognizedWord& t, int words, const RECT& band, const TpStaff& staff);

  CScore& score_;
  ScoreHeader* header_;
  int row_;
  CTextRecognizer& r_;
  const CPageLocalizer& loc_;
};

void TextPass::Run(const RECT& band, const TpStaff& upper, const TpStaff* lower) {
  r_.First();
  while (r_.HasCurrent()) {
    RecognizedWord& w = r_.Next(true);
    const TpStaff* staff = &upper;
    if (lower) {
      if (w.rect.top >= band.top + (band.bottom - band.top) / 2)
        staff = lower;
      else if (RectsMeet(w.rect, band) && MatchMusicalTerm(r_, header_, row_, w.text.c_str(), w.rect, TermMode::kToCoda))
        staff = lower;
    }
    if (!tpEnter(header_, row_, *staff)) continue;
    if (RectsMeet(w.rect, band) && MatchMusicalTerm(r_, header_, row_, w.text.c_str(), w.rect, TermMode::kInsert)) continue;
    RecognizedWord t;
    const int words = Join(w, &t);
    if (Place(w, t, words, band, *staff)) {
      r_.RemoveLastReturned();
      if (words > 1) r_.RemoveWords(true, words - 1);
    }
  }
}

int TextPass::Join(const RecognizedWord& w, RecognizedWord* t) {
  *t = w;
  int sizes = w.pointSize, confidences = w.confidence, count = 1;
  r_.SavePosition(0);
  while (!(w.lineMarks & ocr::kLineEnd) && r_.HasCurrent()) {
    const RecognizedWord& n = r_.CurrentWord();
    if (n.rect.left - t->rect.right >= t->rect.bottom - t->rect.top) break;
    const int average = (sizes + count / 2) / count;
    if (std::abs(average - n.pointSize) > kTpSizeTolerance && !(n.pointSize >= kTpLargeSize && n.style == w.style)) break;
    t->text += ' ';
    t->text += n.text;
    sizes += n.pointSize;
    confidences += n.confidence;
    UnionRect(&t->rect, t->rect, n.rect);
    ++count;
    r_.Next(true);
    if (n.lineMarks & ocr::kLineEnd) break;
  }
  r_.RestorePosition(0);
  t->pointSize = static_cast<int16_t>((sizes + count / 2) / count);
  t->confidence = static_cast<int16_t>((confidences + count / 2) / count);
  return count;
}

bool TextPass::Place(const RecognizedWord& w, const RecognizedWord& t, int words, const RECT& band, const TpStaff& staff) {
  if (!RectsMeet(t.rect, band) || t.confidence < kTpMinJoinedConfidence) return false;
  RECT bar = t.rect;
  if (loc_.FindLeftoverBelow(&bar)) return false;
  if (words <= 2 && (w.text.size() < 2 || tpMeetsStaffRecord(header_, row_, t.rect, staff.rect))) return false;
  // Unprintable characters and white space become blanks; a text of mostly blanks is no text.
  std::string text = t.text;
  int printing = 0;
  for (char& c : text) {
    if (tpPrintable(static_cast<uint8_t>(c)))
      ++printing;
    else
      c = ' ';
  }
  const int length = static_cast<int>(text.size());
  const int spread = printing - words + 1;
  if (spread == 0 || (length - words + 1) / spread >= 2) return false;
  if (t.confidence < kTpMinConfidence || RectsMeet(t.rect, staff.rect)) return false;

  std::string stored = text;
  InsertLineHeader(stored, 0, nullptr);
  CTextCursor cursor(&score_, row_, -1);
  const int offset = cursor.Insert(t.rect, stored.c_str());
  if (offset < 0) return false;

  CTextStyleList& styles = score_.TextStyles();
  LOGFONT font = tpFont(styles[0]);
  font.lfHeight = -MulDiv(t.pointSize, 96, 72);
  font.lfWidth = 0;
  font.lfWeight = (w.style & ocr::kWordBold) ? FW_BOLD : FW_NORMAL;
  font.lfItalic = (w.style & ocr::kWordItalic) ? 1 : 0;
  font.lfUnderline = (w.style & ocr::kWordUnderline) ? 1 : 0;
  tpSetFace(font, (w.style & ocr::kWordSerif) != 0);
  const bool wide = text.size() > kTpWideLength || words >= kTpWideWords;
  const int style = tpStyleFor(styles, font, wide, (t.rect.right - t.rect.left) / length);
  cursor.SetStyleIndex(style);
  if (uint8_t* rec = cursor.GetRecord()) {
    ShortRect* e = record::Extent(rec);
    e->top = e->bottom = static_cast<int16_t>(w.baseline - staff.rect.top);
    Put16(rec, text_record::kTextFlags, kTpBaselineFlag);
  }
  return true;
}

// The lyric style follows the flags most of the page's lyrics carried, in the lyric colour.
void tpSetLyricStyle(CTextStyleList& styles, const TextPlacementStatistics& s, uint32_t color) {
  if (styles.GetSize() <= kTpLyricStyle || s.lyricWords <= 0) return;
  TextStyleRecord& lyric = styles[kTpLyricStyle];
  PutLE32(lyric.data(), text_style::kColor, color);
  const int n = s.lyricWords, half = n / 2;
  LOGFONT f = tpFont(lyric);
  f.lfHeight = -MulDiv(10 * n, 96, 72 * n);
  f.lfItalic = s.italic > half ? 1 : 0;
  f.lfUnderline = s.underline > half ? 1 : 0;
  f.lfWeight = s.bold > half ? FW_BOLD : FW_NORMAL;
  tpSetFace(f, s.serif > half);
  tpSetFont(lyric, f);
}

class ProgramTextPlacement final : public RecognizedTextPlacement {
 public:
  void PlaceRecognizedText(ScoreHeader* header, int row, const RecognitionPage& page,
                           RecognitionContext& session) override {
    ::PlaceRecognizedText(header, row, page, session);
  }
};

}  // namespace

int PlaceRecognizedText(ScoreHeader* header, int row, const RecognitionPage& page, RecognitionContext& session) {
  CTextRecognizer& words = session.Text();
  const RecognitionOptions& options = session.options;
  CTextRecognizer* r = &words;
  if (!r->IsInitialised()) return 0;
  if (!header || r->GetLanguage() == -1 || r->Words().empty()) return 1;
  // The texts and styles go through the document's score object; a score without one gets a
  // passing one over the session's store.
  CScoreEngine* engine = FindScoreEngine(header);
  std::unique_ptr<CScoreEngine> own;
  if (!engine && !session.store) return 1;
  if (!engine) {
    own = std::make_unique<CScoreEngine>(session.store, header);
    engine = own.get();
  }
  const std::vector<TpStaff> staves = tpPageStaves(header, row);
  if (staves.empty()) return 1;
  const uint8_t* format = CursorGetPageFormat(header, row);
  const int pageHeight = format ? Get16(format, page_format::kHeight) : page.geometry.height;
  const bool underLast = options.Has(recognition_flag::kLyricsUnderLastStaff);
  TextPlacementStatistics statistics;
  TextPass text(words, session.Localizer(), *engine, header, row);
  const auto lyrics = [&](const TpStaff& target, const TpStaff* below, const RECT& region, bool finalBand) {
    if (!target.lastOfSystem || underLast) {
      LyricBand band;
      band.target = target.rect;
      band.hasBelow = below != nullptr;
      if (below) band.below = below->rect;
      band.region = region;
      band.finalBand = finalBand;
      if (tpEnter(header, row, target)) PlaceLyricsInBand(words, session.Localizer(), *engine, row, page, band, &statistics);
    }
  };
  // The page above the first staff: text only.
  const TpStaff& first = staves.front();
  text.Run(RECT{first.rect.left, 0, first.rect.right, first.rect.top}, first, nullptr);
  for (size_t k = 1; k < staves.size(); ++k) {
    const TpStaff& p = staves[k - 1];
    const TpStaff& s = staves[k];
    if (p.rect.bottom >= s.rect.top) continue;
    const RECT band{p.rect.left, p.rect.bottom, p.rect.right, s.rect.top};
    lyrics(p, &s, band, false);
    text.Run(band, p, &s);
  }
  const TpStaff& last = staves.back();
  const RECT below{last.rect.left, last.rect.bottom, last.rect.right, pageHeight - 1};
  RECT region = below;
  // One and a half staff heights below the last staff, or, where the staves above carried verses
  // deeper than that, as deep as theirs and half a staff more: a voice page of three or four verses
  // lost the lower verses of its last system.
  const int staffHeight = last.rect.bottom - last.rect.top;
  region.bottom = std::min(pageHeight - 1,
                           last.rect.bottom + std::max(staffHeight * 3 / 2, statistics.lyricDepth + staffHeight / 2));
  lyrics(last, nullptr, region, true);
  text.Run(below, last, nullptr);
  tpSetLyricStyle(engine->TextStyles(), statistics, options.lyricColor);
  return 1;
}

RecognizedTextPlacement& TheRecognizedTextPlacement() {
  static ProgramTextPlacement placement;
  return placement;
}
