// Conversion of a MIDI document into a new score: the conversion context, the timed items of the
// voice lists with their algorithms (quantising, voice limits, voices, barline and beat cuts,
// smoothing, beams), the writing of one staff, and the entry with its layout and score frame.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <utility>
#include <cstdint>
#include <vector>

class CEMFScore;
class CMidiEvent;
class CMidiTrack;
class CMidiToEnfDlg;
class CNoteEvent;
class CScoreEngine;
class MidiDocBase;
struct ScoreHeader;
struct ScoreStore;

// One timed element of a voice list: a measure marker, a note or a rest.
struct ConversionItem {
  enum Kind : uint8_t { kMarker = 1, kNote = 2, kRest = 4 };
  enum StemFlags : uint8_t { kFlag = 1, kBeamed = 2, kStemDown = 4, kStemUp = 8 };
  static constexpr uint8_t kTied = 0x40;

  uint8_t kind = kNote;
  uint8_t voice = 0;
  int measure = 0;
  int32_t start = -1;
  int32_t end = -1;
  uint8_t key = 0;
  uint8_t velocity = 85;
  int8_t value = 0;  // note value code (2 whole, 3 half, ...); negative for a further note of a chord
  uint8_t dots = 0;
  uint8_t stemFlags = 0;
  uint8_t leftBeam = 0;
  uint8_t rightBeam = 0;
  bool triplet = false;
  uint8_t tied = 0;
  QStringList lyric;
  int lyricStyle = 13;
  ConversionItem* next = nullptr;
  CNoteEvent* source = nullptr;

  bool IsNote() const { return kind & kNote; }
  bool IsRest() const { return kind & kRest; }
  bool IsMarker() const { return kind & kMarker; }
  int32_t Start() const { return start; }
  int32_t End() const { return end; }
  int32_t Length() const { return end - start; }
  int32_t PositiveLength() const { return end > start ? end - start : 0; }
  int Key() const { return key; }
  // A piece cut from this note from `at` on (same key, velocity 85, not tied).
  ConversionItem* Piece(int32_t at) const;
};

// A singly linked list of items with a current item and the one before it; it owns its items.
class ConversionItemList {
 public:
  ConversionItemList() = default;
  ~ConversionItemList() { Clear(); }
  ConversionItemList(const ConversionItemList&) = delete;
  ConversionItemList& operator=(const ConversionItemList&) = delete;

  void Append(ConversionItem* item);
  // Before the current item (at the end when there is none); the new item becomes current.
  void InsertBeforeCurrent(ConversionItem* item);
  bool HasNext() const { return current_ && current_->next; }
  bool IsEmpty() const { return head_ == nullptr; }
  // Unlinks the current item (returned) and moves on to the one after it.
  ConversionItem* RemoveCurrent();
  void Rewind() { current_ = head_, previous_ = nullptr; }
  ConversionItem* Current() const { return current_; }
  void SetCurrent(ConversionItem* item) { current_ = item; }
  void SetPrevious(ConversionItem* item) { previous_ = item; }
  void DeleteCurrent() { delete RemoveCurrent(); }
  // Moves on; a rest of length 0 met while moving is removed and deleted.
  void Advance();
  void Clear();
  ConversionItem* Head() const { return head_; }
  int Count() const;

  // The items in list order, and the list linked again in the order of a vector of its items.
  std::vector<ConversionItem*> Items() const;
  void Relink(const std::vector<ConversionItem*>& items);
  // Inserts in start order: before the first item that starts later (or, for a note, at the same
  // start with a lower key), after markers of the same start.
  void InsertByStart(ConversionItem* item);

  // Quantises the notes' starts and ends.
  void Quantise(int32_t noteOnGrid, int32_t durationGrid, int mode, int adjustment, bool tuplets);
  void LimitToOneVoice();
  void LimitToVoices(int n);
  // Beam values and stem flags of the notes of the measure starting at `marker`.
  void MarkBeams(ConversionItem* marker, int32_t wholeNoteTicks, int numerator, int denominator, bool divideByBeats);
  void ClearDanglingBeams(ConversionItem* marker, int32_t tick);

 private:
  void Limit(int n, bool oneVoice);
  ConversionItem* head_ = nullptr;
  ConversionItem* tail_ = nullptr;
  ConversionItem* current_ = nullptr;
  ConversionItem* previous_ = nullptr;
};

// A voice list with the state of the chord last placed in it.
struct ConversionVoice {
  ConversionItemList items;
  int32_t chordStart = 0;
  int32_t chordEnd = 0;  // the voice is free from here on
  int32_t lastEnd = 0;
  int highestKey = 0;
  int lowestKey = 255;
  int index = 0;
};
using ConversionVoices = std::array<ConversionVoice, 4>;

// The state of one conversion.
struct MidiConversionContext {
  int32_t wholeNoteTicks = 384;
  int32_t beatTicks = 96;
  int32_t measureStart = 0;
  int32_t measureEnd = 0;
  int systemsPerPage = 0;
  int systemsOnLastPage = 0;
  int staves = 1;
  int measureCount = 1;
  int pageCount = 1;
  int currentMeasure = 0;
  int currentStaff = 0;
  int currentPart = 0;
  int systemSpacing = 0;
  int staffSpacing = 0;
  int measuresPerSystem = 0;
  int staffSize = 64;
  int noteStep = 8;
  int numerator = 4;
  int denominator = 4;
  int key = 0;
  int gridSteps = 16;
  int clef = 1;
  int quantiseMode = 1;
  int oneVoice = 0;
  int adjustment = 2;
  int tuplets = 0;
  int divideByBeats = 1;
  int smoothVoices = 1;
  int byChannel = 0;
  int singleTrack = 0;
  int multiChannelTrack = 0;
  uint32_t channelMask = 0;
  int32_t noteOnGrid = 24;
  int32_t durationGrid = 24;
  int overlappingNotes = 0;
  int voiceCount = 2;
  std::vector<int> barlines;
  std::vector<int> nextX;   // per measure: where its next symbol goes
  std::vector<int> closeX;  // per measure: where its notes end
  std::vector<int> keyX;    // per measure: where the first staff's key signature goes
  ScoreStore* store = nullptr;
  ScoreHeader* header = nullptr;
  CScoreEngine* score = nullptr;
  MidiDocBase* doc = nullptr;
  int firstTrack = 1;
  // Writing state.
  int staffIndex = 0;
  int placedNumerator = 0, placedDenominator = 0;
  int placedClef = 0;
  int staffClef = 1;
  int lastKey = 0;
  int progressTotal = 0;
  bool cancelled = false;
  // The header's conversion marks (kHeaderBeingConverted, kHeaderConversionBuild).
  uint8_t marks = 0;
  // The key signature changes of each track read so far, in time order: (tick, sharps or flats).
  std::vector<std::pair<int, std::vector<std::pair<int32_t, int>>>> keyChanges;
};

// The conversion running now; null between conversions.
MidiConversionContext* CurrentConversion();
// Marks of a score header being built from a song: kHeaderBeingConverted while its staves are
// written, kHeaderConversionBuild from the start of the build to its end. They last only while
// the conversion runs, so the conversion keeps them; 0 for any other header.
constexpr uint8_t kHeaderBeingConverted = 0x04, kHeaderConversionBuild = 0x40;
uint8_t ConversionMarks(const ScoreHeader* header);
// The voice count (1 to 4) that lasts from one conversion to the next.
int GetMaxVoices();
void SetMaxVoices(int count);
// Grid steps per whole note of a quantisation index of the dialog.
int GridDivisions(int index);

// Notes, quantisation and voices.
int CollectTrackNotes(MidiConversionContext& ctx, CMidiTrack* track, uint32_t channelFilter, ConversionVoices& voices,
                      int* highestVoice);
constexpr uint32_t kAllChannels = 0x10000000;
// With kAllChannels: every channel but 10 (drums stay unnotated).
constexpr uint32_t kMelodicChannelsOnly = 0x20000000;
void SortOnsetGroups(ConversionItemList& from, ConversionItemList& to);
int ChooseClefByAverageKey(const ConversionItemList& list);
void DistributeVoices(MidiConversionContext& ctx, ConversionItemList& sorted, ConversionVoices& voices,
                      int* highestVoice);
int SplitVoicesAtMeasures(MidiConversionContext& ctx, ConversionVoices& voices, int highestVoice);
// Cuts the note at the tick: it ends there tied; the piece is inserted in start order.
ConversionItem* SplitItemAt(ConversionItemList& list, ConversionItem* item, int32_t tick, int measure);
void SmoothVoices(MidiConversionContext& ctx, ConversionVoices& voices, int voiceCount);

// Writing a staff.
int ConvertTrackToStaff(MidiConversionContext& ctx, int track, uint32_t channelFilter, int staffNumber);
void AssignNoteValues(MidiConversionContext& ctx, ConversionVoices& voices, int voiceCount);
void SplitRestsAtBeats(MidiConversionContext& ctx, ConversionVoices& voices, int voiceCount);
int32_t NoteValueOfLength(const MidiConversionContext& ctx, ConversionItem& item);
// The accidentals in force in a measure: 11 octaves of 12 keys.
using AccidentalTable = std::array<uint8_t, 11 * 12>;
void SetKeyAccidentals(AccidentalTable& table, int key);
// y in note steps below the top line; the accidental to write (0 none) in `accidental`.
int SpellPitch(AccidentalTable& table, int key, int signatureKey, int clef, int* accidental);

// The entry, layout and frame.
int ConvertMidDocToScore(ScoreStore* store, CEMFScore* score);
int BuildScoreFromMidDoc(ScoreStore* store, CEMFScore* score, MidiDocBase* doc, int* error);
int CheckConversionLayout(MidiConversionContext& ctx, MidiDocBase& doc);
int BuildConversionFrame(MidiConversionContext& ctx);
int CloseMidDocFrames(MidiDocBase& doc);
int CountDrumOnlyTracks(MidiDocBase& doc);
int CountMelodicChannels(uint32_t channelMask);
void SetupConversionInstruments(MidiConversionContext& ctx);
void CopyTempoToGraph(MidiConversionContext& ctx);
void RelayoutVoicesPass(MidiConversionContext& ctx);

// The options dialog as the conversion shows it; scripts answer it through RunModal.
int RunMidiToEnfDialog(CMidiToEnfDlg& dialog);
