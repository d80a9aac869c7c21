// paletteimages OUTDIR: draws the palette buttons (OUTDIR/images/palette/<tool id>.png, each at its
// bar's image size, from the tool's music-font symbol) and the score cursor set
// (OUTDIR/cursors/<id>.png with OUTDIR/cursors/cursors.txt: the tool's button with a mode mark).
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

#include "platform/docview/main_frame_base.h"
#include "platform/save_file.h"
#include "score/document/palette_bar.h"
#include "score/document/palette_manager.h"

namespace {

// Draws each tool's symbol as a vector path and writes it out as palette buttons and score
// cursors. ToolPath turns a tool id into a path, built from music-font glyphs, text or plain
// shapes; Fit scales that path into a box, Button and Cursor paint it, and Save writes the PNG.
// The glyph paths come from this shared font, so main loads it before the first ToolPath call. An
// empty path means that the tool has no picture, and main skips it. The --sheet mode takes another
// way: it grabs the program's own palette bars and leaves this font unloaded.
QRawFont g_music;

// The byte code of each music-font symbol used here.
const std::map<int, int> kCodeByte = {
    {10, 'E'}, {11, 'D'}, {12, 'O'}, {13, 'M'}, {14, 'F'}, {15, 'G'}, {16, 'H'}, {17, 'I'}, {18, 'J'},
    {24, 'o'}, {25, 'p'}, {26, 'q'}, {31, 'r'}, {33, 's'}, {35, 't'}, {37, 'u'}, {39, 'v'}, {40, 0xA4},
    {41, 'j'}, {42, 'k'}, {43, 'b'}, {44, 'a'}, {45, 'c'}, {46, 'd'}, {47, 'e'}, {48, 'f'}, {49, 'g'},
    {50, 'h'}, {51, 'i'}, {52, 'B'}, {53, 'P'}, {54, 'Q'}, {56, 'S'}, {57, 'w'}, {58, 'x'}, {67, '~'},
    {68, 0x7C}, {70, 0x9B}, {74, 0x8F}, {75, 0x90}, {76, 0x91}, {77, 0x92}, {86, '.'}, {88, '['},
    {89, ':'}, {91, '{'}, {115, 'K'}, {116, 'Y'}, {117, '}'}, {118, 0x8B}, {119, 0xB3}, {120, 'y'},
    {121, 0xB1}, {122, 0xB2}, {123, '!'}, {128, 0x60},
};

// Maps a symbol code to a byte by range or by table, then takes that glyph's outline. Code 107
// gives 0x81 + 2 = 0x83, code 131 gives 0xBA + 2 = 0xBC, and code 7 gives the character '7'.
QPainterPath CodePath(int code) {
  int byte = 0;
  if (code >= 105 && code <= 114) byte = 0x81 + (code - 105);
  else if (code >= 129 && code <= 138) byte = 0xBA + (code - 129);
  else if (code >= 0 && code <= 9) byte = '0' + code;
  else if (const auto it = kCodeByte.find(code); it != kCodeByte.end()) byte = it->second;
  // Zero can stand for "no byte" because even code 0 maps to the character '0', which is 48.
  if (!byte) return {};
  // The byte is looked up as the Unicode character of the same number, so the font must map its
  // symbols there.
  const QList<quint32> glyphs = g_music.glyphIndexesForString(QString(QChar(byte)));
  // Glyph 0 is a font's missing-glyph box; an empty path is returned rather than drawing that box.
  if (glyphs.isEmpty() || glyphs[0] == 0) return {};
  return g_music.pathForGlyph(glyphs[0]);
}

// The text's baseline starts at the origin, so most of the outline has negative y. The size of 40
// matters where text is joined to another shape; alone, it is rescaled by Fit.
QPainterPath TextPath(const QString& text, bool italic, bool bold) {
  QFont font(QStringLiteral("Liberation Serif"), 40);
  font.setItalic(italic);
  font.setBold(bold);
  QPainterPath path;
  path.addText(0, 0, font, text);
  return path;
}

// Sets symbols side by side by their ink boxes, not their font advances, and keeps their heights
// on the common baseline. A negative gap overlaps them: with boxes 20 wide and a gap of -2, the
// second starts at 18.
QPainterPath Row(std::initializer_list<int> codes, qreal gap = 4) {
  QPainterPath row;
  qreal x = 0;
  for (int code : codes) {
    QPainterPath p = CodePath(code);
    const QRectF b = p.boundingRect();
    row.addPath(p.translated(x - b.left(), 0));
    x += b.width() + gap;
  }
  return row;
}

QPainterPath Stack(int top, int bottom) {
  QPainterPath a = CodePath(top), b = CodePath(bottom);
  QPainterPath s;
  // Both symbols are centred on x = 0. The upper one ends at y = -2 and the lower one starts at 0,
  // so two units stay free between them whatever their heights.
  s.addPath(a.translated(-a.boundingRect().center().x(), -a.boundingRect().bottom() - 2));
  s.addPath(b.translated(-b.boundingRect().center().x(), -b.boundingRect().top()));
  return s;
}

// A note: head, stem up from its right edge, and a flag for the short values.
QPainterPath Note(int head, int flag, qreal stemScale = 3.2) {
  QPainterPath h = CodePath(head);
  const QRectF b = h.boundingRect();
  QPainterPath n = h;
  // Heads 10 and 11 are returned bare; a flag passed with them would be ignored.
  if (head != 10 && head != 11) {
    // y grows downwards, so the stem top is found by subtracting. A head 20 high with the default
    // scale gets a stem reaching 64 above its centre.
    const qreal stemTop = b.center().y() - b.height() * stemScale;
    n.addRect(QRectF(b.right() - b.width() * 0.1, stemTop, b.width() * 0.1, b.center().y() - stemTop));
    if (flag) {
      QPainterPath f = CodePath(flag);
      // The flag's upper left corner is moved to the stem's upper left corner, so it hangs from
      // the top of the stem.
      n.addPath(f.translated(b.right() - b.width() * 0.1 - f.boundingRect().left(), stemTop - f.boundingRect().top()));
    }
  }
  return n;
}

// Lets a path drawn in several steps be written as one expression, as the entries of the shape
// table need.
QPainterPath Lines(const std::function<void(QPainterPath&)>& draw) {
  QPainterPath p;
  draw(p);
  return p;
}

QPainterPath Beam(int kind) {  // 0 right, 1 middle, 2 left
  return Lines([kind](QPainterPath& p) {
    p.addRect(0, 0, 2, 30);
    // The bar is 30 long for the end kinds and stops short of one stem: kind 0 covers x 0 to 30
    // and kind 2 covers 10 to 40. Kind 1 spans the full 40 and gets a third stem below.
    p.addRect(kind == 2 ? 10 : 0, 0, kind == 1 ? 40 : 30, 6);
    p.addRect(38, 0, 2, 30);
    if (kind == 1) p.addRect(18, 0, 2, 30);
  });
}

// Lays bar lines of the given widths from left to right, 4 apart, with optional dots on either
// side. Widths 3, 8, 3 with both pairs of dots put the bars at 10, 17 and 29; x ends at 36 and the
// right dots start at 37.
QPainterPath Bars(std::initializer_list<qreal> widths, bool dotsLeft, bool dotsRight) {
  QPainterPath p;
  qreal x = dotsLeft ? 10 : 0;
  if (dotsLeft) {
    p.addEllipse(0, 14, 5, 5);
    p.addEllipse(0, 26, 5, 5);
  }
  for (qreal w : widths) {
    p.addRect(x, 0, w, 45);
    x += w + 4;
  }
  if (dotsRight) {
    p.addEllipse(x + 1, 14, 5, 5);
    p.addEllipse(x + 1, 26, 5, 5);
  }
  return p;
}

QPainterPath Arc(bool twice) {
  QPainterPath p;
  for (int k = 0; k < (twice ? 2 : 1); ++k) {
    QPainterPath arc;
    arc.moveTo(0, 10 + k * 12);
    // The outline goes out along one curve and returns along a flatter one, so the filled arc is
    // pointed at both ends and 3 thick in the middle (y 2.5 to 5.5). The second arc lies 12 lower.
    arc.cubicTo(10, 0 + k * 12, 30, 0 + k * 12, 40, 10 + k * 12);
    arc.cubicTo(30, 4 + k * 12, 10, 4 + k * 12, 0, 10 + k * 12);
    p.addPath(arc);
  }
  return p;
}

QPainterPath Hairpin(bool opening) {
  QPainterPath p;
  // a is the x of the tip and b that of the open end; swapping them mirrors the hairpin. Both arms
  // form one closed outline because Fit fills paths and does not stroke them.
  const qreal a = opening ? 0 : 60, b = opening ? 60 : 0;
  p.moveTo(a, 10);
  p.lineTo(b, 0);
  p.lineTo(b, 2);
  p.lineTo(a, 10.5);
  p.lineTo(b, 18);
  p.lineTo(b, 20);
  p.closeSubpath();
  return p;
}

QPainterPath KeySignature(int sharps, int flats) {
  QPainterPath p;
  // Sharps take precedence if both counts are given, and with neither the key is shown by symbol
  // 39.
  const int count = sharps ? sharps : flats;
  if (count == 0) return CodePath(39);
  const QPainterPath one = CodePath(sharps ? 31 : 35);
  const qreal w = one.boundingRect().width();
  // The signs overlap a little and zigzag: with a sign 10 wide, the first is at (0, -6), the
  // second at (8, 6) and the third at (16, -6).
  for (int k = 0; k < count; ++k) p.addPath(one.translated(k * w * 0.8, (k % 2 ? 1 : -1) * w * 0.6));
  return p;
}

// Finds the picture of a tool id: runs of consecutive ids are computed first, then come the shape,
// word and tempo tables and one composed symbol. An unknown id gives an empty path, as does a
// glyph that the font lacks.
QPainterPath ToolPath(int id) {
  if (id >= 16400 && id <= 16408) {
    static const int heads[] = {10, 11, 12, 13, 13, 13, 13, 13, 13};
    static const int flags[] = {0, 0, 0, 0, 14, 15, 16, 17, 18};
    // The two tables run in parallel, indexed from 16400: 16405 takes head 13 with flag 15, while
    // 16403 takes the same head without a flag.
    return Note(heads[id - 16400], flags[id - 16400]);
  }
  // In this and the similar runs, the distance from the first id is added to the first symbol
  // code: 16424 gives 43 + 2 = 45.
  if (id >= 16422 && id <= 16430) return CodePath(43 + id - 16422);
  if (id >= 16410 && id <= 16412) return Beam(id - 16410);
  if (id >= 16443 && id <= 16446) return CodePath(74 + id - 16443);
  if (id >= 16536 && id <= 16545) return CodePath(105 + id - 16536);
  if (id >= 16562 && id <= 16571) return CodePath(129 + id - 16562);
  if (id >= 16482 && id <= 16489) return KeySignature(id - 16482, 0);
  // Subtracting 16489 makes the first id of this run one flat and the last, 16496, seven. In the
  // run above, 16482 is no sharps at all and 16489 is seven.
  if (id >= 16490 && id <= 16496) return KeySignature(0, id - 16489);
  if (id >= 16498 && id <= 16502) return CodePath(2 + id - 16498);
  // The table holds functions, not finished paths, so a symbol is built when it is asked for and
  // uses the font loaded at that time.
  static const std::map<int, std::function<QPainterPath()>> kShapes = {
      {16409, [] { return Row({13, 13}, -2); }},
      {16413, [] { return Row({88, 89}, -1); }},
      {16414, [] { return Arc(false); }},
      {16415, [] { return Arc(true); }},
      {16416, [] { return CodePath(31); }},
      {16417, [] { return CodePath(33); }},
      {16418, [] { return CodePath(35); }},
      {16419, [] { return CodePath(37); }},
      {16420, [] { return CodePath(39); }},
      {16421, [] { return CodePath(40); }},
      {16431, [] { return CodePath(91); }},
      {16432, [] { return CodePath(52); }},
      {16433, [] { return Row({52, 52}); }},
      {16434, [] { return CodePath(52); }},
      {16435, [] { return CodePath(53); }},
      {16436, [] { return Arc(false); }},
      {16437, [] { return CodePath(56); }},
      {16438, [] { return CodePath(54); }},
      {16439, [] { return CodePath(68); }},
      {16440, [] { return CodePath(70); }},
      {16441, [] { return CodePath(57); }},
      {16442, [] { return CodePath(58); }},
      {16548, [] { return CodePath(120); }},
      {16556, [] { QPainterPath p = CodePath(128); const qreal h = p.boundingRect().height();
                   // Three copies are set one box height apart, so each begins where the one above
                   // ends.
                   QPainterPath s; for (int k = 0; k < 3; ++k) s.addPath(p.translated(0, k * h)); return s; }},
      {16557, [] { return Lines([](QPainterPath& p) { p.addEllipse(0, 30, 10, 8); p.moveTo(10, 31); p.lineTo(40, 5);
                                                       // A slanted bar, drawn as a thin four-sided outline,
                                                       // joins the two ovals.
                                                       p.lineTo(41, 7); p.lineTo(11, 33); p.closeSubpath();
                                                       p.addEllipse(40, 0, 10, 8); }); }},
      {16447, [] { return CodePath(24); }},
      {16448, [] { return CodePath(25); }},
      {16449, [] { return CodePath(26); }},
      {16450, [] { return CodePath(26); }},
      {16451, [] { return CodePath(26); }},
      {16452, [] { return Stack(86, 24); }},
      {16454, [] { return Stack(86, 25); }},
      {16453, [] { return Stack(24, 86); }},
      {16455, [] { return Stack(25, 86); }},
      {16546, [] { return TextPath(QStringLiteral("8va"), true, false); }},
      {16547, [] { return TextPath(QStringLiteral("8vb"), true, false); }},
      {16553, [] { return CodePath(119); }},
      {16456, [] { return Bars({3}, false, false); }},
      {16457, [] { return Bars({3, 3}, false, false); }},
      {16458, [] { return Bars({3, 8}, false, false); }},
      {16459, [] { return Bars({8, 3}, false, true); }},
      {16460, [] { return Bars({3, 8}, true, false); }},
      {16461, [] { return Bars({3, 8, 3}, true, true); }},
      {16462, [] { return TextPath(QStringLiteral("DC\u2192\u2295"), false, true); }},
      {16463, [] { return TextPath(QStringLiteral("DC Fi"), false, true); }},
      {16464, [] { return TextPath(QStringLiteral("DS\u2192\u2295"), false, true); }},
      {16465, [] { return TextPath(QStringLiteral("DC %"), false, true); }},
      {16466, [] { return TextPath(QStringLiteral("Fine"), true, true); }},
      {16467, [] { return CodePath(67); }},
      {16468, [] { return Lines([](QPainterPath& p) { p.addRect(0, 0, 3, 40); p.addRect(0, 0, 30, 3); }); }},
      {16469, [] { return Lines([](QPainterPath& p) { p.addRect(27, 0, 3, 40); p.addRect(0, 0, 30, 3); }); }},
      {16470, [] { return TextPath(QStringLiteral("DS Fi"), false, true); }},
      {16471, [] { return CodePath(117); }},
      {16472, [] { return TextPath(QStringLiteral("\u2192\u2295"), false, true); }},
      {16473, [] { return CodePath(118); }},
      {16559, [] { return TextPath(QStringLiteral("DC"), false, true); }},
      {16560, [] { return TextPath(QStringLiteral("DS"), false, true); }},
      {16474, [] { return Stack(2, 4); }},
      {16475, [] { return Stack(3, 4); }},
      {16476, [] { return Stack(4, 4); }},
      {16477, [] { return CodePath(41); }},
      {16478, [] { return CodePath(42); }},
      {16479, [] { return Stack(3, 8); }},
      {16480, [] { return Stack(6, 8); }},
      {16481, [] { return Stack(2, 2); }},
      {16497, [] { return TextPath(QStringLiteral("n/d"), true, true); }},
      {16561, [] { return CodePath(7); }},
      {16503, [] { return TextPath(QStringLiteral("n:m"), true, true); }},
      {16504, [] { return Hairpin(true); }},
      {16506, [] { return Hairpin(true); }},
      {16505, [] { return Hairpin(false); }},
      {16507, [] { return Hairpin(false); }},
      {16529, [] { return TextPath(QStringLiteral("T"), false, true); }},
      {16530, [] { return TextPath(QStringLiteral("la"), true, false); }},
      {16531, [] { return TextPath(QStringLiteral("G7"), false, true); }},
      {palette::kEditShapeCommand, [] { return Lines([](QPainterPath& p) {
         // The squares sit on the curve's two ends and on its crest: the crest, at about (20,
         // 7.5), falls inside the square from (18, 4) to (23, 9).
         QPainterPath c; c.moveTo(0, 30); c.cubicTo(10, 0, 30, 0, 40, 30); c.cubicTo(30, 4, 10, 4, 0, 30);
         p.addPath(c); p.addRect(-2, 28, 5, 5); p.addRect(38, 28, 5, 5); p.addRect(18, 4, 5, 5); }); }},
      {16532, [] { return CodePath(115); }},
      {16533, [] { return CodePath(116); }},
      {16534, [] { return Lines([](QPainterPath& p) { p.addRect(0, 0, 3, 20); p.addRect(0, 17, 50, 3); p.addRect(47, 0, 3, 20); }); }},
      {16535, [] { return Lines([](QPainterPath& p) { p.addRect(0, 0, 3, 20); p.addRect(0, 17, 22, 3);
                                                      // The horizontal line breaks from x 22 to 34, where
                                                      // this pointed notch rises to y 5 and comes back
                                                      // down to the line's level.
                                                      p.moveTo(22, 17); p.lineTo(28, 5); p.lineTo(34, 17); p.lineTo(31, 20);
                                                      p.lineTo(28, 11); p.lineTo(25, 20); p.closeSubpath();
                                                      p.addRect(34, 17, 16, 3); p.addRect(47, 0, 3, 20); }); }},
      {16549, [] { return CodePath(121); }},
      {16550, [] { return CodePath(122); }},
      {16551, [] { return CodePath(123); }},
  };
  if (const auto it = kShapes.find(id); it != kShapes.end()) return it->second();
  static const std::map<int, const char*> kWords = {
      {16554, "pppp"}, {16508, "ppp"}, {16509, "pp"}, {16510, "p"}, {16511, "mp"}, {16558, "fp"},
      {16512, "mf"}, {16513, "f"}, {16514, "ff"}, {16515, "fff"}, {16555, "ffff"}, {16516, "sf"},
      {16517, "sfz"}};
  if (const auto it = kWords.find(id); it != kWords.end()) return TextPath(QString::fromLatin1(it->second), true, true);
  static const std::map<int, const char*> kTempo = {
      {16518, "Lento"}, {16519, "Largo"}, {16520, "Adagio"}, {16521, "Andante"}, {16522, "Allegro"},
      {16523, "Allegretto"}, {16524, "Presto"}, {16525, "Prestiss."}, {16526, "rit."}, {16527, "accel."},
      {16552, "decel."}};
  if (const auto it = kTempo.find(id); it != kTempo.end()) return TextPath(QString::fromLatin1(it->second), false, true);
  if (id == 16528) {
    QPainterPath p = Note(13, 0, 2.5);
    // The text starts 4 units right of the note, with its baseline at the lowest point of the
    // note. Both bounds are read before the text joins the path, so they are the note's alone.
    p.addPath(TextPath(QStringLiteral("=120"), false, true).translated(p.boundingRect().right() + 4, p.boundingRect().bottom()));
    return p;
  }
  return {};
}

// Fills the path in black, as large as the box allows without distortion, and centres it. A path
// of 40 by 20 in a box of 20 by 20 is scaled by 0.5 and leaves 5 free above and below.
void Fit(QPainter& painter, const QPainterPath& path, const QRectF& box) {
  const QRectF b = path.boundingRect();
  // A path with width but no height is still drawn; the lower limit of 1 in the scale keeps the
  // division valid for it.
  if (b.isEmpty() && b.width() <= 0) return;
  const qreal scale = std::min(box.width() / std::max<qreal>(b.width(), 1), box.height() / std::max<qreal>(b.height(), 1));
  painter.save();
  // The steps apply to the path in reverse order: its centre moves to the origin, it is scaled
  // there, and then it is moved to the middle of the box.
  painter.translate(box.center());
  painter.scale(scale, scale);
  painter.translate(-b.center());
  painter.fillPath(path, Qt::black);
  painter.restore();
}

QImage Button(int id, QSize size) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // One pixel is left free on each side of the button.
  Fit(painter, ToolPath(id), QRectF(1, 1, size.width() - 2, size.height() - 2));
  return image;
}

// Encodes the PNG in memory and passes the finished bytes to SaveBytes in one call. A failed write
// is printed here, so callers need just count the false results.
bool Save(const QImage& image, const QString& path) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  QString failure;
  if (SaveBytes(path, bytes, &failure) != SaveStep::kNone) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(failure));
    return false;
  }
  return true;
}

// A cursor: the tool's symbol at the lower right, the mode mark and the hot spot at the upper left.
QImage Cursor(const QPainterPath& symbol, const QString& mark) {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // The cross is drawn twice, first 3 pixels wide in white and then 1 pixel wide in black, so it
  // shows on light and dark ground. Its centre (4, 4) is the hot spot written to the index.
  painter.setPen(QPen(Qt::white, 3));
  painter.drawLine(0, 4, 8, 4);
  painter.drawLine(4, 0, 4, 8);
  painter.setPen(QPen(Qt::black, 1));
  painter.drawLine(0, 4, 8, 4);
  painter.drawLine(4, 0, 4, 8);
  if (!mark.isEmpty()) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(9);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(0xB0, 0x20, 0x20));
    painter.drawText(QRectF(9, 0, 14, 10), Qt::AlignLeft | Qt::AlignVCenter, mark);
  }
  QPainterPath outline = symbol;
  painter.setPen(Qt::NoPen);
  // The symbol goes into an image of its own because its transparency is needed as the shape of
  // the rim below.
  QImage glyph(32, 32, QImage::Format_ARGB32);
  glyph.fill(Qt::transparent);
  {
    // The inner block ends this painter before the finished glyph image is copied and drawn.
    QPainter g(&glyph);
    g.setRenderHint(QPainter::Antialiasing);
    Fit(g, outline, QRectF(10, 10, 20, 20));
  }
  // A white rim keeps the symbol visible on black.
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      QImage rim = glyph;
      QPainter r(&rim);
      // SourceIn keeps the glyph's transparency and replaces its colour, which leaves a white
      // silhouette. Drawn at offsets of -1 to 1 in both directions, the silhouettes extend one
      // pixel around the symbol.
      r.setCompositionMode(QPainter::CompositionMode_SourceIn);
      r.fillRect(rim.rect(), Qt::white);
      r.end();
      painter.drawImage(dx, dy, rim);
    }
  }
  // The black symbol comes last, since the silhouettes would otherwise cover it.
  painter.drawImage(0, 0, glyph);
  return image;
}

// --sheet: the eleven palettes as the program shows them, side by side, for a look.
int Sheet(const QString& file) {
  MainFrameBase frame;
  if (!thePaletteManager.CreateBars(&frame)) return 1;
  QImage sheet(1100, 420, QImage::Format_ARGB32);
  sheet.fill(QColor(0xD0, 0xD0, 0xD0));
  QPainter painter(&sheet);
  int x = 4;
  // Both selections are made before the first bar is grabbed, so whatever they change on the bars
  // is in the picture.
  thePaletteManager.SelectTool(16404);
  thePaletteManager.SelectTool(16410);
  for (int bar = palette::kFirstBar; bar < palette::kFirstBar + palette::kBarCount; ++bar) {
    CPaletteBar* widget = thePaletteManager.GetBar(bar);
    widget->show();
    const QPixmap pixmap = widget->grab();
    painter.drawText(x, 12, widget->windowTitle().left(12));
    painter.drawPixmap(x, 16, pixmap);
    // The bars are placed by their real widths with 8 pixels between them; the sheet has a fixed
    // size, and anything beyond its edge is clipped.
    x += pixmap.width() + 8;
  }
  painter.end();
  thePaletteManager.DestroyBars();
  return Save(sheet, file) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // This returns before the music font is loaded, so Sheet cannot use CodePath or the tool
  // pictures made with it.
  if (argc == 3 && std::strcmp(argv[1], "--sheet") == 0) return Sheet(QString::fromLocal8Bit(argv[2]));
  if (argc != 2) {
    std::fprintf(stderr, "usage: paletteimages OUTDIR | --sheet FILE.png\n");
    return 2;
  }
  // Glyph outlines come at this size of 100, and the fixed gaps in Row and Stack and the text size
  // in TextPath are set against it. Another size would change the proportions of the composed
  // symbols.
  g_music = QRawFont(QStringLiteral(":/resources/fonts/Tonvia05.ttf"), 100);
  if (!g_music.isValid()) {
    std::fprintf(stderr, "the music font did not load\n");
    return 1;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out + QStringLiteral("/images/palette"));
  QDir().mkpath(out + QStringLiteral("/cursors"));
  int failures = 0;
  for (int bar = palette::kFirstBar; bar < palette::kFirstBar + palette::kBarCount; ++bar) {
    for (int id : PaletteBarButtons(bar)) {
      if (ToolPath(id).isEmpty()) continue;
      const QString path = QStringLiteral("%1/images/palette/%2.png").arg(out).arg(id);
      // A tool may be on several bars, which share one file by id, and normally the last bar's
      // size stays. For these two ids the first bar always writes and later bars leave an existing
      // file alone, so the first bar's size is kept.
      if (QFile::exists(path) && bar != palette::kFirstBar + 0 && (id == 16432 || id == 16433)) continue;
      failures += Save(Button(id, PaletteButtonImageSize(bar)), path) ? 0 : 1;
    }
  }
  // Tool cursors: insert, change (and the lyric tool's insert), delete by group, notes over an
  // object, eighth to 1/128 notes with a beam.
  QString index = QStringLiteral(
      "# The score cursor set: one cursor a line, \"<resource id> <image file in this folder> <hot x> <hot y>\".\n"
      "# The program loads the set at start-up; the palette manager takes its tool cursors from it by id.\n"
      "# Made by tools/palette_images.\n");
  // Keyed by cursor id, so a later entry with the same id replaces the earlier one, and the index
  // comes out in ascending order.
  std::map<int, QImage> cursors;
  for (int id = palette::kFirstTool; id < palette::kLastTool; ++id) {
    const QPainterPath symbol = ToolPath(id);
    if (symbol.isEmpty()) continue;
    // Each variant has its own fixed distance from the tool id: tool 16404 fills 16404, 16660 and
    // 16916 here. The palette manager looks cursors up by these ids, so the distances must stay as
    // they are.
    cursors[id] = Cursor(symbol, id == 16530 ? QString() : QStringLiteral("+"));
    cursors[id + 256] = Cursor(symbol, QStringLiteral("~"));
    cursors[id + 512] = Cursor(symbol, QStringLiteral("\u00D7"));
    if (id >= 16402 && id <= 16408) cursors[id + 2048] = Cursor(symbol, QStringLiteral("\u2295"));
    if (id >= 16404 && id <= 16408) {
      // The three marks differ by their corners, ┐, ┬ and ┌, and lie 64 ids apart: tool 16404
      // gives 17172, 17236 and 17300.
      cursors[id + 768] = Cursor(symbol, QStringLiteral("\u2510"));
      cursors[id + 832] = Cursor(symbol, QStringLiteral("\u252C"));
      cursors[id + 896] = Cursor(symbol, QStringLiteral("\u250C"));
    }
  }
  // The program's own cursors.
  auto shape = [](const std::function<void(QPainterPath&)>& draw) { return Lines(draw); };
  cursors[20604] = Cursor(shape([](QPainterPath& p) { p.addRect(0, 0, 20, 3); p.addRect(0, 17, 20, 3); p.addRect(0, 0, 3, 20); p.addRect(17, 0, 3, 20); }), QStringLiteral("~"));
  // Paths fill by the odd-even rule unless told otherwise, so the inner circle stays empty and the
  // two circles make a ring.
  cursors[20603] = Cursor(shape([](QPainterPath& p) { p.addEllipse(0, 0, 14, 14); p.addEllipse(3, 3, 8, 8); p.moveTo(11, 13); p.lineTo(13, 11); p.lineTo(20, 18); p.lineTo(18, 20); p.closeSubpath(); }), QString());
  cursors[165] = Cursor(shape([](QPainterPath& p) { p.addRect(0, 2, 16, 18); p.addRect(4, 0, 8, 4); }), QStringLiteral("+"));
  // k takes the values 0, 6, 12 and 18, which gives each side of the square four dashes, 3 long
  // and 3 apart.
  cursors[19353] = Cursor(shape([](QPainterPath& p) { for (int k = 0; k < 20; k += 6) { p.addRect(k, 0, 3, 2); p.addRect(k, 18, 3, 2); p.addRect(0, k, 2, 3); p.addRect(18, k, 2, 3); } }), QString());
  cursors[20602] = Cursor(TextPath(QStringLiteral("\u00D7"), false, true), QString());
  cursors[305] = Cursor(TextPath(QStringLiteral("\u270B"), false, false), QString());
  cursors[306] = Cursor(TextPath(QStringLiteral("\u270A"), false, false), QString());
  cursors[212] = Cursor(ToolPath(palette::kEditShapeCommand), QString());
  cursors[20607] = Cursor(TextPath(QStringLiteral("?"), false, true), QString());
  for (const auto& [id, image] : cursors) {
    failures += Save(image, QStringLiteral("%1/cursors/%2.png").arg(out).arg(id)) ? 0 : 1;
    // The id is used both as the resource id and as the file name, as in "20604 20604.png 4 4".
    // The last two numbers must follow the cross if Cursor ever moves it.
    index += QStringLiteral("%1 %1.png 4 4\n").arg(id);
  }
  QString failure;
  // A failed index counts like a failed image, and a single failure of either kind makes the exit
  // code 1.
  if (SaveBytes(out + QStringLiteral("/cursors/cursors.txt"), index.toUtf8(), &failure) != SaveStep::kNone) ++failures;
  std::printf("%d buttons and cursors failed\n", failures);
  return failures ? 1 : 0;
}
