// Draws every music symbol (codes 0-138 and the texts 1000-1036) in a labelled grid at two staff
// sizes, each in its designed box, into a PNG file; with --measure prints each music-font
// symbol's black box in percent of the staff height beside its table size.
#include <QApplication>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/save_file.h"
#include "platform/ui/draw_context.h"
#include "score/engine/glyph_metrics.h"
#include "score/engine/music_font.h"
#include "score/engine/symbol_font_selector.h"

namespace {

// Lays the symbols out once in cell units, then paints that layout for two staff sizes stacked in
// one image. AllSlots lists the symbols, Place gives them cell indices, Grid turns those into
// pixels, and DrawCell paints one cell. Measure is a separate path that needs no layout and prints
// to standard output. Both paths need the music font registered first, which main does before it
// looks at the argument.
constexpr int kColumns = 12;
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kStaffGrey = RGB(190, 190, 190);
constexpr COLORREF kBoxBlue = RGB(120, 160, 255);
constexpr COLORREF kLabel = RGB(200, 40, 40);

// Grid slots: a music symbol takes one cell, a text symbol two.
struct Slot {
  int symbol;
  int cells;
};

std::vector<Slot> AllSlots() {
  std::vector<Slot> out;
  for (int s = 0; s <= kLastFontSymbol; ++s) out.push_back({s, 1});
  for (int s = kFirstTextSymbol; s <= kLastTextSymbol; ++s) out.push_back({s, 2});
  return out;
}

// The cell index of each slot, a two-cell slot never split over two rows; and the cells used.
std::vector<int> Place(const std::vector<Slot>& entries, int* used) {
  std::vector<int> at;
  int next = 0;
  for (const Slot& s : entries) {
    if (next % kColumns + s.cells > kColumns) next += kColumns - next % kColumns;
    at.push_back(next);
    next += s.cells;
  }
  *used = next;
  return at;
}

// Pixel sizes derived from the distance between two staff lines. Spacing 8 gives a staff of 32
// (five lines enclose four gaps), cells of 72 x 80 and, with the heading strip, a height of rows *
// 80 + 30. The 30 must match the offset at which main starts the cells.
struct Grid {
  int spacing;
  int staff() const { return 4 * spacing; }
  int cellW() const { return staff() * 2 + staff() / 4; }
  int cellH() const { return staff() * 5 / 2; }
  int rows(int count) const { return (count + kColumns - 1) / kColumns; }
  int height(int count) const { return rows(count) * cellH() + 30; }
};

// One cell: label, staff lines, the designed box and the symbol with its box's top-left corner
// on the box's top-left corner.
void DrawCell(DrawContext& dc, const Grid& g, int left, int top, int cellW, int symbol) {
  DcFont labelFont;
  labelFont.CreatePointFont(80, "Arial");
  dc.SelectFont(&labelFont);
  dc.SetTextAlign(TA_LEFT | TA_TOP);
  dc.SetTextColor(kLabel);
  dc.SetBkMode(TRANSPARENT);
  char label[32];
  if (IsFontSymbol(symbol)) std::snprintf(label, sizeof label, "%d  0x%02X", symbol, GlyphCharacter(symbol));
  else std::snprintf(label, sizeof label, "%d", symbol);
  dc.TextOut(left + 4, top + 2, label);

  // Centres the staff in the cell, then moves it 6 pixels down to leave room for the label:
  // spacing 8 gives (80 - 32) / 2 + 6 = 30.
  const int staffTop = top + (g.cellH() - g.staff()) / 2 + 6;
  const int staffLeft = left + g.staff() / 8;
  const int staffRight = left + cellW - g.staff() / 8;
  DcPen grey(PS_SOLID, 0, kStaffGrey);
  dc.SelectPen(&grey);
  for (int line = 0; line < 5; ++line) {
    dc.MoveTo(staffLeft, staffTop + line * g.spacing);
    dc.LineTo(staffRight, staffTop + line * g.spacing);
  }

  const SIZE box = GetScaledGlyphSize(symbol, g.staff());
  const int x = left + (cellW - box.cx) / 2;
  // The box is centred on the middle staff line, whatever its height.
  const int y = staffTop + g.staff() / 2 - box.cy / 2;
  DcPen blue(PS_SOLID, 0, kBoxBlue);
  dc.SelectPen(&blue);
  dc.SelectBrush(&DcBrush::Null());
  // Grown by a pixel on each side so that the outline surrounds the box instead of covering its
  // edge.
  dc.Rectangle(x - 1, y - 1, x + box.cx + 1, y + box.cy + 1);

  if (IsFontSymbol(symbol)) {
    SymbolFontSelector sel(&dc, 0, g.spacing, kBlack, TRANSPARENT);
    GLYPHMETRICS gm;
    // Without metrics the origin counts as zero, so the character is still drawn, only
    // uncorrected.
    if (!GetGlyphMetrics(&dc, GlyphCharacter(symbol), &gm)) gm = GLYPHMETRICS{};
    const char ch = static_cast<char>(GlyphCharacter(symbol));
    // The glyph origin is the black box's top-left corner relative to the pen position, with y
    // upwards, hence the opposite signs. For a box at (100, 50) and an origin of (3, 20) the pen
    // goes to (97, 70).
    dc.TextOut(x - gm.gmptGlyphOrigin.x, y + gm.gmptGlyphOrigin.y, std::string_view(&ch, 1));
  } else {
    SymbolFontSelector sel(&dc, 1, g.spacing, kBlack, TRANSPARENT);
    const POINT off = TextSymbolOffset(symbol);
    dc.TextOut(x - ScaleGlyphSize(off.x, g.staff()), y - ScaleGlyphSize(off.y, g.staff()),
               TextSymbolText(symbol));
  }
}

int Measure() {
  // Nothing is painted here; the image only supplies a context to select the font into.
  QImage image(10, 10, QImage::Format_RGB32);
  DrawContext dc(&image);
  // A large staff of 400 pixels keeps whole-pixel rounding small: one pixel is a quarter of a
  // percent, and a black box 120 wide prints as 30.
  const int spacing = 100;
  SymbolFontSelector sel(&dc, 0, spacing, kBlack, TRANSPARENT);
  std::printf("code char  table w x h   measured w x h (percent of the staff height)\n");
  for (int s = 0; s <= kLastFontSymbol; ++s) {
    GLYPHMETRICS gm;
    if (!GetGlyphMetrics(&dc, GlyphCharacter(s), &gm)) {
      std::printf("%4d 0x%02X  no glyph\n", s, GlyphCharacter(s));
      continue;
    }
    const double w = gm.gmBlackBoxX * 100.0 / (4 * spacing);
    const double h = gm.gmBlackBoxY * 100.0 / (4 * spacing);
    std::printf("%4d 0x%02X  %3d x %3d     %3.0f x %3.0f\n", s, GlyphCharacter(s), GetGlyphWidth(s),
                GetGlyphHeight(s), w, h);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Has to precede the QApplication constructor, which picks the platform plugin. A value already
  // set by the user is kept.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  // Tested after QApplication has removed the options Qt itself recognises from argc and argv.
  if (argc != 2) {
    std::fprintf(stderr, "usage: glyphsheet OUT.png | --measure\n");
    return 2;
  }
  CheckMusicFont();
  if (!RegisterMusicFont()) {
    std::fprintf(stderr, "glyphsheet: the music font %s cannot be registered\n", MusicFontFace.c_str());
    return 1;
  }
  if (std::strcmp(argv[1], "--measure") == 0) return Measure();

  const std::vector<Slot> entries = AllSlots();
  int cells = 0;
  const std::vector<int> at = Place(entries, &cells);
  const Grid grids[] = {{8}, {20}};
  int width = 0, height = 0;
  // The grids share the left edge and stack downwards, so the image takes the wider width and the
  // sum of the heights.
  for (const Grid& g : grids) {
    width = std::max(width, kColumns * g.cellW());
    height += g.height(cells);
  }
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    // The context lives in its own block so that painting has ended before the image is saved.
    DrawContext dc(&image);
    int top = 0;
    for (const Grid& g : grids) {
      DcFont title;
      title.CreatePointFont(110, "Arial Bold");
      dc.SelectFont(&title);
      dc.SetTextColor(kBlack);
      dc.SetBkMode(TRANSPARENT);
      dc.SetTextAlign(TA_LEFT | TA_TOP);
      const std::string heading = "Staff height " + std::to_string(g.staff()) + " pixels";
      dc.TextOut(6, top + 6, heading);
      for (size_t i = 0; i < entries.size(); ++i) {
        const int col = at[i] % kColumns, row = at[i] / kColumns;
        DrawCell(dc, g, col * g.cellW(), top + 30 + row * g.cellH(), entries[i].cells * g.cellW(),
                 entries[i].symbol);
      }
      top += g.height(cells);
    }
  }
  std::unique_ptr<SaveFile> file = MakeSaveFile(QString::fromLocal8Bit(argv[1]));
  // The order matters: the commit is reached only when opening and PNG encoding both succeeded.
  if (!file->Open() || !image.save(file.get(), "PNG") || !file->Commit()) {
    std::fprintf(stderr, "glyphsheet: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
