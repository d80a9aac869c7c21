#include "score/tools/color_dialog.h"

#include "platform/ui/draw_context.h"
#include "platform/ui/modal.h"
#include "score/engine/engine_state.h"

namespace {
constexpr COLORREF kCustomFree = 0xFFFFFFFFu;
constexpr COLORREF kCustomWhite = 0x00FFFFFFu;
}  // namespace

COVColorDlg::COVColorDlg(COLORREF initial, unsigned flags, QWidget* parent)
    : QColorDialog(parent), flags_(flags) {
  setOption(QColorDialog::DontUseNativeDialog);
  initial &= 0x00FFFFFFu;
  AddCustomColor(initial);
  setCurrentColor(ToQColor(initial));
}

int COVColorDlg::DoModal() {
  // The platform's custom colours are the program's table for this run; free entries show white.
  for (int i = 0; i < 16; ++i) {
    shown_[i] = CustomColours[i] == kCustomFree ? kCustomWhite : CustomColours[i];
    QColorDialog::setCustomColor(i, ToQColor(shown_[i]));
  }
  const int result = RunModal(*this);
  // Entries the user changed in the dialog come back; the others keep their own value (a free
  // entry stays free).
  for (int i = 0; i < 16; ++i) {
    const COLORREF now = FromQColor(QColorDialog::customColor(i)) & 0x00FFFFFFu;
    if (now != shown_[i]) CustomColours[i] = now;
  }
  if (result == QDialog::Accepted) AddCustomColor(GetColor());
  return result;
}

COLORREF COVColorDlg::GetColor() const { return FromQColor(currentColor()) & 0x00FFFFFFu; }

bool RunColorDialog(COLORREF* colour, QWidget* parent) {
  if (!colour) return false;
  COVColorDlg dialog(*colour, 0, parent);
  if (dialog.DoModal() != QDialog::Accepted) return false;
  *colour = dialog.GetColor();
  return true;
}
