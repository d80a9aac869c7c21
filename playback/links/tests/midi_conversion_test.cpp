// The MIDI-to-score conversion's parts that need no score: the options dialog's rules, the layout
// of measures, systems and pages, and the voice lists (quantising, voice limits, voices, barline
// and beat cuts, smoothing, beams, note values and spelling).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <vector>

#include "midi/model/midi_track.h"
#include "platform/testing/scoped_service.h"
#include "playback/links/midi_conversion.h"
#include "playback/links/midi_to_enf_dlg.h"
#include "playback/midi_doc_base.h"
#include "score/model/model_services.h"
#include "shell/message_box.h"

namespace {

// ---- The dialog ----

class MidiToEnfDialog : public ::testing::Test {
 protected:
  template <class W>
  W* Control(int id) {
    W* w = dialog.Control<W>(id);
    EXPECT_NE(w, nullptr) << id;
    return w;
  }
  void NoteOn(int index) {
    Control<QComboBox>(CMidiToEnfDlg::kNoteOnGridId)->setCurrentIndex(index);
    dialog.OnSelchangeNoteOnQuantize();
  }
  void Duration(int index) {
    Control<QComboBox>(CMidiToEnfDlg::kDurationGridId)->setCurrentIndex(index);
    dialog.OnSelchangeDurationQuantize();
  }
  CMidiToEnfDlg dialog;
};

TEST_F(MidiToEnfDialog, ShowsItsDefaults) {
  dialog.singleTrack = 0;
  dialog.maxSystemsPerPage = 5;
  dialog.InitDialog();
  EXPECT_EQ(dialog.noteOnIndex, 6);
  EXPECT_EQ(dialog.durationIndex, 6);
  EXPECT_EQ(Control<QComboBox>(CMidiToEnfDlg::kNoteOnGridId)->currentText(), "1/16");
  EXPECT_EQ(Control<QComboBox>(CMidiToEnfDlg::kMaxVoicesId)->currentIndex(), 1) << "two voices at first";
  EXPECT_EQ(Control<QComboBox>(CMidiToEnfDlg::kSystemsPerPageId)->count(), 6) << "Auto, then 1 to 5";
  EXPECT_EQ(Control<QComboBox>(CMidiToEnfDlg::kSystemsPerPageId)->itemText(5), "5");
  EXPECT_TRUE(Control<QRadioButton>(CMidiToEnfDlg::kJustifyId)->isChecked());
  EXPECT_FALSE(Control<QCheckBox>(CMidiToEnfDlg::kTupletsId)->isEnabled());
  EXPECT_FALSE(Control<QCheckBox>(CMidiToEnfDlg::kTupletsId)->isVisible());
  // NoteOn / NoteOff: no adjustment, the label says NoteOff.
  for (int id : {CMidiToEnfDlg::kShortenId, CMidiToEnfDlg::kLengthenId, CMidiToEnfDlg::kJustifyId})
    EXPECT_FALSE(Control<QRadioButton>(id)->isEnabled()) << id;
  EXPECT_EQ(Control<QLabel>(CMidiToEnfDlg::kDurationLabelId)->text(), "NoteOff");
  Control<QRadioButton>(CMidiToEnfDlg::kNoteDurationModeId)->setChecked(true);
  dialog.OnQuantizeModeRange();
  EXPECT_EQ(dialog.quantiseMode, 1);
  EXPECT_TRUE(Control<QRadioButton>(CMidiToEnfDlg::kShortenId)->isEnabled());
  EXPECT_EQ(Control<QLabel>(CMidiToEnfDlg::kDurationLabelId)->text(), "NoteDuration");
}

TEST_F(MidiToEnfDialog, GridsStayConsistent) {
  struct Case {
    bool noteOnChanged;
    int index;
    int noteOn, duration, tuplets;
  } cases[] = {
      {true, 5, 5, 5, 1},    // 1/8 Triplet for NoteOn moves NoteDuration to the smaller of 5 and 6 + 1
      {false, 3, 6, 3, 0},   // 1/4 for NoteDuration leaves NoteOn
      {false, 8, 8, 8, 0},   // 1/32 for NoteDuration raises NoteOn
      {true, 4, 4, 4, 0},    // a coarser NoteOn lowers NoteDuration to it
      {true, 9, 9, 7, 1},    // 1/32 Triplet: NoteDuration one place towards a triplet, 6 + 1
      {false, 7, 7, 7, 1},   // 1/16 Triplet for NoteDuration: NoteOn 6 + 1
  };
  for (const Case& c : cases) {
    CMidiToEnfDlg fresh;
    fresh.InitDialog();
    fresh.Control<QComboBox>(c.noteOnChanged ? CMidiToEnfDlg::kNoteOnGridId : CMidiToEnfDlg::kDurationGridId)
        ->setCurrentIndex(c.index);
    if (c.noteOnChanged) fresh.OnSelchangeNoteOnQuantize();
    else fresh.OnSelchangeDurationQuantize();
    const CMidiToEnfDlg& dialog = fresh;
    EXPECT_EQ(dialog.noteOnIndex, c.noteOn) << c.index;
    EXPECT_EQ(dialog.durationIndex, c.duration) << c.index;
    EXPECT_EQ(fresh.Control<QCheckBox>(CMidiToEnfDlg::kTupletsId)->isChecked(), c.tuplets != 0) << c.index;
    EXPECT_LE(dialog.durationIndex, dialog.noteOnIndex);
    EXPECT_EQ(CMidiToEnfDlg::IsTripletIndex(dialog.noteOnIndex), CMidiToEnfDlg::IsTripletIndex(dialog.durationIndex));
  }
}

TEST_F(MidiToEnfDialog, NoneDisablesTheGrids) {
  dialog.InitDialog();
  NoteOn(0);  // 1/128 means no quantisation
  EXPECT_TRUE(Control<QCheckBox>(CMidiToEnfDlg::kNoneId)->isChecked());
  EXPECT_EQ(dialog.noQuantisation, 1);
  EXPECT_EQ(dialog.noteOnIndex, 0);
  EXPECT_EQ(dialog.durationIndex, 0);
  for (int id : {CMidiToEnfDlg::kNoteOnGridId, CMidiToEnfDlg::kDurationGridId, CMidiToEnfDlg::kNoteOffModeId,
                 CMidiToEnfDlg::kNoteDurationModeId})
    EXPECT_FALSE(dialog.Control<QWidget>(id)->isEnabled()) << id;
  Control<QCheckBox>(CMidiToEnfDlg::kNoneId)->setChecked(false);
  dialog.OnQuantizeNone();
  EXPECT_EQ(dialog.noteOnIndex, 6);
  EXPECT_EQ(dialog.durationIndex, 6);
  EXPECT_TRUE(Control<QComboBox>(CMidiToEnfDlg::kNoteOnGridId)->isEnabled());
}

TEST_F(MidiToEnfDialog, ByChannelOnlyForOneTrackAndKeptChoicesOnAnotherShowing) {
  dialog.singleTrack = 1;
  dialog.InitDialog();
  EXPECT_TRUE(Control<QCheckBox>(CMidiToEnfDlg::kByChannelId)->isEnabled());
  EXPECT_TRUE(Control<QCheckBox>(CMidiToEnfDlg::kByChannelId)->isChecked());

  CMidiToEnfDlg several;
  several.singleTrack = 0;
  several.smoothVoices = 0;
  several.divideByBeats = 0;
  several.voiceCount = 3;
  several.InitDialog();
  EXPECT_FALSE(several.Control<QCheckBox>(CMidiToEnfDlg::kByChannelId)->isEnabled());
  EXPECT_FALSE(several.Control<QCheckBox>(CMidiToEnfDlg::kByChannelId)->isChecked());
  EXPECT_FALSE(several.Control<QCheckBox>(CMidiToEnfDlg::kSmoothVoicesId)->isChecked());
  EXPECT_FALSE(several.Control<QCheckBox>(CMidiToEnfDlg::kDivideByBeatsId)->isChecked());
  EXPECT_EQ(several.Control<QComboBox>(CMidiToEnfDlg::kMaxVoicesId)->currentIndex(), 2) << "the voice count carries over";
  // Another showing starts from the defaults again, but keeps what the conversion set.
  several.Control<QCheckBox>(CMidiToEnfDlg::kNoneId)->setChecked(true);
  several.OnQuantizeNone();
  several.show();
  EXPECT_EQ(several.noQuantisation, 0);
  EXPECT_EQ(several.noteOnIndex, 6);
  EXPECT_FALSE(several.Control<QCheckBox>(CMidiToEnfDlg::kSmoothVoicesId)->isChecked());
  several.hide();
  CMidiToEnfDlg odd;
  odd.voiceCount = 9;
  odd.InitDialog();
  EXPECT_EQ(odd.Control<QComboBox>(CMidiToEnfDlg::kMaxVoicesId)->currentIndex(), 1) << "outside 1 to 4 counts as 2";
}

// ---- Layout ----

class RecordedMessages : public ScoreMessageService {
 public:
  int ShowMessage(const QString& text, const QString& caption, unsigned buttons) override {
    shown << caption + "|" + text;
    lastButtons = buttons;
    return answer;
  }
  QStringList shown;
  unsigned lastButtons = 99;
  int answer = IDOK;
};

class ConversionLayout : public ::testing::Test {
 protected:
  void Tracks(int n) {
    doc.sequence.DeleteAllTracks();
    for (int i = 0; i < n; ++i) doc.sequence.AddTrack();
  }
  MidiDocBase doc;
  RecordedMessages messages;
  ScopedService<ScoreMessageService> installed{SetScoreMessageService, &messages};
};

TEST_F(ConversionLayout, AutoLayoutTable) {
  struct Case {
    int tracks, measures, gridSteps;
    int measuresPerSystem, staffSize;
  } cases[] = {
      {4, 200, 16, 3, 56},  // three staves, 200 measures: 4 less one, no further 16 (not fewer than 150)
      {4, 100, 16, 3, 72},  // fewer than 150 measures and 8 staves: 16 more
      {4, 100, 32, 2, 72},  // a fine grid: one measure less
      {20, 200, 16, 4, 40},  // 16 staves or more: the small staff
  };
  for (const Case& c : cases) {
    Tracks(c.tracks);
    MidiConversionContext ctx;
    ctx.measureCount = c.measures;
    ctx.gridSteps = c.gridSteps;
    EXPECT_EQ(CheckConversionLayout(ctx, doc), 1) << c.tracks << " " << c.measures;
    EXPECT_EQ(ctx.measuresPerSystem, c.measuresPerSystem) << c.tracks << " " << c.measures;
    EXPECT_EQ(ctx.staffSize, c.staffSize) << c.tracks << " " << c.measures;
    EXPECT_EQ(ctx.noteStep, (c.staffSize + 4) / 8);
    EXPECT_GE(ctx.systemsPerPage, 1);
    EXPECT_EQ(ctx.pageCount, (c.measures + ctx.measuresPerSystem * ctx.systemsPerPage - 1) /
                                 (ctx.measuresPerSystem * ctx.systemsPerPage));
    EXPECT_GE(ctx.systemsOnLastPage, 1);
    EXPECT_LE(ctx.systemsOnLastPage, ctx.systemsPerPage);
    ASSERT_EQ(ctx.barlines.size(), static_cast<size_t>(ctx.measuresPerSystem) + 1);
    EXPECT_EQ(ctx.barlines.front(), 100);
    EXPECT_EQ(ctx.barlines.back(), 2449);
  }
  EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(ConversionLayout, RefusalsAndChosenDensity) {
  Tracks(33);
  MidiConversionContext ctx;
  ctx.measureCount = 10;
  EXPECT_EQ(CheckConversionLayout(ctx, doc), 0);
  ASSERT_EQ(messages.shown.size(), 1);
  EXPECT_EQ(messages.shown[0], "Too many tracks|This version takes only 32-track files");

  // One staff and one system a page: the first page's staff distances divide by nothing.
  Tracks(2);
  MidiConversionContext one;
  one.measureCount = 10;
  one.measuresPerSystem = 2;
  one.systemsPerPage = 1;
  EXPECT_EQ(CheckConversionLayout(one, doc), 1);
  EXPECT_EQ(one.pageCount, 5);
  EXPECT_EQ(one.systemsOnLastPage, 1);
  EXPECT_GT(one.staffSpacing, 0);

  // 65 pages ask; OK shows the dialog again, Cancel stops.
  MidiConversionContext many;
  many.measureCount = 65;
  many.measuresPerSystem = 1;
  many.systemsPerPage = 1;
  messages.shown.clear();
  EXPECT_EQ(CheckConversionLayout(many, doc), -1);
  ASSERT_EQ(messages.shown.size(), 1);
  EXPECT_TRUE(messages.shown[0].endsWith("This layout forces more than 64 pages. \nTry to change the density."));
  EXPECT_EQ(messages.lastButtons, static_cast<unsigned>(MB_OKCANCEL));
  messages.answer = IDCANCEL;
  MidiConversionContext again = MidiConversionContext{};
  again.measureCount = 65;
  again.measuresPerSystem = 1;
  again.systemsPerPage = 1;
  EXPECT_EQ(CheckConversionLayout(again, doc), 0);
}

TEST(ConversionGrid, DivisionsAndVoiceCount) {
  const int steps[10] = {128, 1, 2, 4, 8, 24, 16, 48, 32, 96};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(GridDivisions(i), steps[i]);
  SetMaxVoices(7);
  EXPECT_EQ(GetMaxVoices(), 2);
  SetMaxVoices(3);
  EXPECT_EQ(GetMaxVoices(), 3);
  SetMaxVoices(2);
  EXPECT_EQ(CountMelodicChannels(0x0201), 1) << "channel 10 is not melodic";
}

// ---- Voice lists ----

struct N {
  int start, end, key;
};

void Fill(ConversionItemList& list, std::initializer_list<N> notes) {
  for (const N& n : notes) {
    auto* item = new ConversionItem;
    item->start = n.start, item->end = n.end, item->key = static_cast<uint8_t>(n.key);
    list.Append(item);
  }
}

std::vector<N> Notes(const ConversionItemList& list) {
  std::vector<N> out;
  for (ConversionItem* p = list.Head(); p; p = p->next)
    if (p->IsNote()) out.push_back({p->start, p->end, p->key});
  return out;
}

bool operator==(const N& a, const N& b) { return a.start == b.start && a.end == b.end && a.key == b.key; }
void PrintTo(const N& n, std::ostream* os) { *os << "{" << n.start << "," << n.end << "," << n.key << "}"; }

TEST(ConversionItems, QuantiseTable) {
  struct Case {
    int noteOnGrid, durationGrid, mode, adjust;
    bool tuplets;
    N in, out;
  } cases[] = {
      {24, 24, 1, 2, false, {13, 40, 60}, {24, 48, 60}},   // 1/16: 13 starts at 24
      {24, 24, 1, 2, false, {11, 40, 60}, {0, 48, 60}},    // 11 at 0
      {24, 24, 2, 0, false, {0, 30, 60}, {0, 24, 60}},     // Shorten 30 -> 24
      {24, 24, 2, 1, false, {0, 30, 60}, {0, 48, 60}},     // Lengthen -> 48
      {24, 24, 2, 2, false, {0, 30, 60}, {0, 24, 60}},     // Justify -> 24
      // The mend: starts follow the NoteOn grid, lengths keep the duration grid.
      {24, 96, 1, 2, false, {30, 200, 60}, {24, 192, 60}},
      {24, 96, 2, 2, false, {30, 130, 60}, {24, 120, 60}},
      // Tuplets: starts on twice the NoteOn grid, ends rounded up to twice the duration grid.
      {16, 16, 1, 2, true, {30, 60, 60}, {32, 64, 60}},
  };
  for (const Case& c : cases) {
    ConversionItemList list;
    Fill(list, {c.in});
    list.Quantise(c.noteOnGrid, c.durationGrid, c.mode, c.adjust, c.tuplets);
    EXPECT_EQ(Notes(list), std::vector<N>{c.out}) << c.in.start << "-" << c.in.end;
  }
}

TEST(ConversionItems, VoiceLimits) {
  // Five notes of five ends in two voices: the three highest are cut; the pieces follow.
  ConversionItemList five;
  Fill(five, {{0, 100, 76}, {0, 200, 74}, {0, 300, 72}, {0, 400, 71}, {0, 50, 69}});
  five.LimitToVoices(2);
  const std::vector<N> cut = Notes(five);
  ASSERT_GE(cut.size(), 8u);
  int atA = 0, sounding = 0;
  for (size_t i = 0; i < 5; ++i) atA += cut[i].end == 50 ? 1 : 0, sounding += cut[i].end > 50 ? 1 : 0;
  EXPECT_EQ(atA, 4) << "three cut and the one ending first";
  EXPECT_EQ(sounding, 1) << "one voice goes on";
  EXPECT_EQ(cut[5].start, 50);
  EXPECT_EQ(cut[5].key, 76);
  EXPECT_EQ(cut[6].key, 74);
  EXPECT_EQ(cut[7].key, 72);
  EXPECT_EQ(cut[7].end, 300);
  // The pieces are an onset group of their own, limited in turn: 74 is cut again at 100.
  EXPECT_EQ(cut.back(), (N{100, 200, 74}));
  // The next onset before every end: one more is cut, so that two voices hold the group.
  ConversionItemList early;
  Fill(early, {{0, 100, 76}, {0, 200, 74}, {0, 300, 72}, {20, 60, 60}});
  early.LimitToVoices(2);
  int going = 0;
  for (const N& n : Notes(early))
    if (n.start == 0 && n.end > 20) ++going;
  EXPECT_EQ(going, 1);
  // One voice: every note going on past the earliest end is cut.
  ConversionItemList one;
  Fill(one, {{0, 96, 72}, {0, 192, 60}});
  one.LimitToOneVoice();
  EXPECT_EQ(Notes(one), (std::vector<N>{{0, 96, 72}, {0, 96, 60}, {96, 192, 60}}));
}

class VoiceDistribution : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int v = 0; v < 4; ++v) voices[v].index = v;
    ctx.voiceCount = 2;
  }
  std::vector<int> KeysOf(int v) {
    std::vector<int> keys;
    for (ConversionItem* p = voices[v].items.Head(); p; p = p->next)
      if (p->IsNote()) keys.push_back(p->key);
    return keys;
  }
  MidiConversionContext ctx;
  ConversionVoices voices;
  int highest = -1;
};

TEST_F(VoiceDistribution, OverlappingNotesSplitAChord) {
  ctx.overlappingNotes = 1;
  ConversionItemList sorted;
  Fill(sorted, {{0, 96, 60}, {0, 96, 60}, {0, 96, 60}, {0, 96, 60}, {96, 192, 72}, {96, 192, 60}, {96, 192, 59}});
  DistributeVoices(ctx, sorted, voices, &highest);
  EXPECT_EQ(highest, 1);
  EXPECT_EQ(KeysOf(0), (std::vector<int>{60, 72})) << "four on one key: 1 + 3; 72 | 60 59";
  EXPECT_EQ(KeysOf(1), (std::vector<int>{60, 60, 60, 60, 59}));
}

TEST_F(VoiceDistribution, OneVoiceLeavesOutAnotherLength) {
  ctx.voiceCount = 1;
  ConversionItemList sorted;
  Fill(sorted, {{0, 96, 72}, {0, 192, 60}, {192, 288, 64}});
  DistributeVoices(ctx, sorted, voices, &highest);
  EXPECT_EQ(KeysOf(0), (std::vector<int>{72, 64}));
}

TEST_F(VoiceDistribution, BarlineTiesAndBeatCuts) {
  ctx.measureCount = 2;
  ctx.wholeNoteTicks = 384;
  ctx.divideByBeats = 1;
  ctx.smoothVoices = 0;
  // No document: measures of a whole note, 4/4.
  Fill(voices[0].items, {{288, 480, 60}, {24, 120, 62}});
  std::vector<ConversionItem*> items = voices[0].items.Items();
  std::swap(items[0], items[1]);
  voices[0].items.Relink(items);
  SplitVoicesAtMeasures(ctx, voices, 0);
  std::vector<N> notes = Notes(voices[0].items);
  // 24-120 starts off the beat and lasts past 96: cut there. 288-480 crosses the barline at 384.
  EXPECT_EQ(notes, (std::vector<N>{{24, 96, 62}, {96, 120, 62}, {288, 384, 60}, {384, 480, 60}}));
  int tied = 0, markers = 0;
  for (ConversionItem* p = voices[0].items.Head(); p; p = p->next) tied += p->tied ? 1 : 0, markers += p->IsMarker();
  EXPECT_EQ(tied, 2);
  EXPECT_EQ(markers, 3) << "two measures and the closing marker";

  // A triplet note is not cut at the beat.
  for (auto& v : voices) v.items.Clear();
  Fill(voices[0].items, {{64, 192, 60}});
  SplitVoicesAtMeasures(ctx, voices, 0);
  EXPECT_EQ(Notes(voices[0].items), (std::vector<N>{{64, 192, 60}}));
}

TEST_F(VoiceDistribution, SmoothVoices) {
  ctx.measureCount = 1;
  ctx.smoothVoices = 1;
  ctx.divideByBeats = 0;
  // A chord over a silent lower voice: 48 moves down; 72 and 67 stay.
  Fill(voices[0].items, {{0, 192, 72}, {0, 192, 67}, {0, 192, 48}});
  Fill(voices[1].items, {{192, 384, 40}});
  SplitVoicesAtMeasures(ctx, voices, 1);
  EXPECT_EQ(KeysOf(0), (std::vector<int>{72, 67}));
  EXPECT_EQ(KeysOf(1), (std::vector<int>{48, 40}));

  // A voice lying wholly at or below the next one changes places with it.
  for (auto& v : voices) v.items.Clear();
  Fill(voices[0].items, {{0, 384, 50}});
  Fill(voices[1].items, {{0, 384, 70}});
  SplitVoicesAtMeasures(ctx, voices, 1);
  EXPECT_EQ(KeysOf(0), (std::vector<int>{70}));
  EXPECT_EQ(KeysOf(1), (std::vector<int>{50}));
  for (ConversionItem* p = voices[1].items.Head(); p; p = p->next) EXPECT_EQ(p->voice, 1);

  // Crossing voices: voice 0's 60 under voice 1's 67 takes in its next note while it ends with the
  // 67; the crossing stretches then change voices.
  for (auto& v : voices) v.items.Clear();
  Fill(voices[0].items, {{0, 96, 60}, {96, 192, 72}, {192, 384, 74}});
  Fill(voices[1].items, {{0, 192, 67}, {192, 384, 55}});
  SplitVoicesAtMeasures(ctx, voices, 1);
  EXPECT_EQ(KeysOf(0), (std::vector<int>{67, 74}));
  EXPECT_EQ(KeysOf(1), (std::vector<int>{60, 72, 55}));
}

TEST(ConversionItems, NoteValues) {
  MidiConversionContext ctx;
  ctx.wholeNoteTicks = 384;
  ctx.durationGrid = 24;
  struct Case {
    int length;
    bool tuplets;
    int value, dots, remainder;
    bool triplet;
  } cases[] = {
      {72, false, 5, 1, 0, false},   // a dotted eighth
      {96, false, 4, 0, 0, false},
      {168, false, 4, 2, 0, false},  // a double-dotted quarter: 96 + 48 + 24
      {384, false, 2, 0, 0, false},
      {480, false, 2, 0, 96, false},  // longer than a whole: the rest comes back
      {32, true, 5, 0, 0, true},      // an eighth triplet
      {1, false, 9, 0, 0, false},     // clamped to a 128th
  };
  for (const Case& c : cases) {
    ctx.tuplets = c.tuplets;
    ConversionItem item;
    item.start = 0, item.end = c.length;
    ctx.durationGrid = c.length == 1 ? 1 : 24;
    EXPECT_EQ(NoteValueOfLength(ctx, item), c.remainder) << c.length;
    EXPECT_EQ(item.value, c.value) << c.length;
    EXPECT_EQ(item.dots, c.dots) << c.length;
    EXPECT_EQ(item.triplet, c.triplet) << c.length;
  }
}

TEST(ConversionItems, BeamsPerMeter) {
  struct Case {
    int numerator, denominator;
    bool divideByBeats;
    std::vector<int> rightBeams;  // of the eight eighths
  } cases[] = {
      {4, 4, false, {1, 1, 1, 0, 1, 1, 1, 0}},  // by half measures
      {4, 4, true, {1, 0, 1, 0, 1, 0, 1, 0}},   // by beats
      {3, 4, false, {1, 0, 1, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    ConversionItemList list;
    const int eighths = c.numerator * 8 / c.denominator;
    auto* marker = new ConversionItem;
    marker->kind = ConversionItem::kMarker;
    marker->start = 0, marker->end = eighths * 48;
    list.Append(marker);
    for (int i = 0; i < eighths; ++i) {
      auto* note = new ConversionItem;
      note->start = i * 48, note->end = i * 48 + 48, note->key = 60, note->value = 5;
      note->stemFlags = ConversionItem::kStemUp | ConversionItem::kFlag;
      list.Append(note);
    }
    list.MarkBeams(marker, 384, c.numerator, c.denominator, c.divideByBeats);
    std::vector<int> right;
    for (ConversionItem* p = marker->next; p; p = p->next) right.push_back(p->rightBeam);
    EXPECT_EQ(right, c.rightBeams) << c.numerator << "/" << c.denominator << " " << c.divideByBeats;
    for (ConversionItem* p = marker->next; p; p = p->next)
      if (p->rightBeam || p->leftBeam) {
        EXPECT_EQ(p->stemFlags & ConversionItem::kFlag, 0);
      }
  }
}

TEST(ConversionSpelling, Accidentals) {
  AccidentalTable table;
  int accidental = -1;
  SetKeyAccidentals(table, 0);
  EXPECT_EQ(SpellPitch(table, 61, 0, 1, &accidental), 10);
  EXPECT_EQ(accidental, 128) << "C sharp";
  EXPECT_EQ(SpellPitch(table, 61, 0, 1, &accidental), 10);
  EXPECT_EQ(accidental, 0) << "the second C sharp of the measure";
  EXPECT_EQ(SpellPitch(table, 60, 0, 1, &accidental), 10);
  EXPECT_EQ(accidental, 8) << "then a natural";

  SetKeyAccidentals(table, -2);
  const int bFlat = SpellPitch(table, 70, -2, 1, &accidental);
  EXPECT_EQ(accidental, 0) << "B flat in a flat key";
  EXPECT_EQ(bFlat, 45 - 35 - 6);
  SetKeyAccidentals(table, 0);
  const int aSharp = SpellPitch(table, 70, 0, 1, &accidental);
  EXPECT_EQ(accidental, 128);
  EXPECT_EQ(aSharp, 45 - 35 - 5) << "A sharp otherwise";
  EXPECT_EQ(SpellPitch(table, 48, 0, 2, &accidental), 33 - 28) << "bass staff";
  // The top octave (keys 120 to 127) has its places in the table.
  SetKeyAccidentals(table, 7);
  SpellPitch(table, 126, 7, 1, &accidental);
  EXPECT_EQ(accidental, 0) << "F sharp in the key";
  SpellPitch(table, 127, 7, 1, &accidental);
  EXPECT_EQ(accidental, 8) << "G natural against the key";
  EXPECT_EQ(table[10 * 12 + 7], 8);
}

}  // namespace
