// Makes the shell's own pictures, sound and credit pages into a resources folder:
//   images/bitmap_290.png  the splash window's picture
//   images/bitmap_196.png  the About box's picture
//   images/icon_128.png    the program icon
//   sounds/wave_200.wav    the About box's chime
//   strings/credits.txt    the five credit pages (strings 240 to 244), stored scrambled
// Usage: shellmedia <resources folder>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/save_file.h"

namespace {

constexpr char16_t kScrambleConstant = 0x80;
const QColor kInk(24, 32, 64);
const QColor kGold(214, 170, 60);

bool Save(const QImage& image, const QString& path) {
  std::unique_ptr<SaveFile> file = MakeSaveFile(path);
  // The steps run in order and stop at the first failure, so an image that did not encode fully is
  // not committed.
  return file->Open() && image.save(file.get(), "PNG") && file->Commit();
}

bool Save(const QByteArray& bytes, const QString& path) { return SaveBytes(path, bytes) == SaveStep::kNone; }

// A five-line staff with a few notes: the program's emblem.
void DrawStaff(QPainter& p, QRectF area, double spacing, const QColor& ink) {
  // The pen follows the staff size but stays at least one pixel wide: spacing 18 gives 2, while
  // spacing 8 would give 0.89 and is raised to 1.
  p.setPen(QPen(ink, std::max(1.0, spacing / 9)));
  // The height of the area is not used: five lines span four spacings, so spacing 18 makes a staff
  // 72 pixels tall.
  for (int i = 0; i < 5; ++i) p.drawLine(QPointF(area.left(), area.top() + i * spacing), QPointF(area.right(), area.top() + i * spacing));
  // Head positions in spacings below the top line: 4 sits on the bottom line, 3.5 in the space
  // above it.
  const double steps[] = {4, 3, 2, 3.5, 1, 2.5};
  // Seven parts for six notes leave one part free at both ends.
  const double step = area.width() / 7;
  p.setBrush(ink);
  for (int n = 0; n < 6; ++n) {
    const double x = area.left() + step * (n + 1);
    const double y = area.top() + steps[n] * spacing;
    // The tilt applies to the head alone; the stem is drawn after the restore, upright and in page
    // coordinates.
    p.save();
    p.translate(x, y);
    p.rotate(-20);
    p.drawEllipse(QPointF(0, 0), spacing * 0.62, spacing * 0.42);
    p.restore();
    // The stem stands at 0.56 of a spacing, just inside the head's half width of 0.62, so the two
    // join.
    p.drawLine(QPointF(x + spacing * 0.56, y - spacing * 0.1), QPointF(x + spacing * 0.56, y - spacing * 3.3));
  }
}

QImage Splash() {
  QImage image(512, 512, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 512);
  sky.setColorAt(0, QColor(250, 246, 232));
  sky.setColorAt(1, QColor(226, 216, 186));
  p.fillRect(image.rect(), sky);
  p.setPen(QPen(kGold, 6));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(10, 10, 492, 492));
  DrawStaff(p, QRectF(48, 150, 416, 100), 18, kInk);
  p.setPen(kInk);
  QFont title(QStringLiteral("Liberation Serif"), 44, QFont::Bold);
  p.setFont(title);
  p.drawText(QRectF(0, 290, 512, 70), Qt::AlignCenter, QStringLiteral("Orvanta 3.4"));
  p.setFont(QFont(QStringLiteral("Liberation Serif"), 22, QFont::Normal, true));
  p.drawText(QRectF(0, 360, 512, 40), Qt::AlignCenter, QStringLiteral("Vellora Edition"));
  p.setFont(QFont(QStringLiteral("Liberation Sans"), 11));
  p.drawText(QRectF(0, 440, 512, 30), Qt::AlignCenter, QStringLiteral("Kestrune"));
  return image;
}

QImage AboutPicture() {
  QImage image(160, 120, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(image.rect(), QColor(250, 246, 232));
  p.setPen(QPen(kGold, 3));
  p.drawRect(QRectF(2, 2, 156, 116));
  DrawStaff(p, QRectF(12, 40, 136, 40), 8, kInk);
  return image;
}

QImage Icon() {
  QImage image(64, 64, QImage::Format_ARGB32);
  // A new QImage has undefined pixels; clearing them also keeps the corners outside the rounded
  // square transparent.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(250, 246, 232));
  p.setPen(QPen(kGold, 3));
  p.drawRoundedRect(QRectF(3, 3, 58, 58), 10, 10);
  // Without this the gold outline would also run round the note head and the flag.
  p.setPen(Qt::NoPen);
  p.setBrush(kInk);
  p.save();
  p.translate(26, 44);
  p.rotate(-20);
  p.drawEllipse(QPointF(0, 0), 9, 6.5);
  p.restore();
  // The stem reaches down to y = 44, the centre of the head, and the flag starts inside its right
  // edge.
  p.fillRect(QRectF(33, 12, 3.5, 32), kInk);
  QPainterPath flag;
  flag.moveTo(36, 12);
  flag.cubicTo(46, 18, 50, 26, 44, 34);
  flag.cubicTo(46, 26, 42, 22, 36, 21);
  p.drawPath(flag);
  return image;
}

// A soft three-note chime, 16-bit mono PCM at 22050 Hz.
QByteArray Chime() {
  constexpr int rate = 22050;
  const double notes[] = {659.26, 783.99, 1046.5};
  // 1.6 seconds make 35280 samples, silent until the notes are added.
  std::vector<int16_t> samples(static_cast<size_t>(rate * 1.6), 0);
  for (int n = 0; n < 3; ++n) {
    // The notes enter 0.18 seconds apart, and each rings on to the end over the earlier ones.
    const int start = static_cast<int>(rate * 0.18 * n);
    for (size_t i = start; i < samples.size(); ++i) {
      const double t = double(i - start) / rate;
      // A sine and its octave, both fading; the octave fades faster, so the tone softens as it
      // rings.
      const double v = std::sin(2 * M_PI * notes[n] * t) * std::exp(-3.2 * t) * 0.22 +
                       std::sin(4 * M_PI * notes[n] * t) * std::exp(-5.0 * t) * 0.05;
      // Adds to what earlier notes left. The clamp comes before the cast because converting a
      // double outside the int16_t range is undefined.
      samples[i] = static_cast<int16_t>(std::clamp(samples[i] + v * 32767, -32767.0, 32767.0));
    }
  }
  QByteArray wave;
  // WAV numbers are little-endian, so the bytes are written lowest first whatever the host's
  // order.
  auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) wave.append(char(v >> (8 * i))); };
  auto put16 = [&](uint16_t v) { wave.append(char(v)); wave.append(char(v >> 8)); };
  const uint32_t dataSize = static_cast<uint32_t>(samples.size() * 2);
  wave.append("RIFF");
  // The RIFF size leaves out its own eight-byte header: 4 for "WAVE", 24 for the format chunk and
  // 8 for the data header make 36, plus the samples.
  put32(36 + dataSize);
  wave.append("WAVEfmt ");
  // The format chunk has 16 bytes: PCM, one channel, the rate, bytes per second, bytes per frame
  // and bits per sample. The two byte counts must follow if the sample width or the channels
  // change.
  put32(16);
  put16(1);
  put16(1);
  put32(rate);
  put32(rate * 2);
  put16(2);
  put16(16);
  wave.append("data");
  put32(dataSize);
  for (int16_t s : samples) put16(static_cast<uint16_t>(s));
  return wave;
}

// The position sets the string number, 240 for the first page, so reordering the pages renumbers
// them.
const char* const kPages[5] = {
    "Orvanta 3.4 Vellora Edition\r\n\r\nPublished by Kestrune.\r\n\r\nMusic recognition, score editing, "
    "printing and MIDI in one program.",
    "Kestrune\r\n\r\nThank you for choosing Orvanta. Your comments help us make the next version better.",
    "Developers\r\n\r\nThe Orvanta team: recognition, score engine, MIDI and the application shell.",
    "Orvanta is built on free software:\r\nQt (LGPL), libtiff, Ghostscript, RtMidi, FluidSynth, SANE,\r\n"
    "ALSA, GoogleTest.\r\nThank you to all their authors.",
    "Music\r\n\r\nThe music font comes from LilyPond's Emmentaler (SIL Open Font License).\r\nThe General MIDI "
    "sounds are the TimGM6mb sound font.",
};

QString CreditsText() {
  QString out = QStringLiteral("# The credit pages, stored scrambled (made by tools/shell_media).\n");
  for (int n = 0; n < 5; ++n) {
    QString line = QStringLiteral("%1 \"").arg(240 + n);
    for (const char c : QByteArray(kPages[n])) {
      const unsigned char u = static_cast<unsigned char>(c);
      if (c == '\r') line += QStringLiteral("\\x0d");
      else if (c == '\n') line += QStringLiteral("\\n");
      else if (u > 31) line += QStringLiteral("\\x%1").arg(u ^ kScrambleConstant, 2, 16, QChar('0'));
      else line += QChar(c);
    }
    out += line + QStringLiteral("\"\n");
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform while QApplication is constructed, so this must come first. It lets the
  // tool run without a display; a value already set is kept.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Checked after QApplication is constructed, since that removes the options it recognizes from
  // argc and argv.
  if (argc != 2) {
    std::fprintf(stderr, "usage: shellmedia <resources folder>\n");
    return 2;
  }
  const QDir root(QString::fromLocal8Bit(argv[1]));
  for (const char* sub : {"images", "sounds", "strings"}) root.mkpath(QString::fromLatin1(sub));
  // The chain stops at the first failure; files written before it stay in place.
  const bool ok = Save(Splash(), root.filePath("images/bitmap_290.png")) &&
                  Save(AboutPicture(), root.filePath("images/bitmap_196.png")) &&
                  Save(Icon(), root.filePath("images/icon_128.png")) &&
                  Save(Chime(), root.filePath("sounds/wave_200.wav")) &&
                  Save(CreditsText().toUtf8(), root.filePath("strings/credits.txt"));
  if (!ok) std::fprintf(stderr, "shellmedia: a file could not be written\n");
  return ok ? 0 : 1;
}
