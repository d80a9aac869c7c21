// Renders the MIDI widgets (the settings and names dialogs, the pickers and the console controls)
// into PNG files, to look at them without the program.
//   midiwidgetshots OUTDIR
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QPixmap>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdio>

#include "midi/engine/instrument_names.h"
#include "midi/model/device_masks.h"
#include "midi/model/midi_device_tables.h"
#include "midi_views/widgets/console_controls.h"
#include "midi_views/widgets/custom_names_dlg.h"
#include "midi_views/widgets/midi_pickers.h"
#include "midi_views/widgets/midi_settings_dlgs.h"

namespace {

// Builds the dialogs and controls on made-up devices, shows them, and writes a picture of each
// window into the output folder. main sets g_out first, since every picture's path comes from it,
// and fills the device tables and default names before it constructs a widget. Windows that can
// take their natural size go through Save; those that need a given size, or a state set while
// visible, are shown and grabbed in main itself.
QDir g_out;

// Sizes the widget to its content, replacing any size set earlier, and lets pending events run so
// that layout and painting are done before the grab. A failed write is only reported, and the next
// pictures still follow.
void Save(QWidget& w, const char* name) {
  w.adjustSize();
  w.show();
  QApplication::processEvents();
  const QString path = g_out.filePath(QString::fromLatin1(name) + ".png");
  if (!w.grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  w.hide();
}

void FakeDevices() {
  MidiDeviceTables& t = TheMidiDeviceTables();
  // The counts must match the name arrays and loop bounds below.
  t.inputCount = 3;
  t.outputCount = 4;
  const char* inputs[] = {"USB Keyboard", "Drum Pads", "Wind Controller"};
  const char* outputs[] = {"MIDI Mapper", "Software Synth", "USB MIDI Out", "Sound Module"};
  // snprintf cuts a name that is too long for the field and still terminates it.
  for (int i = 0; i < 3; ++i) std::snprintf(t.inputs[i].name, sizeof t.inputs[i].name, "%s", inputs[i]);
  for (int i = 0; i < 4; ++i) {
    // Starting from a fresh port drops whatever the entry held, so the set pushed below does not
    // pile up on old ones.
    t.outputs[i] = MidiOutputPort{};
    std::snprintf(t.outputs[i].caps.name, sizeof t.outputs[i].caps.name, "%s", outputs[i]);
    t.outputs[i].instrumentSets.push_back(MidiInstrumentSet{});
  }
  CurrentDeviceMasks() = {0b011, 0b1101};
}

}  // namespace

int main(int argc, char** argv) {
  // Must exist before the first widget. It also takes Qt's own options out of argv, so the
  // argument count is tested after it.
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: midiwidgetshots OUTDIR\n");
    return 2;
  }
  g_out = QDir(QString::fromLocal8Bit(argv[1]));
  g_out.mkpath(QStringLiteral("."));
  FakeDevices();
  BuildDefaultCustomNames();

  CMidiDevicesDlg devices(0b011, 0b110);
  Save(devices, "midi_devices");
  CInstrumentSettingsDlg settings(2, 3, TheMidiDeviceTables().outputs, 4);
  Save(settings, "instrument_settings");
  CInstrumentSettingsDlg allPorts(-1, -1, TheMidiDeviceTables().outputs, 4);
  Save(allPorts, "instrument_settings_all_ports");
  CCustomInstrumentNamesDlg names;
  // This dialog bypasses Save, whose adjustSize would undo the 520 by 420 size and which shows a
  // window only for the grab, while here editing starts in a visible dialog.
  names.resize(520, 420);
  names.show();
  names.StartEditing(3);
  QApplication::processEvents();
  names.grab().save(g_out.filePath("custom_names_editing.png"));
  // Ends the edit before the tab changes, so the second picture is taken without it.
  names.EndEditing();
  names.tabs()->setCurrentIndex(1);
  names.list()->scrollToItem(names.list()->topLevelItem(35));
  names.grab().save(g_out.filePath("custom_names_drums.png"));
  names.hide();

  // The pickers are heap children of this widget, which deletes them when main returns.
  QWidget pickers;
  auto* layout = new QVBoxLayout(&pickers);
  auto* channels = new CChanComboBox(&pickers);
  channels->FillChannels(1);
  channels->setCurrentIndex(3);
  auto* channelList = new CChanListBox(&pickers);
  channelList->FillChannels(1);
  channelList->setCurrentRow(2);
  channelList->setFixedHeight(90);
  auto* notes = new CNoteValueCombo(&pickers);
  notes->Fill();
  auto* keys = new CKeySignatureCombo(&pickers);
  keys->Fill();
  keys->setCurrentIndex(9);
  auto* modes = new CKeyModeCombo(&pickers);
  modes->Fill();
  auto* ports = new CPortCombo(&pickers);
  ports->Fill();
  auto* programs = new CProgramCombo(&pickers);
  programs->Fill(nullptr);
  programs->setCurrentIndex(40);
  auto* pitches = new CPitchCombo(&pickers);
  pitches->FillForChannel(9);
  pitches->SelectNote(38);
  auto* deviceCombo = new CMidiDeviceCombo(&pickers);
  deviceCombo->Create(255, false, true, 2);
  auto* value = new CMidiValueEdit(&pickers);
  value->setText(QStringLiteral("  64"));
  // The order here is the order from top to bottom in the picture.
  for (QWidget* w : std::initializer_list<QWidget*>{channels, channelList, notes, keys, modes, ports, programs, pitches,
                                                    deviceCombo, value})
    layout->addWidget(w);
  pickers.resize(220, 0);
  Save(pickers, "pickers");

  // Declared before its controls, which also live on the stack: they are destroyed first and leave
  // their parent, which would otherwise try to delete them.
  QWidget console;
  console.resize(260, 140);
  QPalette face = console.palette();
  face.setColor(QPalette::Window, QColor(0xd4, 0xd0, 0xc8));
  console.setPalette(face);
  console.setAutoFillBackground(true);
  CMCScrollBar bar;
  bar.Create(false, QRect(10, 10, 200, 11), &console, 1);
  // The numbers follow the size given to Create: 3 and 197 add up to the length of 200, as 3 and
  // 107 give 110 for the upright bar.
  bar.SetBitmaps(20817, 20819, 3, 0, 197, 11);
  bar.SetScrollRange(0, 127);
  bar.SetScrollPos(64);
  CMCScrollBar vbar;
  vbar.Create(true, QRect(220, 10, 11, 110), &console, 2);
  vbar.SetBitmaps(20817, 20819, 0, 3, 11, 107);
  vbar.SetScrollRange(0, 10);
  vbar.SetScrollPos(3);
  CMCComboBox combo;
  combo.Create(false, QRect(10, 30, 90, 16), &console, 3);
  for (int i = 1; i <= 16; ++i) combo.AddString(QString::number(i));
  combo.SetCurSel(4);
  CMCBitmapButton button(&console);
  button.SetBitmaps(20781, 20781);
  button.setGeometry(110, 30, 32, 32);
  CMCToggleButton toggle(&console);
  toggle.SetBitmaps(20819, 20817);
  toggle.setGeometry(150, 30, 11, 32);
  const uint32_t colours[] = {0x0000FF, 0x00FFFF, 0xFF0000, 0x00FF00, 0x808080};
  // Widgets can be neither copied nor moved, so the vector holds pointers to them.
  std::vector<std::unique_ptr<CMCColorLabel>> labels;
  for (int i = 0; i < 5; ++i) {
    labels.push_back(std::make_unique<CMCColorLabel>());
    // Left edges run 10, 40, 70, 100, 130, leaving 4 pixels between labels 26 wide. The first
    // argument runs 0, 3, 6, 9, then -1 for the last.
    labels.back()->Create(i == 4 ? -1 : i * 3, colours[i], QRect(10 + 30 * i, 80, 26, 18), &console, 10 + i);
  }
  // Shown only now, because children added to a visible parent stay hidden until shown themselves.
  console.show();
  QApplication::processEvents();
  console.grab().save(g_out.filePath("console_controls.png"));
  // The popup is grabbed on its own, after the console picture is taken.
  combo.ShowPopup();
  QApplication::processEvents();
  combo.popup()->grab().save(g_out.filePath("console_combo_popup.png"));
  combo.popup()->hide();
  return 0;
}
