// buttonimages OUTDIR: draws the button strips of the main frame's toolbars (one cell a button, in
// the order of the toolbar resource) into OUTDIR/toolbar_<id>.png.
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <map>

#include "platform/docview/menu_resource.h"
#include "platform/resources.h"
#include "platform/save_file.h"

namespace {

struct Face {
  // An empty text is allowed as well and leaves the button's cell blank.
  const char* label;  // a short text, or a shape name starting with '@'
  QRgb color;
};

// The top byte is the alpha value. DrawStrip converts with fromRgba, which honours it, so a colour
// written without the 0xFF would be invisible.
constexpr QRgb kFile = 0xFF2F5D8A, kEdit = 0xFF6A4C93, kScore = 0xFF1E7B4F, kView = 0xFF8A5A2F, kMidi = 0xFFA0303A,
               kImage = 0xFF3F6F7F, kText = 0xFF5F5F1F;

// Keyed by the command id of the button, so a command found on several toolbars gets the same face
// on each. The position within a strip comes from the toolbar resource, not from the order here.
const std::map<unsigned, Face> kFaces = {
    {57600, {"@new", kFile}},   {57601, {"@open", kFile}},  {57603, {"@save", kFile}},   {57607, {"@print", kFile}},
    {32855, {"@arrow", kEdit}}, {57635, {"X", kEdit}},      {57634, {"C", kEdit}},       {57637, {"V", kEdit}},
    {57643, {"@undo", kEdit}},  {57644, {"@redo", kEdit}},  {32867, {"Sc", kFile}},      {32863, {"R", kFile}},
    {101, {"@zoom", kView}},    {57651, {"@tile", kView}},  {32912, {"Nv", kView}},      {32935, {"MC", kMidi}},
    {32807, {"@prev", kView}},  {32808, {"@next", kView}},  {33207, {"@hand", kEdit}},   {33186, {"Pr", kEdit}},
    {32834, {"+", kScore}},     {32835, {"~", kScore}},     {32836, {"-", kScore}},      {32854, {"-*", kScore}},
    {32851, {"Tr", kScore}},    {32853, {"U", kScore}},     {33189, {"Vv", kScore}},     {32839, {"Vc", kScore}},
    {33174, {"Dr", kMidi}},     {32937, {"Rf", kMidi}},     {32872, {"@play", kMidi}},   {16529, {"T", kText}},
    {16530, {"Ly", kText}},     {16531, {"G7", kText}},     {32957, {"Sh", kText}},      {33159, {"Hd", kText}},
    {32988, {"Ve", kMidi}},     {32989, {"Te", kMidi}},     {32980, {"In", kView}},      {32983, {"Li", kView}},
    {32982, {"Fi", kView}},     {32981, {"Bg", kView}},     {32990, {"Up", kMidi}},      {32805, {"@crop", kImage}},
    {32771, {"@invert", kImage}}, {142, {"@rotl", kImage}}, {143, {"@rotr", kImage}},    {99, {"@brush", kImage}},
    {98, {"@line", kImage}},    {97, {"@rect", kImage}},    {100, {"Dk", kImage}},       {33173, {"@line", kImage}},
    {33194, {"", kImage}},      {34107, {"BW", kImage}},    {33133, {"Ov", kMidi}},      {33134, {"Ka", kMidi}},
    {33131, {"PR", kMidi}},     {33132, {"EL", kMidi}},     {32924, {"Sh", kMidi}},      {22442, {"@rec", kMidi}},
    {33176, {"R+", kMidi}},     {32883, {"RD", kMidi}},     {22460, {"D-", kMidi}},      {32818, {"Page", kFile}},
    {33199, {"Main", kView}},   {32914, {"Open", kFile}},   {32913, {"MIDI", kMidi}},    {22411, {"View", kView}},
    {34103, {"CD", kFile}},
};

// Draws one shape, named without its '@', inside the cell r. Coordinates are taken from r's own
// edges because the cells share one strip. A name that matches no branch draws nothing, so a new
// '@' name in kFaces needs a branch here.
void DrawShape(QPainter& p, const QString& shape, const QRectF& r, const QColor& c) {
  // Pen and brush are set again for each shape, since the painter is shared by the whole strip and
  // some branches below leave a fill or a different pen behind.
  p.setPen(QPen(c, 1.2));
  p.setBrush(Qt::NoBrush);
  const QPointF m = r.center();
  const qreal w = r.width(), h = r.height();
  if (shape == "new") {
    p.setBrush(Qt::white);
    p.drawRect(QRectF(r.left() + w * 0.25, r.top() + 1.5, w * 0.5, h - 3));
  } else if (shape == "open") {
    p.setBrush(QColor(240, 200, 90));
    p.drawRect(QRectF(r.left() + 1.5, r.top() + h * 0.3, w - 3, h * 0.55));
  } else if (shape == "save") {
    p.setBrush(c);
    p.drawRect(QRectF(r.left() + 2, r.top() + 2, w - 4, h - 4));
    p.fillRect(QRectF(r.left() + 4, r.top() + 2.5, w - 8, h * 0.3), Qt::white);
  } else if (shape == "print") {
    p.drawRect(QRectF(r.left() + 1.5, m.y() - 2, w - 3, h * 0.35));
    p.setBrush(Qt::white);
    // The white sheet is drawn after the printer's body, so it covers the body's edge where the
    // two overlap.
    p.drawRect(QRectF(r.left() + 4, r.top() + 1.5, w - 8, h * 0.35));
  } else if (shape == "arrow" || shape == "hand") {
    QPainterPath a;
    a.moveTo(r.left() + w * 0.3, r.top() + 1.5);
    a.lineTo(r.left() + w * 0.3, r.bottom() - 2);
    a.lineTo(r.left() + w * 0.5, r.bottom() - 5);
    a.lineTo(r.left() + w * 0.75, r.bottom() - 5);
    a.closeSubpath();
    p.setBrush(shape == "hand" ? QColor(240, 210, 170) : QColor(Qt::white));
    p.drawPath(a);
  } else if (shape == "undo" || shape == "redo") {
    const bool undo = shape == "undo";
    // QPainter counts arc angles in sixteenths of a degree, anticlockwise from three o'clock,
    // hence the factor 16.
    p.drawArc(QRectF(r.left() + 3, r.top() + 3, w - 6, h - 5), undo ? 0 : 180 * 16, 180 * 16);
    const QPointF tip(undo ? r.left() + 3 : r.right() - 3, m.y() + 1);
    // Two short strokes from the tip form the arrowhead; the signs mirror it between the left and
    // the right end.
    p.drawLine(tip, tip + QPointF(undo ? -2 : 2, -3));
    p.drawLine(tip, tip + QPointF(undo ? 3 : -3, -2));
  } else if (shape == "zoom") {
    p.drawEllipse(QRectF(r.left() + 2, r.top() + 2, w * 0.5, h * 0.5));
    // The handle starts just outside the circle: in a 16 wide cell the circle's box is 8 wide and
    // its rim on the diagonal lies about 6.8 from the box's left, the handle at 7.2.
    p.drawLine(QPointF(r.left() + 2 + w * 0.45, r.top() + 2 + h * 0.45), QPointF(r.right() - 2, r.bottom() - 2));
  } else if (shape == "tile") {
    // In a 16 wide cell the panes span 1.5 to 7.5 and 8.5 to 14.5, which leaves a gap of one
    // pixel.
    p.drawRect(QRectF(r.left() + 1.5, r.top() + 1.5, w / 2 - 2, h - 3));
    p.drawRect(QRectF(m.x() + 0.5, r.top() + 1.5, w / 2 - 2, h - 3));
  } else if (shape == "prev" || shape == "next" || shape == "play") {
    QPolygonF t;
    const bool left = shape == "prev";
    t << QPointF(left ? r.right() - 4 : r.left() + 4, r.top() + 3) << QPointF(left ? r.left() + 4 : r.right() - 4, m.y())
      << QPointF(left ? r.right() - 4 : r.left() + 4, r.bottom() - 3);
    p.setBrush(c);
    p.drawPolygon(t);
  } else if (shape == "crop") {
    p.drawLine(QPointF(r.left() + 4, r.top() + 1), QPointF(r.left() + 4, r.bottom() - 4));
    p.drawLine(QPointF(r.left() + 4, r.bottom() - 4), QPointF(r.right() - 1, r.bottom() - 4));
    p.drawLine(QPointF(r.left() + 1, r.top() + 4), QPointF(r.right() - 4, r.top() + 4));
    p.drawLine(QPointF(r.right() - 4, r.top() + 4), QPointF(r.right() - 4, r.bottom() - 1));
  } else if (shape == "invert") {
    p.fillRect(QRectF(r.left() + 2, r.top() + 2, w / 2 - 2, h - 4), Qt::black);
    p.drawRect(QRectF(r.left() + 2, r.top() + 2, w - 4, h - 4));
  } else if (shape == "rotl" || shape == "rotr") {
    // Starts at twelve o'clock and covers three quarters of a circle; a positive span runs
    // anticlockwise, a negative one clockwise.
    p.drawArc(QRectF(r.left() + 3, r.top() + 3, w - 6, h - 6), 90 * 16, shape == "rotl" ? 270 * 16 : -270 * 16);
  } else if (shape == "brush") {
    p.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(r.left() + 4, r.bottom() - 4), QPointF(r.right() - 4, r.top() + 4));
  } else if (shape == "line") {
    // Ignores the face's colour and draws in black.
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(QPointF(r.right() - 2, r.top() + 1), QPointF(r.left() + 1, r.bottom() - 1));
  } else if (shape == "rect") {
    p.setPen(QPen(c, 1, Qt::DashLine));
    p.drawRect(QRectF(r.left() + 2, r.top() + 2, w - 4, h - 4));
  } else if (shape == "rec") {
    p.setBrush(QColor(220, 30, 30));
    // Without this the disc would get an outline in the face's colour.
    p.setPen(Qt::NoPen);
    p.drawEllipse(m, w * 0.3, h * 0.3);
  }
}

QImage DrawStrip(unsigned id, QSize cell) {
  std::vector<unsigned> buttons;
  // Entries with id 0 are separators and take no cell, so cell n belongs to the nth real button.
  for (const ToolbarButton& b : LoadToolbarResource(id))
    if (b.id) buttons.push_back(b.id);
  QImage strip(cell.width() * static_cast<int>(buttons.size()), cell.height(), QImage::Format_ARGB32);
  // The pixels of a new QImage are uninitialised, so the background has to be cleared before
  // drawing.
  strip.fill(Qt::transparent);
  QPainter p(&strip);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  for (size_t i = 0; i < buttons.size(); ++i) {
    const QRectF r(static_cast<qreal>(i) * cell.width(), 0, cell.width(), cell.height());
    const auto it = kFaces.find(buttons[i]);
    // A command without a face gets a grey question mark, which keeps its cell and so the
    // positions of the buttons after it.
    const Face face = it == kFaces.end() ? Face{"?", 0xFF808080} : it->second;
    const QString label = QString::fromLatin1(face.label);
    const QColor color = QColor::fromRgba(face.color);
    if (label.startsWith('@')) {
      DrawShape(p, label.mid(1), r, color);
      continue;
    }
    if (label.isEmpty()) continue;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    // Wide cells use 10 pixels for their words. In the narrow ones a single character such as "X"
    // gets 11, while "Sc" drops to 8 to fit 16 pixels.
    font.setPixelSize(cell.width() >= 30 ? 10 : label.size() > 1 ? 8 : 11);
    p.setFont(font);
    p.setPen(color);
    p.drawText(r, Qt::AlignCenter, label);
  }
  return strip;
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come before QApplication, which picks its platform plugin on construction. A platform
  // set by the caller is kept.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Checked after QApplication has taken its own options out of argc and argv, so those do not
  // count as arguments.
  if (argc != 2) {
    std::fprintf(stderr, "usage: buttonimages OUTDIR\n");
    return 2;
  }
  const struct {
    unsigned id;
    QSize cell;
  } bars[] = {{128, {16, 15}}, {134, {16, 15}}, {131, {16, 15}}, {133, {16, 15}},
              {244, {16, 15}}, {901, {60, 15}}, {16395, {30, 40}}};
  for (const auto& bar : bars) {
    const QString path = QStringLiteral("%1/toolbar_%2.png").arg(QString::fromLocal8Bit(argv[1])).arg(bar.id);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The PNG is encoded in memory and then saved in one go. A failed save ends the run, and the
    // strips written before it stay.
    DrawStrip(bar.id, bar.cell).save(&buffer, "PNG");
    if (SaveBytes(path, bytes) != SaveStep::kNone) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
