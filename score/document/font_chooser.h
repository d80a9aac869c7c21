// The font chooser with effects: the toolkit's font dialog (its own, not the desktop's) with
// underline and strike-out and a colour list of the sixteen basic colours. Fonts come and go as
// logical fonts.
#pragma once

#include <QFontDialog>

#include "platform/win_types.h"

class QComboBox;

class CFontEffectsDlg : public QFontDialog {
 public:
  CFontEffectsDlg(const LOGFONT& font, COLORREF color, QWidget* parent = nullptr);
  // The chosen font as a logical font, the starting one's other fields kept.
  LOGFONT ChosenLogFont() const;
  COLORREF ChosenColor() const;
  QComboBox* ColorList() const { return colors_; }

  // The sixteen colours of the list, in order.
  static const COLORREF kColors[16];

 private:
  LOGFONT start_;
  double startPoints_ = 0;  // the size shown first: kept as the starting height while unchanged
  QComboBox* colors_;
};

// Runs the chooser on `font` and `color`; both replaced on OK.
bool ChooseFontWithEffects(LOGFONT* font, COLORREF* color, QWidget* parent = nullptr);
