/*
 * Finds the picture for a toolbar command by looking its id up in one constant table, whose entry
 * says how the picture is made: a desktop theme icon, music-font outlines, a palette image, a
 * cropped cursor or a painted drawing. ButtonIcon switches on that kind and calls the matching
 * builder. A missing font, glyph or image file gives a null image, which becomes a null icon, as
 * an unknown command does. Theme icons need the icon theme set up first, which ButtonIcon sees to
 * itself.
 */
#include "app/button_icons.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRawFont>
#include <QStandardPaths>
#include <array>

#include "score/engine/music_font.h"

namespace {

using FaceKind = ButtonFaceKind;

// Which fields count depends on kind; the helpers below fill those and leave the rest null or
// zero. theme is null for music, palette and cursor faces, so it must not be read for them.
struct ButtonFace {
  unsigned id;
  FaceKind kind;
  const char* theme;                // freedesktop icon name (kTheme), drawing name (kDrawing)
  std::array<uint8_t, 2> glyphs{};  // music-font characters side by side (kMusic), 0 for none
  int image = 0;                    // palette tool (kPalette) or cursor id (kCursor)
};

ButtonFace ThemeFace(unsigned id, const char* name) { return ButtonFace{id, FaceKind::kTheme, name, {}, 0}; }
ButtonFace MusicFace(unsigned id, uint8_t first, uint8_t second = 0) {
  return ButtonFace{id, FaceKind::kMusic, nullptr, {first, second}, 0};
}
// The palette image file is named after the command id, so one number serves as both.
ButtonFace PaletteFace(unsigned id) {
  return ButtonFace{id, FaceKind::kPalette, nullptr, {}, static_cast<int>(id)};
}
ButtonFace CursorFace(unsigned id, int cursor) { return ButtonFace{id, FaceKind::kCursor, nullptr, {}, cursor}; }
ButtonFace DrawnFace(unsigned id, const char* name) { return ButtonFace{id, FaceKind::kDrawing, name, {}, 0}; }

// Music-font characters (the font's own code page).
constexpr uint8_t kTrebleClef = 'o', kSharp = 'r', kFlat = 't', kCommonTime = 'j', kPercussionClef = 0xB3,
                  kBlackHead = 'M', kAccent = 'S', kQuarterNote = '>';
// The program's cursors: the hand, the selection frame.
constexpr int kHandCursor = 305, kSelectCursor = 19353;

// FindButtonFace takes the first match, so an id listed twice would hide its later entry. Several
// ids may share a picture, as 57601 and 32914 do. A drawing name also needs a branch in
// DrawnButtonImage, or its button comes out blank.
const ButtonFace kButtonFaces[] = {
    // The standard actions.
    ThemeFace(57600, "document-new"), ThemeFace(57601, "document-open"), ThemeFace(32914, "document-open"),
    ThemeFace(57603, "document-save"), ThemeFace(57607, "document-print"), ThemeFace(57635, "edit-cut"),
    ThemeFace(57634, "edit-copy"), ThemeFace(57637, "edit-paste"), ThemeFace(57643, "edit-undo"), ThemeFace(57644, "edit-redo"),
    ThemeFace(32867, "scanner"), ThemeFace(101, "zoom-in"), ThemeFace(32807, "go-previous"), ThemeFace(32808, "go-next"),
    ThemeFace(32912, "preferences-system-windows"), ThemeFace(32935, "multimedia-player"),
    ThemeFace(33186, "document-properties"), ThemeFace(32834, "list-add"), ThemeFace(32835, "edit-find-replace"),
    ThemeFace(32836, "list-remove"), ThemeFace(32854, "edit-delete"), ThemeFace(32937, "view-refresh"),
    ThemeFace(32872, "media-playback-start"), ThemeFace(32990, "view-refresh"), ThemeFace(142, "object-rotate-left"),
    ThemeFace(143, "object-rotate-right"), ThemeFace(32924, "media-seek-forward"), ThemeFace(22442, "media-record"),
    ThemeFace(22460, "edit-delete"), ThemeFace(32818, "document-page-setup"), ThemeFace(33199, "window-close"),
    ThemeFace(32913, "audio-card"), ThemeFace(22411, "window-new"), ThemeFace(34103, "media-optical"),
    // The music buttons, from the music font.
    MusicFace(32863, kTrebleClef), MusicFace(32851, kSharp, kFlat), MusicFace(32853, kCommonTime),
    MusicFace(33174, kPercussionClef), MusicFace(33159, kBlackHead), MusicFace(32988, kAccent), MusicFace(32989, kQuarterNote),
    // The palette's tools on the bars.
    PaletteFace(16529), PaletteFace(16530), PaletteFace(16531), PaletteFace(32957),
    // The edit modes that have a cursor of their own.
    CursorFace(33207, kHandCursor), CursorFace(32855, kSelectCursor), CursorFace(97, kSelectCursor),
    // The rest, drawn.
    DrawnFace(100, "deskew"), DrawnFace(34107, "bilevel"), DrawnFace(33133, "overview"), DrawnFace(33131, "pianoroll"),
    DrawnFace(33132, "eventlist"), DrawnFace(33134, "karaoke"), DrawnFace(33176, "recordtrack"), DrawnFace(32883, "drumkit"),
    DrawnFace(32980, "invisible"), DrawnFace(32981, "background"), DrawnFace(32982, "filled"), DrawnFace(32983, "lineview"),
};

const ButtonFace* FindButtonFace(unsigned id) {
  for (const ButtonFace& face : kButtonFaces)
    if (face.id == id) return &face;
  return nullptr;
}

// The outline of a music-font character, none when the font lacks it.
QPainterPath ButtonGlyphPath(const QRawFont& font, uint8_t byte) {
  // The byte is used as the code point of the same number, 0xB3 as U+00B3. Glyph index 0 is a
  // font's missing-character shape, so it counts as no glyph.
  const QList<quint32> glyphs = font.glyphIndexesForString(QString(QChar(byte)));
  return glyphs.isEmpty() || glyphs[0] == 0 ? QPainterPath() : font.pathForGlyph(glyphs[0]);
}

// `path` filled in `color`, scaled to fit the picture with a margin and centred.
QImage FittedPicture(const QPainterPath& path, QSize size, const QColor& color) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  const QRectF box = path.boundingRect();
  // An outline without area gives a transparent picture, not a null one; returning here also
  // avoids a division by zero below.
  if (box.isEmpty()) return image;
  // Leaves one pixel free on each side. In a 16 by 16 picture room is 14, so an outline 28 wide
  // and 56 high gets min(0.5, 0.25) = 0.25 and is drawn 7 by 14. The max keeps the scale positive
  // for tiny sizes.
  const qreal room = std::max(1, std::min(size.width(), size.height()) - 2);
  const qreal scale = std::min(room / box.width(), room / box.height());
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(size.width() / 2.0, size.height() / 2.0);
  p.scale(scale, scale);
  // The transforms reach the path in reverse order of the calls: its centre moves to the origin,
  // it is scaled there, and then it is carried to the middle of the picture.
  p.translate(-box.center());
  p.fillPath(path, color);
  return image;
}

QImage MusicButtonImage(const ButtonFace& face, QSize size) {
  QFont font(QString::fromStdString(MusicFontFace));
  // Sets only the scale in which the outlines and the gap between them are measured; FittedPicture
  // fits the finished row to the button.
  font.setPixelSize(64);
  const QRawFont raw = QRawFont::fromFont(font);
  if (!raw.isValid()) return {};
  QPainterPath row;
  qreal x = 0;
  for (const uint8_t byte : face.glyphs) {
    if (!byte) continue;
    const QPainterPath glyph = ButtonGlyphPath(raw, byte);
    // One missing glyph drops the whole picture, so the sharp and flat pair is never shown by
    // half.
    if (glyph.isEmpty()) return {};
    const QRectF b = glyph.boundingRect();
    // Subtracting b.left() puts the ink's left edge exactly at x, whatever side bearing the glyph
    // has. Heights are untouched, so the glyphs share a baseline. After a glyph 20 wide the next
    // one starts at 26.
    row.addPath(glyph.translated(x - b.left(), 0));
    x += b.width() + 6;
  }
  // A hidden symbol is a grey one.
  return FittedPicture(row, size, face.id == 33159 ? QColor(150, 150, 150) : QColor(Qt::black));
}

QImage PaletteButtonImage(const ButtonFace& face, QSize size) {
  const QImage image(QStringLiteral(":/resources/images/palette/%1.png").arg(face.image));
  // Keeping the proportions means the result can be smaller than size in one direction.
  return image.isNull() ? image : image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// A mode cursor's picture without its hot-spot cross: its lower right three quarters.
QImage CursorButtonImage(const ButtonFace& face, QSize size) {
  const QImage cursor(QStringLiteral(":/resources/cursors/%1.png").arg(face.image));
  if (cursor.isNull()) return cursor;
  // The same offset is cut from the left and the top, and it comes from the width alone. A 32 by
  // 32 cursor loses 8 columns and 8 rows, leaving 24 by 24.
  const int skip = cursor.width() / 4;
  return cursor.copy(skip, skip, cursor.width() - skip, cursor.height() - skip)
      .scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage DrawnButtonImage(const ButtonFace& face, QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal w = size.width(), h = size.height();
  // The frame for most shapes, inset by a pixel so that outlines are not clipped: 14 by 14 within
  // 16 by 16.
  const QRectF r(1, 1, w - 2, h - 2);
  const QString name = QString::fromLatin1(face.theme);
  const QColor ink(40, 40, 40), key(255, 255, 255), accent(30, 100, 170), rec(210, 30, 30);
  p.setPen(QPen(ink, 1));
  if (name == "deskew") {
    // A tilted page set straight.
    p.save();
    // With the origin at the centre the page turns about its own middle. The restore afterwards
    // keeps the base line level.
    p.translate(r.center());
    p.rotate(-12);
    p.setBrush(key);
    p.drawRect(QRectF(-w * 0.28, -h * 0.4, w * 0.56, h * 0.8));
    p.restore();
    p.drawLine(QPointF(r.left(), r.bottom()), QPointF(r.right(), r.bottom()));
  } else if (name == "bilevel") {
    p.fillRect(QRectF(r.left(), r.top(), r.width() / 2, r.height()), Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
  } else if (name == "overview" || name == "eventlist" || name == "pianoroll") {
    p.setBrush(key);
    p.drawRect(r);
    for (int i = 0; i < 3; ++i) {
      // Puts the three marks at the quarters of the height: at 16 by 16 they lie at y 4.5, 8 and
      // 11.5.
      const qreal y = r.top() + (i + 1) * r.height() / 4;
      if (name == "eventlist") {
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
      } else {
        // Overview bars all start at the same x. Piano-roll bars are shorter and each starts a
        // sixth of the width further right, at 16 pixels by 0, 2.7 and 5.3, which makes a
        // staircase.
        const qreal from = r.left() + 2 + (name == "pianoroll" ? i * w / 6 : 0);
        p.fillRect(QRectF(from, y - 1, w * (name == "pianoroll" ? 0.3 : 0.7), 2), accent);
      }
    }
    if (name == "pianoroll") p.fillRect(QRectF(r.left(), r.top(), 3, r.height()), ink);
  } else if (name == "karaoke") {
    // A note over a line of text.
    p.setBrush(ink);
    p.drawEllipse(QRectF(r.left() + w * 0.2, r.top() + h * 0.3, w * 0.3, h * 0.22));
    p.drawLine(QPointF(r.left() + w * 0.5, r.top() + h * 0.4), QPointF(r.left() + w * 0.5, r.top()));
    p.fillRect(QRectF(r.left(), r.bottom() - h * 0.18, r.width(), h * 0.12), accent);
  } else if (name == "recordtrack" || name == "drumkit") {
    // The red disc is common to both names; the test below adds a plus sign for one and a box for
    // the other.
    p.setPen(Qt::NoPen);
    p.setBrush(rec);
    p.drawEllipse(QRectF(r.left(), r.top() + h * 0.25, w * 0.55, h * 0.55));
    p.setPen(QPen(ink, 1.5));
    if (name == "recordtrack") {
      p.drawLine(QPointF(r.right() - w * 0.2, r.top()), QPointF(r.right() - w * 0.2, r.top() + h * 0.4));
      p.drawLine(QPointF(r.right() - w * 0.4, r.top() + h * 0.2), QPointF(r.right(), r.top() + h * 0.2));
    } else {
      // A drum seen from the side.
      p.setBrush(key);
      p.drawRect(QRectF(r.left() + w * 0.55, r.top() + h * 0.35, w * 0.4, h * 0.4));
    }
  } else if (name == "invisible" || name == "background" || name == "filled" || name == "lineview") {
    // The controller graph: hidden, behind the notes, as an area or as a line.
    QPolygonF graph;
    // One curve from edge to edge serves all four names: two of them stroke it as a line, the
    // other two close it into an area.
    graph << QPointF(r.left(), r.bottom() - h * 0.3) << QPointF(r.left() + w * 0.35, r.top() + h * 0.3)
          << QPointF(r.left() + w * 0.65, r.bottom() - h * 0.45) << QPointF(r.right(), r.top() + h * 0.2);
    if (name == "invisible") {
      p.setPen(QPen(QColor(120, 120, 120), 1.5, Qt::DotLine));
      p.drawPolyline(graph);
    } else if (name == "lineview") {
      p.setPen(QPen(accent, 1.5));
      p.drawPolyline(graph);
    } else {
      QPolygonF area = graph;
      // The bottom corners follow from right to left, because the curve ends at the right; the
      // other order would make the outline cross itself.
      area << QPointF(r.right(), r.bottom()) << QPointF(r.left(), r.bottom());
      p.setPen(Qt::NoPen);
      p.setBrush(name == "filled" ? accent : QColor(190, 190, 190));
      p.drawPolygon(area);
      if (name == "background") {
        // Painted after the area, so that the note lies in front of it.
        p.setBrush(ink);
        p.drawEllipse(QRectF(r.left() + w * 0.4, r.top() + h * 0.35, w * 0.28, h * 0.2));
      }
    }
  }
  return image;
}

}  // namespace

void UseDesktopIconTheme() {
  // Later calls return at once, so ButtonIcon can call this for each theme icon, and a theme
  // chosen elsewhere afterwards is not overwritten.
  static bool done = false;
  if (done) return;
  done = true;
  // The desktop's icon folders ($XDG_DATA_DIRS/icons), which a platform without a desktop
  // integration does not search.
  QStringList paths = QIcon::themeSearchPaths();
  for (const QString& folder :
       QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory))
    if (!paths.contains(folder)) paths << folder;
  QIcon::setThemeSearchPaths(paths);
  const QString adwaita = QStringLiteral("Adwaita");
  // The fallback steps in icon by icon where the current theme lacks a name; the test below
  // replaces the theme as a whole.
  QIcon::setFallbackThemeName(adwaita);
  // Without a desktop theme (or with only the bare "hicolor" base) Adwaita is the theme itself.
  const QString desktop = QIcon::themeName();
  if (desktop.isEmpty() || desktop == QLatin1String("hicolor")) QIcon::setThemeName(adwaita);
}

ButtonFaceKind ButtonFaceOf(unsigned command) {
  const ButtonFace* face = FindButtonFace(command);
  return face ? face->kind : FaceKind::kNone;
}

QIcon ButtonIcon(unsigned command, QSize size) {
  const ButtonFace* face = FindButtonFace(command);
  if (!face) return {};
  QImage image;
  switch (face->kind) {
    case FaceKind::kTheme:
      UseDesktopIconTheme();
      // size is not used here, because a theme icon picks its own sizes when drawn. The icon is
      // null when no theme has the name.
      return QIcon::fromTheme(QString::fromLatin1(face->theme));
    case FaceKind::kMusic: image = MusicButtonImage(*face, size); break;
    case FaceKind::kPalette: image = PaletteButtonImage(*face, size); break;
    case FaceKind::kCursor: image = CursorButtonImage(*face, size); break;
    case FaceKind::kDrawing: image = DrawnButtonImage(*face, size); break;
    case FaceKind::kNone: break;
  }
  return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}
