/*
 * Drives the device, instrument settings and custom names dialogs through their widget accessors
 * and checks both what the widgets show and what OK or Cancel leaves behind. Between them the
 * dialogs use global state: the device tables and masks, the custom name arrays, the names file
 * path and the modal scripts. So the tests install known values first, and the fixtures restore or
 * empty them afterwards. The custom names dialog runs modally, so its steps are queued as a script
 * before RunModal and the stored names are checked once it returns.
 */
#include "midi_views/widgets/midi_settings_dlgs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <cstdio>

#include "settings/settings_records.h"
#include "midi/engine/instrument_names.h"
#include "midi/model/device_masks.h"
#include "midi_views/widgets/custom_names_dlg.h"
#include "midi_views/widgets/midi_pickers.h"
#include "platform/profile.h"
#include "platform/ui/modal.h"

namespace {

// Ten inputs and `outputs` output ports (port 0 the mapper); the tables and masks come back afterwards.
class Devices {
 public:
  // The member initialisers copy the tables and masks before the body overwrites them, so the
  // destructor puts back the state from before the test.
  Devices(int outputs, uint8_t outputMask) : saved_(TheMidiDeviceTables()), masks_(CurrentDeviceMasks()) {
    MidiDeviceTables& t = TheMidiDeviceTables();
    t.inputCount = 10;
    t.outputCount = outputs;
    for (int i = 0; i < 10; ++i) std::snprintf(t.inputs[i].name, sizeof t.inputs[i].name, "In %d", i);
    for (int i = 0; i < outputs; ++i) {
      // A fresh port drops whatever the table held at this index; with the one set pushed below,
      // each port starts with bank 0 alone.
      t.outputs[i] = MidiOutputPort{};
      std::snprintf(t.outputs[i].caps.name, sizeof t.outputs[i].caps.name, "Out %d", i);
      t.outputs[i].instrumentSets.push_back(MidiInstrumentSet{});
    }
    CurrentDeviceMasks() = {1, outputMask};
  }
  ~Devices() {
    TheMidiDeviceTables() = saved_;
    CurrentDeviceMasks() = masks_;
  }

 private:
  MidiDeviceTables saved_;
  MidiDeviceMasks masks_;
};

// Returns the device numbers held as row data, in row order, so a plain vector comparison checks
// both the rows chosen and the numbers behind them.
std::vector<int> SelectedValues(const QListWidget& list) {
  std::vector<int> values;
  for (int i = 0; i < list.count(); ++i)
    if (list.item(i)->isSelected()) values.push_back(list.item(i)->data(Qt::UserRole).toInt());
  return values;
}

TEST(MidiDevicesDlgTest, MasksSelectRowsMapperStandsAloneOkWritesProfile) {
  Devices devices(4, 1);
  // Bit n of a mask stands for device n: 0x5 is binary 101, inputs 0 and 2; 0x6 is binary 110,
  // outputs 1 and 2.
  CMidiDevicesDlg dialog(0x5, 0x6);
  ASSERT_EQ(dialog.inputs()->count(), 10);
  ASSERT_EQ(dialog.outputs()->count(), 4);
  EXPECT_EQ(dialog.outputs()->item(0)->text(), "MIDI Mapper");
  EXPECT_EQ(dialog.outputs()->item(1)->text(), "Out 1");
  EXPECT_EQ(SelectedValues(*dialog.inputs()), std::vector<int>({0, 2}));
  EXPECT_EQ(SelectedValues(*dialog.outputs()), std::vector<int>({1, 2}));

  dialog.outputs()->item(0)->setSelected(true);  // the mapper drops the others
  EXPECT_EQ(SelectedValues(*dialog.outputs()), std::vector<int>({0}));
  dialog.outputs()->item(3)->setSelected(true);  // a device beside the mapper is dropped at once
  EXPECT_EQ(SelectedValues(*dialog.outputs()), std::vector<int>({0}));
  dialog.outputs()->clearSelection();  // nothing selected: the mapper
  EXPECT_EQ(SelectedValues(*dialog.outputs()), std::vector<int>({0}));

  dialog.inputs()->clearSelection();
  dialog.inputs()->item(0)->setSelected(true);
  dialog.inputs()->item(9)->setSelected(true);
  // accept() folds rows 0 and 9 into 1 + 512 = 513. The mask goes to the getter and the profile,
  // while the current masks stay as Devices set them: the input there is still 1.
  dialog.accept();
  EXPECT_EQ(dialog.inputMask(), 513u);
  EXPECT_EQ(dialog.outputMask(), 1u);
  EXPECT_EQ(ProfileGetInt(QStringLiteral("Midi Devs"), QStringLiteral("InpDevs"), 0), 513);
  EXPECT_EQ(ProfileGetInt(QStringLiteral("Midi Devs"), QStringLiteral("OutDevs"), 0), 1);
  EXPECT_EQ(CurrentDeviceMasks().input, 1);
  EXPECT_EQ(CurrentDeviceMasks().output, 1);
}

// Gives each test three output ports with one instrument set apiece and a counter in place of the
// beep. The beep hook captures this, so the destructor must take it out before the counter dies;
// it also resets the names file asker, the scripts and the custom names, which outlive the
// fixture.
class InstrumentSettingsTest : public ::testing::Test {
 protected:
  InstrumentSettingsTest() : devices_(3, 0b111) {
    lists = TheMidiDeviceTables().outputs;
    previousBeep_ = SetMidiBeepHook([this] { ++beeps; });
  }
  ~InstrumentSettingsTest() override {
    SetMidiBeepHook(std::move(previousBeep_));
    SetNamesFileAsker(nullptr);
    ClearModalScripts();
    CustomProgramNames.fill({});
    CustomDrumNames.fill({});
    theInstrNamesFile.clear();
  }
  // The index in the result is the bank number, so {true, false, false, true} means banks 0 and 3
  // exist and 1 and 2 are mere gaps in the vector.
  static std::vector<bool> Present(const MidiOutputPort& port) {
    std::vector<bool> present;
    for (const MidiInstrumentSet& s : port.instrumentSets) present.push_back(s.present);
    return present;
  }
  // Key events put each character through the field's own checks. No focus change follows, so
  // editingFinished is emitted by hand to make the dialog take the number.
  void TypeBank(CInstrumentSettingsDlg& dialog, const QString& text) {
    dialog.bankEdit()->selectAll();
    for (QChar c : text) QTest::keyClick(dialog.bankEdit(), c.toLatin1());
    emit dialog.bankEdit()->editingFinished();
  }

  InstrumentSetLists lists;
  int beeps = 0;

 private:
  Devices devices_;
  MidiBeepHook previousBeep_;
};

TEST_F(InstrumentSettingsTest, NewListsShowSetZeroAndDrumSetSevenOnChannelTen) {
  CInstrumentSettingsDlg dialog(1, -1, lists, 3);
  EXPECT_EQ(dialog.instrumentSets()->currentText(), "General Midi");
  EXPECT_EQ(dialog.drumSets()->currentText(), "General Midi Drums");
  for (int c = 0; c < 16; ++c) EXPECT_EQ(dialog.drumRadio(c)->isChecked(), c == 9) << c;
  EXPECT_EQ(dialog.instrumentSets()->count(), 6);
  EXPECT_EQ(dialog.drumSets()->itemText(5), "Custom");
}

TEST_F(InstrumentSettingsTest, OneBankCreatesItsEntryAllChangesExistingOnes) {
  {
    CInstrumentSettingsDlg dialog(1, 3, lists, 3);
    EXPECT_FALSE(dialog.allBanks()->isChecked());
    EXPECT_EQ(dialog.bankEdit()->text(), "3");
    dialog.instrumentSets()->setCurrentIndex(2);
    // Moves channel ten from drums to a program before channel one becomes the drum channel, so
    // the mask read back is bit 0 alone, 0x0001.
    dialog.programRadio(9)->setChecked(true);
    dialog.drumRadio(0)->setChecked(true);
    dialog.accept();
    const MidiOutputPort& port = dialog.lists()[1];
    // Writing bank 3 grows the vector from one entry to four; banks 1 and 2 only fill the space
    // and stay not present.
    EXPECT_EQ(Present(port), std::vector<bool>({true, false, false, true}));
    EXPECT_EQ(port.instrumentSets[3].melodicNameSet, 2u);
    EXPECT_EQ(port.instrumentSets[3].drumNameSet, 7u);
    EXPECT_EQ(port.instrumentSets[3].drumChannelMask, 0x0001);
    EXPECT_EQ(port.instrumentSets[0].melodicNameSet, 0u);
    lists = dialog.lists();
  }
  CInstrumentSettingsDlg dialog(1, -1, lists, 3);
  EXPECT_TRUE(dialog.allBanks()->isChecked());
  EXPECT_FALSE(dialog.bankEdit()->isEnabled());
  dialog.drumSets()->setCurrentIndex(3);  // set 9
  dialog.accept();
  const MidiOutputPort& port = dialog.lists()[1];
  EXPECT_EQ(Present(port), std::vector<bool>({true, false, false, true}));
  for (size_t b : {size_t{0}, size_t{3}}) EXPECT_EQ(port.instrumentSets[b].drumNameSet, 9u) << b;
  EXPECT_EQ(dialog.lists()[2].instrumentSets[0].drumNameSet, 7u);  // other ports untouched
}

TEST_F(InstrumentSettingsTest, AllPortsDisableBankControlsAndWriteEveryListedPort) {
  // Port -1 stands for all ports and overrides the bank asked for: 2 is passed, yet shownBank() is
  // -1.
  CInstrumentSettingsDlg dialog(-1, 2, lists, 3);
  EXPECT_EQ(dialog.portList()->currentText(), "All devices");
  EXPECT_EQ(dialog.shownPort(), -1);
  EXPECT_EQ(dialog.shownBank(), -1);
  EXPECT_FALSE(dialog.allBanks()->isEnabled());
  EXPECT_FALSE(dialog.bankEdit()->isEnabled());
  EXPECT_FALSE(dialog.bankArrows()->isEnabled());
  dialog.instrumentSets()->setCurrentIndex(1);
  dialog.accept();
  for (int p = 0; p < 3; ++p) {
    // With all banks chosen the change lands in the entries already there, so each port still has
    // its single set.
    EXPECT_EQ(dialog.lists()[p].instrumentSets.size(), 1u) << p;
    EXPECT_EQ(dialog.lists()[p].instrumentSets[0].melodicNameSet, 1u) << p;
  }
}

TEST_F(InstrumentSettingsTest, BankEditTakesDigitsUpToTheLargestBank) {
  CInstrumentSettingsDlg dialog(2, 0, lists, 3);
  // The largest bank is 128 * 128 - 1 = 16383, two 7-bit values as MIDI sends a bank number, so
  // 20000 ends there and BankUp goes no further.
  TypeBank(dialog, "20000");
  EXPECT_EQ(dialog.shownBank(), 16383);
  EXPECT_EQ(dialog.bankEdit()->text(), "16383");
  dialog.BankUp();
  EXPECT_EQ(dialog.shownBank(), 16383);
  TypeBank(dialog, "1x");
  // The x is refused with a beep and the 1 stays. The count of one also shows that the cut from
  // 20000 and the BankUp at the limit were silent.
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(dialog.shownBank(), 1);
  dialog.BankDown();
  dialog.BankDown();
  EXPECT_EQ(dialog.shownBank(), 0);
  dialog.allBanks()->click();
  EXPECT_EQ(dialog.shownBank(), -1);
  EXPECT_TRUE(dialog.bankEdit()->text().isEmpty());
  dialog.allBanks()->click();
  EXPECT_EQ(dialog.shownBank(), 0);
}

TEST_F(InstrumentSettingsTest, CustomNamesLoadAndSaveReportFailuresAndKeepTheSetting) {
  QTemporaryDir dir;
  const QString good = dir.filePath("names.CIF");
  const QString missing = dir.filePath("missing.CIF");
  const QString unwritable = dir.filePath("no/such/folder/out.CIF");
  {
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[InstrumentNames]\r\n0=  Lead  \r\n[DrumNames]\r\n36=Kick\r\n");
  }
  CInstrumentSettingsDlg dialog(1, -1, lists, 3);
  QString answer;
  // The lambda refers to the local answer, so each assignment below chooses the file for the next
  // call. The fixture destructor removes the asker, which must not be called once answer is gone.
  SetNamesFileAsker([&answer](bool, const QString&) { return answer; });
  ClearModalLog();
  theInstrNamesFile = QStringLiteral("before.CIF");

  answer = missing;
  dialog.OnLoadNames();
  answer = unwritable;
  dialog.OnSaveNames();
  ASSERT_EQ(ModalLog().size(), 2);
  EXPECT_TRUE(ModalLog()[0].contains("Cannot load instrument names from file:\n" + missing)) << ModalLog()[0].toStdString();
  EXPECT_TRUE(ModalLog()[1].contains("Cannot save instrument names to file:\n" + unwritable));
  EXPECT_EQ(theInstrNamesFile, "before.CIF");
  EXPECT_EQ(dialog.instrumentSets()->currentIndex(), 0);

  answer = good;
  dialog.OnLoadNames();
  EXPECT_EQ(theInstrNamesFile, good);
  EXPECT_EQ(CustomProgramNames[0], "Lead");
  EXPECT_EQ(CustomDrumNames[36], "Kick");
  EXPECT_EQ(dialog.instrumentSets()->currentText(), "Custom");
  EXPECT_EQ(dialog.drumSets()->currentText(), "Custom");
  EXPECT_EQ(ModalLog().size(), 2);
}

// ---- Custom Instrument Names ----

void Press(QWidget* w, int key) {
  // sendEvent delivers at once and does not take ownership, so an event on the stack will do;
  // going straight to the widget also needs no focus.
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
}

class CustomNamesTest : public ::testing::Test {
 protected:
  CustomNamesTest() {
    CustomProgramNames.fill({});
    CustomDrumNames.fill({});
    CustomProgramNames[0] = "Piano";
    CustomDrumNames[36] = "Kick";
  }
  ~CustomNamesTest() override {
    ClearModalScripts();
    CustomProgramNames.fill({});
    CustomDrumNames.fill({});
  }
  static void Retype(CCustomInstrumentNamesDlg& d, const QString& text) {
    d.editor()->selectAll();
    QTest::keyClicks(d.editor(), text);
  }
};

TEST_F(CustomNamesTest, EditorMovesWithArrowsEscDropsOkStores) {
  PushModalScript([](QDialog& dialog) {
    auto& d = static_cast<CCustomInstrumentNamesDlg&>(dialog);
    EXPECT_EQ(d.list()->topLevelItemCount(), 128);
    EXPECT_EQ(d.list()->topLevelItem(0)->text(0), "1");
    EXPECT_EQ(d.list()->topLevelItem(0)->text(1), "Piano");
    d.list()->setCurrentItem(d.list()->topLevelItem(0));
    Press(d.list(), Qt::Key_Return);
    // An ASSERT would leave the script with the dialog still open, so the failure is recorded and
    // the dialog closed by hand.
    if (!d.editing()) {
      ADD_FAILURE() << "Return was expected to start editing";
      return d.reject();
    }
    EXPECT_EQ(d.editor()->text(), "Piano");
    EXPECT_FALSE(d.list()->isEnabled());
    EXPECT_FALSE(d.tabs()->isEnabled());
    Retype(d, "Grand");
    Press(d.editor(), Qt::Key_Up);  // no row above: nothing moves
    EXPECT_EQ(d.list()->currentIndex().row(), 0);
    // Down stores the typed text in row 0 and carries the editor on to row 1; the next Retype
    // depends on editing still being active.
    Press(d.editor(), Qt::Key_Down);
    EXPECT_EQ(d.Name(0), "Grand");
    EXPECT_EQ(d.list()->currentIndex().row(), 1);
    Retype(d, "Dropped");
    Press(d.editor(), Qt::Key_Escape);  // through the dialog's Cancel: ends editing only
    EXPECT_FALSE(d.editing());
    EXPECT_EQ(d.Name(1), "");
    EXPECT_TRUE(d.isVisible());
    d.StartEditing(5);
    Retype(d, "Six");
    d.accept();  // Enter: takes the text, ends editing
    EXPECT_EQ(d.Name(5), "Six");
    EXPECT_TRUE(d.isVisible());
    d.tabs()->setCurrentIndex(1);
    EXPECT_EQ(d.Name(36), "Kick");
    EXPECT_EQ(d.source()->itemText(0), "General Midi Drums");
    EXPECT_EQ(d.source()->count(), 4);
    // Clears only the list of the current tab: the drum names go, while "Grand" and "Six" are
    // still stored on OK.
    d.ClearAll();
    EXPECT_EQ(d.Name(36), "");
    d.accept();
  });
  CCustomInstrumentNamesDlg dialog;
  EXPECT_EQ(RunModal(dialog), QDialog::Accepted);
  EXPECT_EQ(CustomProgramNames[0], "Grand");
  EXPECT_EQ(CustomProgramNames[5], "Six");
  EXPECT_EQ(CustomDrumNames[36], "");
}

TEST_F(CustomNamesTest, TakeNamesFromASetAndCancelKeepsTheLists) {
  PushModalScript([](QDialog& dialog) {
    auto& d = static_cast<CCustomInstrumentNamesDlg&>(dialog);
    EXPECT_EQ(d.source()->count(), 5);
    d.source()->setCurrentIndex(1);  // MT32
    d.TakeNames();
    EXPECT_EQ(d.Name(127), "Jungle Tune");
    d.tabs()->setCurrentIndex(1);
    EXPECT_EQ(d.source()->currentIndex(), 1);  // the index is kept: Roland GS drums
    d.TakeNames();
    EXPECT_EQ(d.Name(35), "Acou Bass Drum");
    EXPECT_EQ(d.Name(34), "");
    d.list()->setCurrentItem(d.list()->topLevelItem(35));
    d.ClearSelected();
    EXPECT_EQ(d.Name(35), "");
    // The edits lived in the dialog's own lists, so reject discards them and the globals still
    // hold what the fixture put there.
    d.reject();
  });
  CCustomInstrumentNamesDlg dialog;
  EXPECT_EQ(RunModal(dialog), QDialog::Rejected);
  EXPECT_EQ(CustomProgramNames[0], "Piano");
  EXPECT_EQ(CustomProgramNames[127], "");
  EXPECT_EQ(CustomDrumNames[35], "");
  EXPECT_EQ(CustomDrumNames[36], "Kick");
}

}  // namespace
