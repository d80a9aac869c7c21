// "Define Voice Colors" (216) and "Define Hidden Symbols Color" (20781) over the colours of the
// score view settings, with their owner-drawn colour lists.
#pragma once

#include <QComboBox>
#include <QDialog>

#include "platform/win_types.h"

// A list of colour swatches: the nine standard colours and a last item, "Other...", holding the
// list's own colour, which the colour dialog changes.
class CColorComboBox : public QComboBox {
 public:
  static const COLORREF kStandard[9];
  explicit CColorComboBox(QWidget* parent = nullptr);
  // The last item takes the colour; the first item of that colour is selected. Its index.
  int SetColor(COLORREF color);
  COLORREF GetColor() const;
  COLORREF LastColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void OnActivated(int index);
};

class CVoiceColorsDlg : public QDialog {
 public:
  static constexpr int kVoiceTemplate = 216, kHiddenTemplate = 20781, kFirstList = 1136, kReset = 1024;
  explicit CVoiceColorsDlg(int templateId = kVoiceTemplate, QWidget* parent = nullptr);
  // The score view settings indexes (32-bit) of the five lists: voices 1-4, then the fifth colour.
  const int* Indexes() const { return indexes_; }
  CColorComboBox* List(int i) const { return lists_[i]; }
  // The defaults; with Shift and Ctrl held, voice 1's colour in every list.
  void OnReset(Qt::KeyboardModifiers keys);
  void accept() override;

 private:
  int indexes_[5];
  CColorComboBox* lists_[5];
};

// Runs the dialog for a template; false on Cancel.
bool RunVoiceColorsDialog(int templateId, QWidget* parent = nullptr);
