// The MIDI pickers: combo and list boxes that fill themselves with MIDI vocabulary (channel slots
// with their colours, note values, programs, key signatures, modes, ports, pitches, devices) and the
// value edit of typed values. In the event list they are in-place editors of a cell: the event loads
// its value into them and they store it back, in one undo group, when the user leaves them.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <algorithm>
#include <functional>

#include "midi/model/song_edit_services.h"

class CMidiEvent;
class CMidiTrack;
class MidiDocumentCore;
class QKeyEvent;

// What the in-place editors ask of the event list that holds them.
class MidiEditorList {
 public:
  virtual ~MidiEditorList() = default;
  // The widget the editors sit on.
  virtual QWidget* ListWidget() = 0;
  // The rectangle of the event's cell in the column (list coordinates).
  virtual QRect CellRect(const CMidiEvent& event, int column) = 0;
  // The event's row, -1 when the list does not show it.
  virtual int FindItem(const CMidiEvent& event) = 0;
  // Closes the row's editors (storing their values first when `store`).
  virtual void CloseEditors(CMidiEvent* event, bool store) = 0;
  // The column whose editor gets the focus when the list next builds a row's editors.
  virtual void SetFocusColumn(int column) = 0;
  // Deselects every row; `row` becomes the caret and is selected.
  virtual void SelectOnlyRow(int row) = 0;
  // Page Up, Page Down, Up or Down typed in an editor: the list moves between rows.
  virtual void MoveByKey(int key) = 0;
  // False for a dialog that holds the editors: they check what is typed but store nothing
  // themselves (the dialog's OK does) and leave Enter, Escape, Tab and the arrows to the dialog.
  virtual bool EditsInPlace() const { return true; }
};

// The error beep of the pickers; tests record it. Returns the previous hook (null: the system beep).
using MidiBeepHook = std::function<void()>;
MidiBeepHook SetMidiBeepHook(MidiBeepHook hook);
void MidiErrorBeep();

// Where a picker belongs: the document, the owner (the event list or a view), the track, and the
// event and column it edits.
struct MidiPickerTarget {
  MidiDocumentCore* document = nullptr;
  MidiEditorList* owner = nullptr;
  int track = 0;
  CMidiEvent* event = nullptr;
  int column = 10;
  void* view = nullptr;  // the view that owns the editing (the sender of its updates)
};

class CMidiComboBox : public QComboBox, public MidiColumnEditor {
 public:
  static constexpr int kCellId = 20877;
  explicit CMidiComboBox(QWidget* parent = nullptr);

  // Placed over the cell: the drop-down reaches 12 cell heights, the field is the cell height - 6.
  virtual bool CreateInCell(const QRect& cell, MidiEditorList* list, CMidiEvent* event, int column, int track);

  const MidiPickerTarget& target() const { return target_; }
  void SetTarget(const MidiPickerTarget& target) { target_ = target; }

  // MidiColumnEditor: the selected item's text.
  std::string Text() const override;
  void SetText(const std::string& text) override;
  void* OwnerView() const override { return target_.view; }

  // Stores the choice into the event in one undo group, then selects the event's row.
  void Commit();

 protected:
  bool event(QEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void StartFill();
  void EndFill();

  MidiPickerTarget target_;
};

class CMidiPickerListBox : public QListWidget, public MidiColumnEditor {
 public:
  explicit CMidiPickerListBox(QWidget* parent = nullptr);
  virtual bool CreateInCell(const QRect& cell, MidiEditorList* list, CMidiEvent* event, int column, int track);
  const MidiPickerTarget& target() const { return target_; }
  void SetTarget(const MidiPickerTarget& target) { target_ = target; }
  std::string Text() const override;
  void SetText(const std::string& text) override;
  void* OwnerView() const override { return target_.view; }

 protected:
  bool event(QEvent* event) override;
  MidiPickerTarget target_;
};

// What the channel picker asks of the view it sits in (the piano roll's corner).
class ChannelPickerView {
 public:
  virtual ~ChannelPickerView() = default;
  // The key strip's width and the ruler's height in pixels.
  virtual int PickerStripWidth() const = 0;
  virtual int PickerRulerHeight() const = 0;
  // While set the picker's items keep their default size, 64 by 12.
  virtual bool PickerDefaultItemSize() const { return false; }
  // Step-time recording runs (not paused): the step keys typed in the picker go to the view.
  virtual bool PickerStepRecording() const { return false; }
};

// Channel slots 1..N of the current track with their colour swatches.
class CChanComboBox : public CMidiComboBox {
 public:
  static constexpr int kCellId = 20876;
  static constexpr int kViewId = 20887;
  explicit CChanComboBox(QWidget* parent = nullptr);
  bool CreateInCell(const QRect& cell, MidiEditorList* list, CMidiEvent* event, int column, int track) override;
  // The picker of a view (a ChannelPickerView) in its corner above the key strip, for the track;
  // items `height` - 5 pixels high, the first one selected.
  bool CreateForView(QWidget* view, int width, int height, int track);
  // Items `height` - 5 pixels high (at least 3); the control `width` by `height` at 0, 0.
  void SetRowHeight(int width, int height);
  // An item's size: the key strip's width by three quarters of the ruler's height in a view, else 64 by 12.
  QSize MeasureItem() const;
  int ItemHeight() const { return itemHeight_; }
  ChannelPickerView* PickerView() const { return view_; }
  // Makes the picker show this track's slots from now on.
  void SetTrack(int track);
  void FillChannels(int first);
  int Channel() const override;
  void SetChannel(int channel) override;

  // A key the view takes from its picker during step-time recording: the keypad's keys, Left,
  // Right and Delete.
  static bool IsStepKey(const QKeyEvent& key);

 protected:
  // The selection field shows its item as the list does.
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  ChannelPickerView* view_ = nullptr;
  int itemHeight_ = 12;
};

class CChanListBox : public CMidiPickerListBox {
 public:
  explicit CChanListBox(QWidget* parent = nullptr);
  bool CreateInCell(const QRect& cell, MidiEditorList* list, CMidiEvent* event, int column, int track) override;
  void FillChannels(int first);
  int Channel() const override;
  void SetChannel(int channel) override;
};

// Paints one channel slot item: the number, and a colour swatch when the item is at least four
// average character widths wide; slot 0 shows the "no channel" bitmap. Returns whether a swatch was drawn.
bool DrawChannelItem(QPainter& painter, const QRect& rect, int slot, bool highlighted, bool listStyle,
                     const CMidiTrack* track);

class CNoteValueCombo : public CMidiComboBox {
 public:
  using CMidiComboBox::CMidiComboBox;
  bool CreateInCell(const QRect& cell, MidiEditorList* list, CMidiEvent* event, int column, int track) override;
  void Fill();
};

// "7 b" (-7) to "7 #" (7).
class CKeySignatureCombo : public CMidiComboBox {
 public:
  using CMidiComboBox::CMidiComboBox;
  bool CreateInCell(const QRect& cell, MidiEditorList* list, CMidiEvent* event, int column, int track) override;
  void Fill();
  int Choice() const override { return currentIndex() < 0 ? kNoChoice : currentIndex() - 7; }
  void SetChoice(int sharps) override { setCurrentIndex(std::clamp(sharps, -7, 7) + 7); }
};

// Major (0) and minor (1).
class CKeyModeCombo : public CMidiComboBox {
 public:
  using CMidiComboBox::CMidiComboBox;
  bool CreateInCell(const QRect& cell, MidiEditorList* list, CMidiEvent* event, int column, int track) override;
  void Fill();
  int Choice() const override { return currentIndex() < 0 ? kNoChoice : currentIndex(); }
  void SetChoice(int mode) override { setCurrentIndex(mode ? 1 : 0); }
};

class CPortCombo : public CMidiComboBox {
 public:
  using CMidiComboBox::CMidiComboBox;
  bool CreateInCell(const QRect& cell, MidiEditorList* list, CMidiEvent* event, int column, int track) override;
  void Fill();
};

class CProgramCombo : public CMidiComboBox {
 public:
  using CMidiComboBox::CMidiComboBox;
  bool CreateInCell(const QRect& cell, MidiEditorList* list, CMidiEvent* event, int column, int track) override;
  // The 128 program names of the event's channel (track 0 and channel 255 without an event).
  void Fill(CMidiEvent* event);
  // The names of a track's channel (0-15; another channel reads as 0, track 127 as 0).
  void FillFor(int track, int channel);
};

class CPitchCombo : public CMidiComboBox {
 public:
  using CMidiComboBox::CMidiComboBox;
  bool CreateInCell(const QRect& cell, MidiEditorList* list, CMidiEvent* event, int column, int track) override;
  // Key labels of the notes 107 down to 12 under the name set of the event's channel.
  void FillForEvent(CMidiEvent* event);
  // The same for a track's channel (0-15; another channel reads as 0, track 127 as 0).
  void FillFor(int track, int channel);
  // The same under the name set of a port x 16 + channel index.
  void FillForChannel(int portChannel);
  void SelectNote(int note) { setCurrentIndex(107 - note); }
  int GetNote() const { return 107 - currentIndex(); }
  int Choice() const override { return currentIndex() < 0 ? kNoChoice : GetNote(); }
  void SetChoice(int note) override { SelectNote(std::clamp(note, 12, 107)); }

 private:
  void FillWithSet(int set);
};

class CMidiDeviceCombo : public CMidiComboBox {
 public:
  static constexpr int kAllDevices = 255;
  using CMidiComboBox::CMidiComboBox;
  // Fills the list (only refills an existing one); false when no device is enabled.
  bool Create(int selectedDevice, bool inputs, bool allDevicesOption, int labelMode = 1);
  bool Fill();
  int GetSelectedDevice() const;
  bool SelectDevice(int device);

 private:
  int selected_ = 0;
  bool inputs_ = false;
  bool allOption_ = false;
  int labelMode_ = 1;  // 0 number, 1 letter, 2 name
};

// The index of the n-th enabled device (the last enabled one when there are fewer; 0 when none).
int NthEnabledMidiDevice(int n, bool inputs);
// How many enabled devices have a lower index (one less for a device that is not enabled itself).
int EnabledMidiDeviceOrdinal(int device, bool inputs);

class CMidiValueEdit : public QLineEdit, public MidiColumnEditor {
 public:
  static constexpr int kCellId = 20872;
  explicit CMidiValueEdit(QWidget* parent = nullptr);
  bool Create(const QRect& cell, MidiEditorList* list, CMidiEvent* event, int column, int track);

  std::string Text() const override { return text().toLatin1().toStdString(); }
  void SetText(const std::string& text) override;
  void* OwnerView() const override { return target_.view; }
  const MidiPickerTarget& target() const { return target_; }
  void SetTarget(const MidiPickerTarget& target) { target_ = target; }

  // The Edit menu's Copy (57634), Cut (57635) and Paste (57637) routed to the edit: the text
  // travels through the program's clipboard; false for another command.
  bool OnEditCommand(unsigned id);
  // Copy and Cut need selected text, Paste text on the clipboard; false for another command.
  bool CanEditCommand(unsigned id) const;

 protected:
  bool event(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OnTextEdited(const QString& text);
  void Store();
  bool Active() const;
  bool InPlace() const;

  MidiPickerTarget target_;
  QString accepted_;  // the last text the event accepted
};

// The event list's editors: the channel picker for channels, else a value edit.
class MidiColumnEditors final : public ColumnEditorFactory {
 public:
  MidiColumnEditor* Create(int column, bool channelPicker, void* parent, void* view, CMidiEvent& event,
                           int track) override;
  // The pitch, key-signature and mode pickers.
  MidiColumnEditor* CreatePicker(int picker, int column, void* parent, void* view, CMidiEvent& event,
                                 int track) override;
  void Destroy(MidiColumnEditor* editor) override;
};

// Tab in an editor: the focus moves to the next sibling (or the first) and the list's focus column
// becomes column + 1.
void MoveEditorFocus(QWidget& editor, MidiEditorList* list, int column);
