/*
 * Checks the combo boxes and the in-place value edit that the MIDI views use for events, channels,
 * pitches, programs and devices. Picker contents are compared with device tables and masks that a
 * guard object sets up and puts back. Editors are created through an event's CreateColumnEditor,
 * which needs a registered factory, and a fake list records what they ask of it. Edits are then
 * checked in the event itself and taken back through the sequence's undo. The host view stands in
 * for a window that carries the channel picker in its corner.
 */
#include "midi_views/widgets/midi_pickers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QTest>
#include <cstring>

#include "midi/engine/instrument_names.h"
#include "midi/model/device_masks.h"
#include "midi/model/midi_device_tables.h"
#include "midi/model/tests/midi_test_support.h"
#include "platform/clipboard.h"
#include "platform/testing/scoped_service.h"

namespace {

// Output ports named "Port 0".."Port 3" and inputs "In 0".."In 2", with the given enabled masks;
// the tables and masks come back afterwards.
class DeviceTables {
 public:
  // Saves the global tables and masks before changing them. In a mask, bit n enables device n:
  // 0b101 leaves ports 0 and 2 of the four outputs enabled.
  DeviceTables(uint8_t inputMask, uint8_t outputMask) : saved_(TheMidiDeviceTables()), masks_(CurrentDeviceMasks()) {
    MidiDeviceTables& t = TheMidiDeviceTables();
    t.outputCount = 4;
    t.inputCount = 3;
    for (int i = 0; i < 4; ++i) {
      t.outputs[i] = MidiOutputPort{};
      std::snprintf(t.outputs[i].caps.name, sizeof t.outputs[i].caps.name, "Port %d", i);
      t.outputs[i].instrumentSets.push_back(MidiInstrumentSet{});
      // There are three inputs against four outputs, so the last pass fills an output only.
      if (i < 3) std::snprintf(t.inputs[i].name, sizeof t.inputs[i].name, "In %d", i);
    }
    CurrentDeviceMasks() = {inputMask, outputMask};
  }
  ~DeviceTables() {
    TheMidiDeviceTables() = saved_;
    CurrentDeviceMasks() = masks_;
  }

 private:
  MidiDeviceTables saved_;
  MidiDeviceMasks masks_;
};

QStringList Items(const QComboBox& combo) {
  QStringList items;
  for (int i = 0; i < combo.count(); ++i) items << combo.itemText(i);
  return items;
}

// An event list with one row that records what the editors ask of it.
class FakeList : public MidiEditorList {
 public:
  QWidget* ListWidget() override { return &widget; }
  // Cells are 60 pixels wide in a row at y 20, so an editor for column 5 must sit at x 300.
  QRect CellRect(const CMidiEvent&, int column) override { return {column * 60, 20, 60, 18}; }
  // Compares addresses, so only the very event put in shown is found, at row 4. Tests later expect
  // that row to be selected.
  int FindItem(const CMidiEvent& e) override { return &e == shown ? 4 : -1; }
  // Only records the call and destroys nothing, so a test can go on using the editor and has to
  // destroy it itself.
  void CloseEditors(CMidiEvent*, bool store) override {
    ++closed;
    storedOnClose = store;
  }
  void SetFocusColumn(int column) override { focusColumn = column; }
  void SelectOnlyRow(int row) override { selected = row; }
  void MoveByKey(int key) override { keys.push_back(key); }
  QWidget widget;
  CMidiEvent* shown = nullptr;
  int closed = 0;
  // Starts as true, so a false seen later proves that CloseEditors was called with false.
  bool storedOnClose = true;
  int focusColumn = -1;
  int selected = -1;
  std::vector<int> keys;
};

// Fixture with an end event at tick 1000, a beep counter and a registered editor factory. The beep
// hook is global and is put back in the destructor.
class PickerTest : public MidiDocTest {
 protected:
  PickerTest() {
    AddEnd(track, 1000);
    previousBeep_ = SetMidiBeepHook([this] { ++beeps; });
  }
  ~PickerTest() override { SetMidiBeepHook(std::move(previousBeep_)); }
  // Puts the event into the track at the given time and returns the one found at the index the
  // merge reports. Tests work with that pointer, not with the argument.
  CMidiEvent* Merge(CMidiEvent&& e, int32_t time) {
    e.set_delta(time);
    MidiMergeRecord m;
    m.track = track;
    return track->GetEventAt(e.MergeIntoTrack(m));
  }
  // Sends the key straight to the widget, so it needs no focus or visible window.
  void Key(QWidget& w, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&w, &press);
  }
  // Types at the cursor without selecting first, so a caller that wants to replace the text
  // selects it beforehand.
  void Type(QLineEdit& edit, const QString& text) {
    for (QChar c : text) QTest::keyClick(&edit, c.toLatin1());
  }
  // The in-place value edit of column 5 of a control change (controller 1, value 50) at tick 10.
  CMidiValueEdit* EditValueCell(FakeList& list, CMidiEvent*& event) {
    // The event goes into shown before the editor is created, so the list can find its row. The
    // cast gives null if the column made another kind of editor, which callers check.
    event = Merge(CControlChangeEvent(0, 1, 50), 10);
    list.shown = event;
    return dynamic_cast<CMidiValueEdit*>(event->CreateColumnEditor(5, &list, &list.widget));
  }
  int beeps = 0;

 private:
  MidiBeepHook previousBeep_;
  MidiColumnEditors editors_;
  // Declared after editors_ because members are destroyed in reverse order: the registration ends
  // while the factory still exists.
  ScopedService<ColumnEditorFactory> scopedEditors_{SetColumnEditorFactory, &editors_};
};

TEST_F(PickerTest, SimplePickersFillTheirVocabulary) {
  CNoteValueCombo notes;
  notes.Fill();
  EXPECT_EQ(Items(notes), QStringList({"1", "2", "4", "8", "16", "32", "64"}));
  CKeySignatureCombo keys;
  keys.Fill();
  // Fifteen signatures run from seven flats to seven sharps, so the row is the count of sharps
  // plus 7: one flat is row 6 and C is row 7.
  ASSERT_EQ(keys.count(), 15);
  EXPECT_EQ(keys.itemText(0), "7 b");
  EXPECT_EQ(keys.itemText(6), "1 b");
  EXPECT_EQ(keys.itemText(7), "C");
  EXPECT_EQ(keys.itemText(14), "7 #");
  CKeyModeCombo modes;
  modes.Fill();
  EXPECT_EQ(Items(modes), QStringList({"major", "minor"}));
  CPortCombo ports;
  ports.Fill();
  ASSERT_EQ(ports.count(), 32);
  EXPECT_EQ(ports.itemText(31), "32");
}

// Rows run downwards in pitch: note is 107 minus row, so row 47 is note 60 and the last row, 95,
// is note 12. Names use the octave note / 12, giving C-5 for 60 and B-2 for 35.
TEST_F(PickerTest, PitchItemsRunFromNote107DownTo12WithTheSetsLabels) {
  DeviceTables tables(1, 1);
  CPitchCombo pitches;
  pitches.FillForEvent(nullptr);
  ASSERT_EQ(pitches.count(), 96);
  pitches.SelectNote(60);
  EXPECT_EQ(pitches.currentIndex(), 47);
  EXPECT_EQ(pitches.currentText(), "C-5");
  const struct {
    int item, note;
  } cases[] = {{0, 107}, {95, 12}, {47, 60}};
  for (const auto& c : cases) {
    pitches.setCurrentIndex(c.item);
    EXPECT_EQ(pitches.GetNote(), c.note) << c.item;
  }
  // Channel 10 of port 0 plays drums with set 7: drum names inside the set's range, nothing outside.
  pitches.FillForChannel(9);
  EXPECT_EQ(pitches.itemText(107 - 35), "Acou Bass Drum");
  EXPECT_EQ(pitches.itemText(107 - 81), "Open Triangle");
  EXPECT_EQ(pitches.itemText(107 - 82), "A#-6");  // outside the named range: the note name
  // The same note 35 that was a bass drum on the drum channel is a plain note name on channel 0.
  pitches.FillForChannel(0);
  EXPECT_EQ(pitches.itemText(107 - 35), "B-2");
}

TEST_F(PickerTest, ProgramPickerNamesByTheChannelsNameSet) {
  DeviceTables tables(1, 1);
  // 0x0200 has only bit 9 set, which marks channel 9 as the drum channel. That channel uses name
  // set 7 and the others set 1, as the checks at the end show.
  TheMidiDeviceTables().outputs[0].instrumentSets[0] = MidiInstrumentSet{1, 7, 0x0200};
  CMidiEvent* drums = Merge(CControlChangeEvent(9, 1, 1), 10);
  CMidiEvent* melodic = Merge(CControlChangeEvent(0, 1, 1), 20);
  CProgramCombo programs;
  const struct {
    CMidiEvent* event;
    const char* first;
    const char* last;
  } cases[] = {
      {drums, "Grand Piano", "Gun Shot"},       // the drum set 7 names programs the General MIDI way
      {melodic, "Acou Piano 1", "Jungle Tune"},  // set 1
      {nullptr, "Acou Piano 1", "Jungle Tune"},  // no event: track 0 with channel 255 read as 0
  };
  for (const auto& c : cases) {
    // One combo is filled three times, so the count of 128 also shows that Fill replaces the old
    // items.
    programs.Fill(c.event);
    ASSERT_EQ(programs.count(), 128);
    EXPECT_EQ(programs.itemText(0), c.first);
    EXPECT_EQ(programs.itemText(127), c.last);
  }
  EXPECT_EQ(track->GetInstrumentNameSet(9), 7);
  EXPECT_EQ(track->GetInstrumentNameSet(0), 1);
  EXPECT_EQ(track->GetInstrumentNameBase(0), -1);
}

TEST_F(PickerTest, DeviceListsOfferTheEnabledDevices) {
  {
    // The two halves are separate scopes, so these tables are put back before the second set is
    // installed.
    DeviceTables tables(1, 0b101);
    CMidiDeviceCombo devices;
    ASSERT_TRUE(devices.Create(CMidiDeviceCombo::kAllDevices, false, true, 1));
    EXPECT_EQ(Items(devices), QStringList({"All devices", "A", "C"}));
    EXPECT_EQ(devices.itemData(0).toInt(), 255);
    // Item data holds the device number, not the row. With port 1 disabled, device 2 happens to be
    // row 2 here because of "All devices", but row 1 in the list of names below.
    EXPECT_EQ(devices.itemData(2).toInt(), 2);
    EXPECT_EQ(devices.GetSelectedDevice(), 255);
    EXPECT_TRUE(devices.SelectDevice(2));
    // Selecting a disabled device fails and leaves the selection as it was.
    EXPECT_FALSE(devices.SelectDevice(1));
    EXPECT_EQ(devices.GetSelectedDevice(), 2);
    ASSERT_TRUE(devices.Create(2, false, false, 2));
    EXPECT_EQ(Items(devices), QStringList({"Port 0", "Port 2"}));
    EXPECT_EQ(devices.currentIndex(), 1);
    const struct {
      int n, nth, ordinal;
    } cases[] = {{0, 0, 0}, {1, 2, 0}, {2, 2, 1}, {5, 2, 0}};
    // The two functions run in opposite directions. Position 1 is device 2, and device 2 has
    // position 1. A position past the end gives the last enabled device, and a device that is
    // disabled or does not exist gives position 0.
    for (const auto& c : cases) {
      EXPECT_EQ(NthEnabledMidiDevice(c.n, false), c.nth) << c.n;
      EXPECT_EQ(EnabledMidiDeviceOrdinal(c.n, false), c.ordinal) << c.n;
    }
  }
  {
    DeviceTables tables(0b010, 1);
    CMidiDeviceCombo inputs;
    ASSERT_TRUE(inputs.Create(0, true, true, 0));
    EXPECT_EQ(Items(inputs), QStringList({"1"}));  // one device: no "All devices"
    CMidiDeviceCombo none;
    // With no input enabled, Create fails and adds no rows, and the lookup falls back to device 0.
    // The guard above also undoes this change of mask.
    CurrentDeviceMasks().input = 0;
    EXPECT_FALSE(none.Create(0, true, true, 1));
    EXPECT_EQ(none.count(), 0);
    EXPECT_EQ(NthEnabledMidiDevice(0, true), 0);
  }
}

TEST_F(PickerTest, ValueEditUndoesRefusedKeysEscRestoresLeavingStoresInOneGroup) {
  FakeList list;
  CMidiEvent* cc = nullptr;
  auto* edit = EditValueCell(list, cc);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->parentWidget(), &list.widget);
  EXPECT_EQ(edit->geometry(), QRect(300, 20, 60, 18));
  const QString loaded = QString::fromStdString(cc->GetColumnText(5));
  EXPECT_EQ(edit->text(), loaded);

  edit->selectAll();
  // The 7 replaces the selected text. The x is refused with one beep and leaves the 7 in place.
  Type(*edit, "7x");
  EXPECT_EQ(edit->text(), "7");
  EXPECT_EQ(beeps, 1);
  Key(*edit, Qt::Key_Escape);
  EXPECT_EQ(edit->text(), loaded);
  EXPECT_FALSE(edit->isModified());
  EXPECT_EQ(list.closed, 0);  // the editor stays open

  // Up and down belong to the list, not to the edit. Pending events are run first because the key
  // may reach the list only after the handler returns.
  Key(*edit, Qt::Key_Down);
  QCoreApplication::processEvents();
  EXPECT_EQ(list.keys, std::vector<int>({Qt::Key_Down}));
  Key(*edit, Qt::Key_Tab);
  // The editor stands in column 5, so Tab asks for the next one, 6.
  EXPECT_EQ(list.focusColumn, 6);

  edit->selectAll();
  Type(*edit, "64");
  QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
  // Losing focus writes 64 into the event. The list is then told to close its editors without
  // storing, since the value is already in.
  QApplication::sendEvent(edit, &out);
  EXPECT_EQ(static_cast<CChannelEvent*>(cc)->data2(), 64);
  EXPECT_EQ(list.closed, 1);
  EXPECT_FALSE(list.storedOnClose);
  EXPECT_EQ(list.selected, 4);
  // One undo group must bring back the 50, so the edit was recorded as a single step.
  doc.sequence.undo().ApplyGroup(nullptr);
  EXPECT_EQ(static_cast<CChannelEvent*>(cc)->data2(), 50);
  cc->DestroyColumnEditor(edit);
  // Runs posted deletions now, while the list and its widget are still alive. No event loop would
  // do it in a test.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(PickerTest, ValueEditWithoutAnEventIsAPlainEdit) {
  CMidiValueEdit edit;
  edit.show();
  // Without an event there is no column to check against: letters stay, Escape restores nothing
  // and no beep sounds.
  Type(edit, "ab");
  Key(edit, Qt::Key_Escape);
  EXPECT_EQ(edit.text(), "ab");
  EXPECT_EQ(beeps, 0);
}

TEST_F(PickerTest, ChannelPickerEditsTheChannelColumn) {
  CMidiEvent* cc = Merge(CControlChangeEvent(3, 1, 50), 10);
  FakeList list;
  list.shown = cc;
  MidiColumnEditors factory;
  ScopedService scoped(SetColumnEditorFactory, &factory);
  auto* picker = dynamic_cast<CChanComboBox*>(cc->CreateColumnEditor(1, &list, &list.widget));
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->count(), 16);
  // Item data counts channels from 1 while the event counts from 0, so channel 3 shows 4, and row
  // 6 below stores 6.
  EXPECT_EQ(picker->currentData().toInt(), 4);
  picker->setCurrentIndex(6);
  // Qt emits activated only for a choice by the user, not for setCurrentIndex, so the test emits
  // it to trigger the store.
  emit picker->activated(6);
  EXPECT_EQ(cc->GetChannel(), 6);
  EXPECT_EQ(list.selected, 4);
  doc.sequence.undo().ApplyGroup(nullptr);
  EXPECT_EQ(cc->GetChannel(), 3);
  cc->DestroyColumnEditor(picker);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(PickerTest, NarrowChannelItemsHaveNoSwatch) {
  QImage image(80, 16, QImage::Format_RGB32);
  QPainter painter(&image);
  const int average = painter.fontMetrics().averageCharWidth();
  const struct {
    int width;
    bool swatch;
  } cases[] = {{4 * average - 1, false}, {4 * average, true}, {64, true}};
  // The swatch needs a width of four average characters. The first two cases lie one pixel apart
  // on either side of that limit, and the last leaves its drawing in the image for the colour
  // check below.
  for (const auto& c : cases) {
    image.fill(Qt::gray);
    EXPECT_EQ(DrawChannelItem(painter, QRect(0, 0, c.width, 16), 4, false, false, track), c.swatch) << c.width;
  }
  // Slot 4's swatch is the voice colour of voice 3, blue.
  EXPECT_EQ(track->GetVoiceColor(3), 0xFF0000u);
  // The voice colour keeps blue in its high byte, so 0xFF0000 appears on screen as red 0, green 0,
  // blue 255.
  EXPECT_EQ(image.pixelColor(5 * average, 8), QColor(0, 0, 255));
}

// A view with a key strip and a ruler whose corner takes the channel picker.
struct PickerHostView : QWidget, ChannelPickerView {
  // The test changes these between calls, to see that MeasureItem asks the view afresh and keeps
  // no earlier size.
  int strip = 100, ruler = 20;
  bool defaultSize = false, stepping = false;
  std::vector<int> keys;  // the keys the view was given
  int PickerStripWidth() const override { return strip; }
  int PickerRulerHeight() const override { return ruler; }
  bool PickerDefaultItemSize() const override { return defaultSize; }
  bool PickerStepRecording() const override { return stepping; }
  void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

TEST_F(PickerTest, TheViewsChannelPickerFillsTheCornerAboveTheKeyStrip) {
  PickerHostView view;
  auto* picker = new CChanComboBox;
  // The picker becomes a child of the view, which deletes it, so the test does not.
  ASSERT_TRUE(picker->CreateForView(&view, 100, 20, 1));
  EXPECT_EQ(picker->parentWidget(), &view);
  EXPECT_EQ(picker->objectName(), "20887");
  EXPECT_EQ(picker->geometry(), QRect(0, 0, 100, 20));
  EXPECT_EQ(picker->ItemHeight(), 15);
  EXPECT_EQ(picker->count(), 16);
  EXPECT_EQ(picker->currentIndex(), 0);
  EXPECT_EQ(picker->currentData().toInt(), 1);
  // Items: the strip's width by three quarters of the ruler, unless the view keeps the default.
  EXPECT_EQ(picker->MeasureItem(), QSize(100, 15));
  view.ruler = 30;
  view.strip = 70;
  // Three quarters of 30 is 22.5, cut to 22.
  EXPECT_EQ(picker->MeasureItem(), QSize(70, 22));
  view.defaultSize = true;
  EXPECT_EQ(picker->MeasureItem(), QSize(64, 12));
  // Laid out again with the corner's size; items never fall below 3 pixels.
  const struct {
    int width, height, itemHeight;
  } rows[] = {{70, 30, 25}, {80, 6, 3}, {120, 8, 3}, {90, 9, 4}};
  // The item height is the picker's height less 5, but at least 3: 30 gives 25 and 9 gives 4,
  // while 6 and 8 both give 3.
  for (const auto& r : rows) {
    picker->SetRowHeight(r.width, r.height);
    EXPECT_EQ(picker->geometry(), QRect(0, 0, r.width, r.height)) << r.height;
    EXPECT_EQ(picker->ItemHeight(), r.itemHeight) << r.height;
  }
  // A widget that is no picker view gets no picker; a cell's picker measures 64 by 12.
  QWidget plain;
  CChanComboBox other;
  // Creation fails because a plain QWidget does not implement ChannelPickerView.
  EXPECT_FALSE(other.CreateForView(&plain, 100, 20, 1));
  EXPECT_EQ(other.MeasureItem(), QSize(64, 12));
  // The field shows the selected slot with its swatch.
  view.resize(200, 100);
  picker->SetRowHeight(100, 20);
  picker->setCurrentIndex(3);
  const QImage shot = picker->grab().toImage();
  bool blue = false;
  // Row 10 is the middle of the 20-pixel field. Slot 3 has the blue voice colour, so one blue
  // pixel there proves the swatch was drawn.
  for (int x = 0; x < shot.width() && !blue; ++x) blue = shot.pixelColor(x, 10) == QColor(0, 0, 255);
  EXPECT_TRUE(blue);
}

TEST_F(PickerTest, ValueEditCopyCutAndPasteGoThroughTheClipboardAndAreChecked) {
  InProcessClipboard clipboard;
  // Declared after the clipboard, so the service is unregistered before the object goes away.
  ScopedService<ClipboardService> scopedClipboard{SetClipboardService, &clipboard};
  FakeList list;
  CMidiEvent* cc = nullptr;
  auto* edit = EditValueCell(list, cc);
  ASSERT_NE(edit, nullptr);
  const QString loaded = edit->text();
  ASSERT_FALSE(loaded.isEmpty());
  // Nothing selected, nothing on the clipboard: all three are disabled.
  edit->deselect();
  // Copy, cut and paste in that order, as their effects below show.
  for (const unsigned id : {57634u, 57635u, 57637u}) EXPECT_FALSE(edit->CanEditCommand(id)) << id;
  EXPECT_FALSE(edit->CanEditCommand(57643));
  EXPECT_FALSE(edit->OnEditCommand(57643));
  edit->selectAll();
  EXPECT_TRUE(edit->CanEditCommand(57634));
  EXPECT_TRUE(edit->OnEditCommand(57634));
  EXPECT_EQ(clipboard.Data("text/plain"), loaded.toUtf8());
  EXPECT_EQ(edit->text(), loaded);
  // Cut empties the field and marks it modified, but the event keeps its value until the edit is
  // stored.
  EXPECT_TRUE(edit->OnEditCommand(57635));
  EXPECT_TRUE(edit->text().isEmpty());
  EXPECT_TRUE(edit->isModified());
  // Paste is typed in: a number the column takes stays, letters are refused with a beep.
  clipboard.SetData("text/plain", "64");
  EXPECT_TRUE(edit->CanEditCommand(57637));
  EXPECT_TRUE(edit->OnEditCommand(57637));
  EXPECT_EQ(edit->text(), "64");
  EXPECT_EQ(beeps, 0);
  // The paste would replace the selected 64, so its refusal must also bring the replaced text
  // back.
  edit->selectAll();
  clipboard.SetData("text/plain", "x");
  EXPECT_TRUE(edit->OnEditCommand(57637));
  EXPECT_EQ(edit->text(), "64");
  EXPECT_EQ(beeps, 1);
  // Return stores the text, as leaving the field does.
  Key(*edit, Qt::Key_Return);
  EXPECT_EQ(static_cast<CChannelEvent*>(cc)->data2(), 64);
  cc->DestroyColumnEditor(edit);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(PickerTest, DuringStepRecordingTheViewsPickerPassesTheStepKeysToTheView) {
  PickerHostView view;
  auto* picker = new CChanComboBox;
  ASSERT_TRUE(picker->CreateForView(&view, 100, 20, 1));
  // The modifier matters: the digit 2 is sent with the keypad flag, which tells it from the 2 of
  // the main row.
  auto press = [&](int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(picker, &event);
  };
  // Step keys go to the view while step recording runs.
  view.stepping = true;
  for (const int key : {int(Qt::Key_Left), int(Qt::Key_Right), int(Qt::Key_Delete)}) press(key, Qt::NoModifier);
  press(Qt::Key_2, Qt::KeypadModifier);
  EXPECT_EQ(view.keys, (std::vector<int>{Qt::Key_Left, Qt::Key_Right, Qt::Key_Delete, Qt::Key_2}));
  // Other keys, and every key without step recording, stay with the picker.
  view.keys.clear();
  // Down must move the picker by one row in both modes, and the empty list at the end shows that
  // the view got neither key.
  for (const bool stepping : {true, false}) {
    view.stepping = stepping;
    const int before = picker->currentIndex();
    press(Qt::Key_Down, Qt::NoModifier);
    EXPECT_EQ(picker->currentIndex(), before + 1) << stepping;
  }
  EXPECT_TRUE(view.keys.empty());
}

}  // namespace
