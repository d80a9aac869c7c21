// The program's colour chooser: the platform colour dialog over the program's one table of 16
// custom colours (CustomColours), which it shows and takes back on every run.
#pragma once

#include <QColorDialog>

#include "platform/win_types.h"

class COVColorDlg : public QColorDialog {
 public:
  // The initial colour (top byte cleared) is added to the custom colours.
  explicit COVColorDlg(COLORREF initial, unsigned flags = 0, QWidget* parent = nullptr);
  // Runs the dialog (RunModal); on OK the chosen colour joins the custom colours. QDialog's code.
  int DoModal();
  COLORREF GetColor() const;
  unsigned Flags() const { return flags_; }

 private:
  unsigned flags_;
  COLORREF shown_[16] = {};
};

// The colour dialog on *colour: true and the chosen colour on OK, false and *colour kept otherwise.
bool RunColorDialog(COLORREF* colour, QWidget* parent = nullptr);
