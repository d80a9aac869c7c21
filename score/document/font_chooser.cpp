/*
 * Lets the user pick a font and a colour in one dialog, taking and returning them as a LOGFONT and
 * a COLORREF. ChooseFontWithEffects runs the dialog; its constructor converts the starting values
 * and adds the colour list to Qt's font dialog, and the Chosen methods convert the selection back.
 * The starting font is kept, so that fields the dialog does not offer survive the round trip.
 */
#include "score/document/font_chooser.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <algorithm>
#include <cstdlib>

#include "platform/ui/draw_context.h"
#include "platform/ui/modal.h"

const COLORREF CFontEffectsDlg::kColors[16] = {
    RGB(0, 0, 0),     RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),   RGB(0, 0, 128),   RGB(128, 0, 128),
    RGB(0, 128, 128), RGB(128, 128, 128), RGB(192, 192, 192), RGB(255, 0, 0), RGB(0, 255, 0), RGB(255, 255, 0),
    RGB(0, 0, 255),   RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};

namespace {

// In the order of kColors: the constructor pairs the two arrays by index.
const char* const kColorNames[16] = {"Black", "Maroon", "Green", "Olive", "Navy", "Purple", "Teal", "Gray",
                                     "Silver", "Red", "Lime", "Yellow", "Blue", "Fuchsia", "Aqua", "White"};

}  // namespace

CFontEffectsDlg::CFontEffectsDlg(const LOGFONT& font, COLORREF color, QWidget* parent)
    : QFontDialog(parent), start_(font) {
  // The colour row is added to the layout of Qt's own dialog, which a native one would not show.
  setOption(QFontDialog::DontUseNativeDialog);
  setWindowTitle(QStringLiteral("Font"));
  DcFont dcFont;
  dcFont.CreateFontIndirect(font);
  setCurrentFont(dcFont.ToQFont());
  // Read back from the dialog, not computed from the height, so that the later comparison is with
  // the size the dialog really took.
  startPoints_ = currentFont().pointSizeF();
  colors_ = new QComboBox(this);
  colors_->setObjectName(QStringLiteral("colors"));
  int current = -1;
  for (int i = 0; i < 16; ++i) {
    QPixmap swatch(24, 12);
    swatch.fill(ToQColor(kColors[i]));
    // The colour travels as the item's data, which ChosenColor reads back; the custom entry
    // therefore needs no special case.
    colors_->addItem(QIcon(swatch), QString::fromLatin1(kColorNames[i]), static_cast<uint>(kColors[i]));
    if (kColors[i] == color) current = i;
  }
  // A colour outside the list is kept as a custom entry.
  if (current < 0) {
    QPixmap swatch(24, 12);
    swatch.fill(ToQColor(color));
    colors_->addItem(QIcon(swatch), QStringLiteral("Custom"), static_cast<uint>(color));
    current = colors_->count() - 1;
  }
  colors_->setCurrentIndex(current);
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
    const int row = grid->rowCount();
    auto* label = new QLabel(QStringLiteral("Colo&r:"), this);
    label->setBuddy(colors_);
    grid->addWidget(label, row, 0);
    grid->addWidget(colors_, row + 1, 0);
  }
}

LOGFONT CFontEffectsDlg::ChosenLogFont() const {
  const QFont font = currentFont();
  LOGFONT lf = start_;
  // Cut one byte short of the field, so that a terminating zero is left after the copy.
  const QByteArray face = font.family().toLatin1().left(static_cast<int>(sizeof lf.lfFaceName) - 1);
  std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), '\0');
  std::copy(face.begin(), face.end(), lf.lfFaceName);
  // Points become pixels at 96 per inch, negative as LOGFONT expects for a character height: 12
  // points give -16, and 10 points give 13.33, rounded to -13.
  if (start_.lfHeight != 0 && font.pixelSize() <= 0 && font.pointSizeF() == startPoints_) {
    // The size list holds whole points: an unchanged size keeps the exact starting height.
  } else if (font.pixelSize() > 0) lf.lfHeight = -font.pixelSize();
  else if (font.pointSizeF() > 0) lf.lfHeight = -static_cast<int32_t>(font.pointSizeF() * 96 / 72 + 0.5);
  // Weights are reduced to two: bold and heavier become 700, everything lighter 400.
  lf.lfWeight = font.weight() >= QFont::Bold ? 700 : 400;
  lf.lfItalic = font.italic() ? 1 : 0;
  lf.lfUnderline = font.underline() ? 1 : 0;
  lf.lfStrikeOut = font.strikeOut() ? 1 : 0;
  return lf;
}

COLORREF CFontEffectsDlg::ChosenColor() const { return static_cast<COLORREF>(colors_->currentData().toUInt()); }

// Returns false for a null argument or a cancelled dialog, and leaves both values untouched then.
bool ChooseFontWithEffects(LOGFONT* font, COLORREF* color, QWidget* parent) {
  if (!font || !color) return false;
  CFontEffectsDlg dialog(*font, *color, parent);
  if (RunModal(dialog) != QDialog::Accepted) return false;
  *font = dialog.ChosenLogFont();
  *color = dialog.ChosenColor();
  return true;
}
