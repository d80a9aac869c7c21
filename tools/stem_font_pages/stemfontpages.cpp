// stemfontpages [--chords] --enf OUT.enf: writes the stem kinds score (score/document/testing), or
// with --chords the stem chords score, as ENF.
// stemfontpages [--chords] --truth NAME ZOOM: prints the truth of that score painted at a zoom
// percent, in the stem detectors' truth format (recognition/symbols/tests/data/measure_stems.py):
// every stem line, head, accidental, dot and articulation with the box its ink takes on the page,
// the beams with their count, thickness and slope, and each beamed stem's group and beam count.
// Both staves of every system; a cross-staff head is drawn, and placed, on its own staff. Each
// drawing call's ink is the pixels it turns dark.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <QImage>

#include "app/services.h"
#include "platform/ui/draw_context.h"
#include "score/engine/current_store.h"
#include "score/document/emf_score.h"
#include "score/document/testing/fixture_score.h"
#include "score/engine/glyph_metrics.h"
#include "score/engine/music_font.h"
#include "score/engine/page_image.h"
#include "score/engine/record_walk.h"
#include "score/engine/scale_ratio.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_context.h"
#include "score/engine/symbol_font_selector.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/score_store.h"
#include "score/model/staff_stream.h"

namespace {

// Draws into a page image and keeps each call with the box of the pixels it darkened.
class InkCalls : public DrawContext {
 public:
  // One drawing call and its ink. The box stays invalid when the call turned no pixel dark.
  struct Ink {
    DrawCall call;
    QRect box;
  };
  // The image is borrowed and must outlive this object. The margin sets how far around its anchor
  // point a text call is searched for ink.
  InkCalls(QImage* image, int margin) : DrawContext(image), image_(image), margin_(margin) {}
  ~InkCalls() override = default;

  // Ends the last call and hands over the calls since the previous Take; whitens what they drew.
  std::vector<Ink> Take() {
    // The last call is otherwise measured when the next one arrives, so it has to be closed here.
    Close();
    std::vector<Ink> out;
    out.swap(inks_);
    // Wiping the ink lets the next record start on white; pixels that were already dark would not
    // be counted as its own.
    for (const Ink& i : out)
      for (int y = i.box.top(); i.box.isValid() && y <= i.box.bottom(); ++y)
        std::fill_n(reinterpret_cast<QRgb*>(image_->scanLine(y)) + i.box.left(), i.box.width(), qRgb(255, 255, 255));
    return out;
  }

 protected:
  bool Recording() const override { return true; }
  void Record(const DrawCall& call) override {
    // The previous call has finished painting by now, so its ink is measured before a new snapshot
    // replaces the old one. The scheme rests on Record running before the new call paints.
    Close();
    QRect w;
    if (call.op.find("Text") != std::string::npos && !call.points.empty()) {
      // A text call gives a position but no extent, so a generous window is taken: with a margin
      // of 80 it is 160 wide and 320 tall, centred on the point.
      w = QRect(call.points[0].x - margin_, call.points[0].y - 2 * margin_, 2 * margin_, 4 * margin_);
    } else if (call.op == "LineTo" && call.points.size() == 2) {
      // A line may run in either direction, so its ends are sorted into a proper rectangle.
      w = QRect(QPoint(std::min(call.points[0].x, call.points[1].x), std::min(call.points[0].y, call.points[1].y)),
                QPoint(std::max(call.points[0].x, call.points[1].x), std::max(call.points[0].y, call.points[1].y)));
    } else {
      w = QRect(QPoint(call.rect.left, call.rect.top), QPoint(call.rect.right, call.rect.bottom));
    }
    // Two extra pixels take in pen width and soft edges; clipping to the image keeps the pixel
    // reads in bounds.
    window_ = w.adjusted(-2, -2, 2, 2).intersected(image_->rect());
    snapshot_.assign(static_cast<size_t>(std::max(0, window_.width() * window_.height())), 0);
    for (int y = 0; y < window_.height(); ++y)
      for (int x = 0; x < window_.width(); ++x) snapshot_[y * window_.width() + x] = Dark(window_.left() + x, window_.top() + y);
    inks_.push_back(Ink{call, QRect()});
    open_ = true;
  }

 private:
  bool Dark(int x, int y) const { return qGray(reinterpret_cast<const QRgb*>(image_->constScanLine(y))[x]) < 128; }
  // Compares the window with its snapshot and boxes the pixels that were light before and are dark
  // now. Ink that lands on earlier ink is therefore not counted. Does nothing when no call is
  // open, so it may be called twice.
  void Close() {
    if (!open_) return;
    open_ = false;
    QRect box;
    for (int y = 0; y < window_.height(); ++y)
      for (int x = 0; x < window_.width(); ++x)
        if (!snapshot_[y * window_.width() + x] && Dark(window_.left() + x, window_.top() + y))
          box |= QRect(window_.left() + x, window_.top() + y, 1, 1);
    inks_.back().box = box;
  }

  QImage* image_;
  int margin_;
  QRect window_;
  // One entry per pixel of window_, row by row, set where the page was dark before the open call.
  std::vector<char> snapshot_;
  std::vector<Ink> inks_;
  // True from Record until Close; while it is set, the last entry of inks_ still lacks its box.
  bool open_ = false;
};

std::string Box(const QRect& r) {
  char text[96];
  // QRect's right and bottom are the last pixels inside, so one is added to print exclusive ends:
  // a 5 by 5 box at 10, 20 prints as 10 20 15 25.
  std::snprintf(text, sizeof text, "%d %d %d %d", r.left(), r.top(), r.right() + 1, r.bottom() + 1);
  return text;
}

// Finds which wanted glyph a drawn text is, by comparing its character with the one the music font
// uses for each. Gives -1 for an empty text, a longer one or a glyph not in the list; if two
// glyphs share a character, the earlier one wins.
int SymbolOf(const std::string& text) {
  static const int kWanted[] = {kGlyphHeadWhole, kGlyphHeadHalf, kGlyphHeadBlack, kGlyphSharp, kGlyphDoubleSharp,
                                kGlyphFlat, kGlyphNatural, kGlyphDot, kGlyphTenuto, kGlyphSoftAccentAbove,
                                kGlyphSoftAccentBelow, kGlyphAccent, kGlyphFermataAbove, kGlyphFermataBelow, 121, 122,
                                14, 15, 16, 17, 19, 20, 21, 22};
  if (text.size() != 1) return -1;
  for (int s : kWanted)
    if (GlyphCharacter(s) == static_cast<uint8_t>(text[0])) return s;
  return -1;
}

// How a beam group's first level looks on the page; the zeros are what an unbeamed stem prints.
struct BeamLook {
  int thickness = 0;
  double slope = 0;
};

// Draws the first page of the first part record by record and prints what the ink shows. Each
// staff's stream is walked twice, beams first, because a stem's row needs the thickness and slope
// of its group. Returns 1 when the cursor cannot reach a page, system or staff.
int PrintTruth(CEMFScore& score, const char* name, int zoomPercent) {
  CheckMusicFont();
  RegisterMusicFont();
  CScoreEngine engine(score.GetStore(), score.GetHeader());
  ScoreHeader* h = engine.Header();
  const CScaleRatio zoom{zoomPercent, 100};
  const uint8_t* format = nullptr;
  constexpr int kRow = 1;
  CursorReset(h, kRow);
  if (CursorEnterPart(h, kRow, 0) <= 0 || CursorEnterPage(h, kRow, 0) <= 0 || !(format = CursorGetPageFormat(h, kRow))) return 1;
  QImage image(zoom.Scale(GetU16(format, page_format::kWidth)), zoom.Scale(GetU16(format, page_format::kHeight)),
               QImage::Format_RGB32);
  image.fill(Qt::white);
  std::printf("page %s spacing %.3f\n", name, 20.0 * zoomPercent / 100);
  // Numbers the printed stems through the whole page; the rows for heads, dots, marks and groups
  // refer to it.
  int id = 0;
  std::vector<std::string> marks;
  // The margin is four staff spacings at this zoom, 80 pixels at 100 percent.
  InkCalls dc(&image, 4 * 20 * zoomPercent / 100);
  std::vector<std::string> groups, dots;
  const int systems = CursorGetSystemCount(h, kRow);
  // Counts staves across systems: 3 is the second staff of system 1, counted from 0. A system is
  // entered at its first staff and left after its second.
  for (int at = 0; at < 2 * systems; ++at) {
    const int sy = at / 2, staff = at % 2;
    if (staff == 0 && !CursorEnterSystem(h, kRow, sy)) return 1;
    if (!CursorEnterStaff(h, kRow, staff)) return 1;
    CStaffContext ctx;
    if (!ctx.Setup(h, kRow, &zoom)) return 1;
    SymbolFontSelector font(&dc, 0, ctx.lineSpacing[1], 0, TRANSPARENT);
    uint8_t* stream = CursorStream(h, kRow);
    // The beams first: each group's thickness (lines of its first level) and slope.
    std::map<int, BeamLook> beams;
    // Here "at" is a byte offset into the stream and hides the staff counter of the outer loop.
    // Each record's length leads to the next one.
    for (int at = 0; at < StreamSendOffset(stream); at += StreamRecordAt(stream, at)[record::kLength]) {
      const uint8_t* rec = StreamRecordAt(stream, at);
      if (RecordGetKind(rec) != kKindBeam) continue;
      engine.DrawRecord(kRow, &dc, at, ctx);
      BeamLook look;
      bool firstSeen = false;
      POINT firstA{}, firstB{};
      QRect level;
      for (const InkCalls::Ink& i : dc.Take()) {
        if (i.call.op != "LineTo" || i.call.points.size() != 2) continue;
        const POINT a = i.call.points[0], b = i.call.points[1];
        if (!firstSeen) {
          firstSeen = true;
          firstA = a;
          firstB = b;
          // Taken from the first line drawn; a vertical line counts as slope 0 to avoid dividing
          // by zero.
          look.slope = b.x != a.x ? double(b.y - a.y) / (b.x - a.x) : 0;
        }
        // Collects lines with the first one's x ends, each a pixel further away than the last.
        // With the first at y = 100, lines at 101 and 102 make 3; one at 112 belongs to another
        // level and is left out.
        if (a.x == firstA.x && b.x == firstB.x && std::abs(a.y - firstA.y) == look.thickness) {
          ++look.thickness;
          level |= i.box;
        }
      }
      // The ink of the first level's lines, less the rise of its slope.
      if (level.isValid()) look.thickness = level.height() - std::abs(firstB.y - firstA.y);
      beams[Get16(rec, 16)] = look;
    }
    int beamId = 0;
    for (int at = 0; at < StreamSendOffset(stream); at += StreamRecordAt(stream, at)[record::kLength]) {
      const uint8_t* rec = StreamRecordAt(stream, at);
      if (RecordGetKind(rec) != kKindStem || rec[stem::kFlags] == 0) continue;
      // The group this stem belongs to: the beam record or continuation that follows it.
      beamId = 0;
      // The search stops at the next stem or kKindVrte record; a stem with no beam record before
      // that keeps group 0.
      for (int next = at + rec[record::kLength]; next < StreamSendOffset(stream);
           next += StreamRecordAt(stream, next)[record::kLength]) {
        const uint8_t* r = StreamRecordAt(stream, next);
        if (RecordGetKind(r) == kKindStem || RecordGetKind(r) == kKindVrte) break;
        if (RecordGetKind(r) == kKindBeam) beamId = Get16(r, 16);
        if (RecordGetKind(r) == kKindBeamCont) beamId = Get16(r, 8);
      }
      std::vector<const uint8_t*> notes;
      ForEachStemNote(stream, at, [&](int, uint8_t* note) {
        notes.push_back(note);
        return true;
      });
      engine.DrawStem(kRow, &dc, at, ctx, 0, 0);
      const int code = rec[stem::kDuration];
      const bool beamed = rec[stem::kFlags] & stem::kBeamed;
      const int dir = rec[stem::kFlags] & stem::kUp ? 1 : -1;
      QRect line;
      int flags = 0;
      // Counts the heads drawn so far. Heads are matched to the stem's notes by order, so this
      // index holds only while DrawStem draws them in the order ForEachStemNote lists them.
      size_t note = 0;
      bool lineSeen = false;
      std::vector<std::string> heads;
      const std::vector<InkCalls::Ink> calls = dc.Take();
      for (const InkCalls::Ink& i : calls) {
        // A filled shape more than three times as tall as it is wide is taken as the stem line: 4
        // pixels wide needs at least 13 in height. The rectangle's right and bottom lie outside
        // it, hence the -1 for QRect.
        if ((i.call.op == "FillRect" || i.call.op == "Rectangle") && i.call.rect.bottom - i.call.rect.top > 3 * (i.call.rect.right - i.call.rect.left)) {
          line = QRect(QPoint(i.call.rect.left, i.call.rect.top), QPoint(i.call.rect.right - 1, i.call.rect.bottom - 1));
          lineSeen = true;
          continue;
        }
        const int symbol = SymbolOf(i.call.text);
        if (symbol < 0 || !i.box.isValid()) continue;
        // After a head is drawn the index has moved on, so the current note is one back. Positions
        // count from step 132: a step of 136 prints 4.
        const int pos = note > 0 && note <= notes.size() ? notes[note - 1][note::kStep] - 132 : 0;
        const char* mark = nullptr;
        switch (symbol) {
          case kGlyphHeadWhole:
          case kGlyphHeadHalf:
          case kGlyphHeadBlack:
            // A head beyond the note list is counted but gets no row.
            if (note < notes.size())
              heads.push_back("head " + std::to_string(id) + " " + std::to_string(notes[note][note::kStep] - 132) + " " + Box(i.box));
            ++note;
            break;
          case kGlyphSharp:
          case kGlyphDoubleSharp:
          case kGlyphFlat:
          case kGlyphNatural: {
            char text[160];
            std::snprintf(text, sizeof text, "accidental %d %d 0x%02X %s", id, pos, notes[note - 1][note::kAccidental] & 0xF8,
                          Box(i.box).c_str());
            heads.push_back(text);
            break;
          }
          case kGlyphDot:
            // The same glyph serves two purposes, told apart by drawing order: before the stem
            // line it is an augmentation dot, after it a staccato.
            if (lineSeen)
              mark = "staccato";
            else
              dots.push_back("dot " + std::to_string(id) + " " + Box(i.box));
            break;
          case kGlyphTenuto: mark = "tenuto"; break;
          case kGlyphSoftAccentAbove:
          case kGlyphSoftAccentBelow: mark = "soft"; break;
          case kGlyphAccent: mark = "accent"; break;
          case kGlyphFermataAbove:
          case kGlyphFermataBelow: mark = "fermata"; break;
          case 121: mark = "downbow"; break;
          case 122: mark = "upbow"; break;
          default: ++flags; break;  // a flag glyph
        }
        if (mark) {
          // Page y grows downwards, so a mark whose centre lies lower than the stem's centre
          // prints -1. The bow marks, 121 and 122, print 1 wherever they are.
          const bool below = symbol != 121 && symbol != 122 && i.box.center().y() > line.center().y();
          marks.push_back("script " + std::to_string(id) + " " + mark + " " + (below ? "-1 " : "1 ") + Box(i.box));
        }
      }
      // Without a stem line no stem row is printed and the number is not used up.
      if (!lineSeen) continue;
      const BeamLook look = beamed && beams.count(beamId) ? beams[beamId] : BeamLook{};
      // The duration code less 4 is the count of beams or flags, whichever applies: code 6 gives
      // 2. A beamed stem prints 0 flags, and an unbeamed one 0 beams.
      std::printf("stem %d %s %d %d %d %d %.4f %d %s\n", id, Box(line).c_str(), dir, code - 2, beamed ? code - 4 : 0,
                  look.thickness, look.slope, rec[stem::kFlags] & stem::kFlagsDrawn && !beamed ? code - 4 : 0,
                  rec[stem::kFlags] & stem::kFlagsDrawn && !beamed ? "curved" : "-");
      for (const std::string& s : heads) std::printf("%s\n", s.c_str());
      if (beamed) groups.push_back("group " + std::to_string(id) + " " + std::to_string(beamId) + " " + std::to_string(code - 4));
      ++id;
    }
    if (staff == 1) CursorLeaveSystem(h, kRow);
  }
  // Held back until the staves are done, so these rows follow the stem rows, sorted by kind.
  for (const std::vector<std::string>* lines : {&groups, &dots, &marks})
    for (const std::string& s : *lines) std::printf("%s\n", s.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ToolStartup startup(argc, argv);
  const bool chords = argc > 1 && std::strcmp(argv[1], "--chords") == 0;
  // Dropping the option puts the command at argv[1] in both forms, so the checks below need one
  // set of positions.
  if (chords) {
    --argc;
    ++argv;
  }
  const bool enf = argc == 3 && std::strcmp(argv[1], "--enf") == 0;
  // Zoom stays 0 unless the command is a complete --truth, and atoi gives 0 for text that is no
  // number. The range check below therefore also rejects unknown commands.
  const int zoom = argc == 4 && std::strcmp(argv[1], "--truth") == 0 ? std::atoi(argv[3]) : 0;
  if (!enf && (zoom < 10 || zoom > 400)) {
    std::fprintf(stderr, "usage: stemfontpages [--chords] --enf OUT.enf | [--chords] --truth NAME ZOOM\n");
    return 2;
  }
  ScoreStore* store = ScoreStoreCreate();
  AttachProgramStore(store);
  SetCurrentScoreStore(store);
  if (!ScoreStoreInit(store)) return 1;
  // Stays 1 when the score cannot be built.
  int result = 1;
  {
    // The score works on the store, so this block ends its life before the store is destroyed.
    CEMFScore score(store);
    if (!(chords ? BuildStemChordsScore(score) : BuildStemKindsScore(score))) {
      std::fprintf(stderr, "the score could not be built\n");
    } else if (enf) {
      result = score.WriteEnf(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    } else {
      result = PrintTruth(score, argv[2], zoom);
    }
  }
  ScoreStoreDestroy(store);
  return result;
}
