// The drum style definition dialog (274, no caption): a new drum style cut from a range of measures
// of a MIDI document, from the channel-10 notes of one track or of all, saved as a style file.
#pragma once

#include <QDialog>

#include "score/document/drum_style.h"

class MidiDocBase;
class QComboBox;
class QLineEdit;
class QSpinBox;

class CDrumStyleDefinitionDlg : public QDialog {
 public:
  enum ControlId {
    kNameId = 1172,
    kGenreId = 1171,
    kTrackId = 20996,
    kBeginId = 1167,
    kLengthId = 1169,
  };
  static constexpr int kAllTracks = 127;

  explicit CDrumStyleDefinitionDlg(MidiDocBase& doc, QWidget* parent = nullptr);

  QLineEdit* nameEdit() const { return name_; }
  QComboBox* genreList() const { return genre_; }
  QComboBox* trackList() const { return track_; }
  QSpinBox* beginEdit() const { return begin_; }
  QSpinBox* lengthEdit() const { return length_; }
  // The style made by the last Generate.
  const CDrumData& style() const { return style_; }

  // The arrows' ranges from the song's measures: the beginning 1 to n, the length 1 to the
  // measures left from the beginning.
  void UpdateRanges();
  // "Generate >>>": the style of the range, saved; the dialog stays open on a refused or existing
  // name the user keeps, a range without drum notes, or a failed save.
  void accept() override;

 private:
  // The channel-10 note-ons of the source range as hits; false when there are none.
  bool CollectHits(CDrumData& style) const;
  int SongMeasures() const;

  MidiDocBase& doc_;
  CDrumData style_;
  QLineEdit* name_;
  QComboBox* genre_;
  QComboBox* track_;
  QSpinBox* begin_;
  QSpinBox* length_;
};

// Runs the dialog for the document; true when a style was saved.
bool RunDrumStyleDefinition(MidiDocBase& doc, QWidget* parent);
