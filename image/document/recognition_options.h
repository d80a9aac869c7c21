// The recognition options of the score document settings and their two dialogs' controls: the
// exchange between the fields and the controls, the dependent controls, and the Recognition
// Options dialog shown after a scan.
#pragma once

#include <QDialog>

class QWidget;

// Controls of the options (the same ids in both dialogs).
namespace recognition_option_ids {
enum : int {
  kAutoPreview = 1040, kText = 1041, kBit2 = 1042, kTriplets = 1043, kEndings = 1044, kHymnal = 1046, kPedals = 1048,
  kBowings = 1049, kImplied = 1050, kLyricsUnderLast = 1051, kHeavyBeams = 1053, kJoinOffsetVoices = 1138,
  kPartLinking = 1139, kFretboardStrings = 1140, kTextLanguage = 1141, kFretboardLabel = 1173,
};
}  // namespace recognition_option_ids

// Offsets of the fields in the score document settings record.
namespace recognition_option_fields {
constexpr int kPassMode = 40, kTextLanguage = 41, kFlags = 42, kJoinOffsetVoices = 46, kPartLinking = 47,
              kFretboardStrings = 48, kHeavyBeams = 108;
}  // namespace recognition_option_fields

// Adds the option controls (check boxes and combo boxes, named by their ids) to a dialog.
void AddRecognitionOptionControls(QWidget* dialog);
// With store false the fields go into the controls, with store true the controls into the fields.
void ExchangeRecognitionOptions(QWidget* dialog, bool store);
// "Implied" only with "Triplets"; the lyrics placement and the language only with "Text".
void EnableDependentOptions(QWidget* dialog);

class CRecognitionOptionsDlg : public QDialog {
  Q_OBJECT

 public:
  enum { kTemplateId = 20783 };
  explicit CRecognitionOptionsDlg(QWidget* parent = nullptr);

 protected:
  // OK and Cancel both store the options.
  void accept() override;
  void reject() override;
};
