// What the song's editing operations ask of the MIDI views, which live above the model: a view's
// track for a range selection, the in-place editors of the event list and the instrument and key
// names (each has a null service until the views install theirs), and the values of the File
// Settings dialog.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// A view that takes part in a range selection.
class MidiRangeView {
 public:
  virtual ~MidiRangeView() = default;
  // The track the view shows, 127 for none.
  virtual int ShownTrack() const = 0;
  // The marker-hiding and no-drawing state flags; either set keeps the view's track out.
  virtual bool HidesMarkers() const = 0;
  virtual bool DrawsNothing() const = 0;
};

// The values of the File Settings dialog, filled from the song and read back on OK.
struct FileSettingsValues {
  // The instrument identification systems the dialog offers and the program name set of each;
  // kOtherSystem stands for ports and channels that name their programs differently.
  enum Identification { kGeneralMidi = 0, kMt32 = 1, kNumeric = 2, kOtherSystem = 3 };
  static constexpr int kIdentificationSets[3] = {0, 1, 4};

  int keyIndex = 7;  // sharps or flats + 7
  bool minor = false;
  int numeratorIndex = 3;  // numerator - 1
  int denominatorPower = 2;
  int clocks = 24;
  int thirtySeconds = 8;
  int beatsPerMinute = 120;  // of the denominator's note value
  std::string timeBase = "96";  // ticks per quarter note
  int identification = kGeneralMidi;
};

// An in-place editor of one event-list column: a text field, or the channel picker of column 1.
class MidiColumnEditor {
 public:
  virtual ~MidiColumnEditor() = default;
  virtual std::string Text() const = 0;
  virtual void SetText(const std::string& text) = 0;
  // The channel picker's choice (0-15); -1 for a text editor.
  virtual int Channel() const { return -1; }
  virtual void SetChannel(int /*channel*/) {}
  // A value picker's choice (a pitch, a key's sharps or flats, a mode); kNoChoice for the others.
  static constexpr int kNoChoice = -32768;
  virtual int Choice() const { return kNoChoice; }
  virtual void SetChoice(int /*value*/) {}
  // The view that owns the editor (the sender of its updates).
  virtual void* OwnerView() const { return nullptr; }
};

class CMidiEvent;
class ColumnEditorFactory {
 public:
  virtual ~ColumnEditorFactory() = default;
  // A channel picker (`channelPicker`) or a value edit for the column; null: no editor.
  virtual MidiColumnEditor* Create(int /*column*/, bool /*channelPicker*/, void* /*parent*/, void* /*view*/,
                                   CMidiEvent& /*event*/, int /*track*/) {
    return nullptr;
  }
  // A value picker of a column: the pitches 107 down to 12, the key signatures "7 b" to "7 #", or
  // the two modes. Null: the column edits as text.
  enum Picker { kPitchPicker = 1, kKeyPicker = 2, kModePicker = 3 };
  virtual MidiColumnEditor* CreatePicker(int /*picker*/, int /*column*/, void* /*parent*/, void* /*view*/,
                                         CMidiEvent& /*event*/, int /*track*/) {
    return nullptr;
  }
  virtual void Destroy(MidiColumnEditor* editor) { delete editor; }
};
ColumnEditorFactory& TheColumnEditorFactory();
ColumnEditorFactory* SetColumnEditorFactory(ColumnEditorFactory* factory);

// Program names and key labels under a track's instrument name set for a channel.
class EventListNamesService {
 public:
  virtual ~EventListNamesService() = default;
  // The null service: the program number counted from 1.
  virtual std::string ProgramName(int track, int channel, int program);
  // The null service: the note name with its octave ("C-5" for 60).
  virtual std::string KeyLabel(int track, int channel, int note);
};
EventListNamesService& TheEventListNamesService();
EventListNamesService* SetEventListNamesService(EventListNamesService* service);
