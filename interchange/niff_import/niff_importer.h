// The import of one NIFF file into the empty score of a new document: the file is loaded and
// checked by the reader, then the score's frame is built from it (instruments, title and composer,
// text styles, pages, systems and staves with their kinds, tables, spacings and groupings).
#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "interchange/niff/niff_reader.h"
#include "platform/geometry.h"
#include "platform/win_types.h"

class CEMFScore;
struct ScoreHeader;
struct ScoreStore;

// The factor that turns a page's file coordinates into score coordinates.
struct PageScaleRatio {
  int32_t numerator = 1, denominator = 1;
  int Scale(int64_t v) const;
  // Left and top scaled; right and bottom as the scaled left and top plus the scaled sizes.
  NiffRect Scale(const NiffRect& r) const;
};

// Offsets inside a staff: file sizes of the staff's rectangle against its sizes in the score.
struct NiffStaffScale {
  int fileWidth = 1, fileHeight = 1, scoreWidth = 1, scoreHeight = 1;
  int MapX(int x) const;
  int MapY(int y) const;
};

// Joins the arpeggios of a system that continue over neighbouring staves; the page recognition
// does it. The null joiner joins nothing.
class StaffArpeggioJoiner {
 public:
  virtual ~StaffArpeggioJoiner() = default;
  virtual void JoinStaffArpeggios(CEMFScore& score, int row) { (void)score, (void)row; }
};
StaffArpeggioJoiner& ArpeggioJoiner();
StaffArpeggioJoiner* SetStaffArpeggioJoiner(StaffArpeggioJoiner* joiner);

// The score's barline type of an accumulated barline code (`BarlineStepCode` sums, 128 for repeat
// dots after the lines, 1 for dots before them); 0x81 for a code the table does not hold.
int BarlineStepCode(int order, bool thick);
int BarlineScoreCode(int accumulated);

// A chord name split as the score's guitar chords hold it: root and bass are letter numbers 1-7
// (C to B) plus 0x40 for a sharp or 0x80 for a flat, 0 when absent.
struct NiffChordNameParts {
  int root = 0, bass = 0;
  std::string quality, extension, remainder, source;
};
NiffChordNameParts NiffChordName(const std::string& text);

// The score clef of a clef's shape, staff step and octave number; 0 for a shape outside 1-4.
int NiffClefValue(int shape, int step, int octave);

// The syllables of one lyric text cut at each backslash-hyphen pair.
std::vector<std::string> SplitNiffSyllables(const std::string& text);

class CNiffImporter {
 public:
  // The score is the new document's, with its store and header made; `path` the file to import;
  // `modeBits` the application mode word whose import bit messages clear while they are up.
  CNiffImporter(CEMFScore& score, const QString& path, uint32_t* modeBits = nullptr);
  CNiffImporter(const CNiffImporter&) = delete;
  CNiffImporter& operator=(const CNiffImporter&) = delete;

  // 1 on success, 0 after the failure's message. With a record, a successful import fills it.
  int Import(NiffFileInfo* info = nullptr);

  const CNiffReader& Reader() const { return reader_; }
  const std::vector<int>& FontMap() const { return fontMap_; }

 private:
  int CheckLimits();
  void ImportParts();
  void ImportFonts();
  int ConvertData();
  PageScaleRatio CreatePage(int slot);
  void MeasurePageMargins(int slot, const PageScaleRatio& ratio, uint8_t* format);
  void CreateSystem(int slot, const PageScaleRatio& ratio);
  void CreateStaff(int slot, const PageScaleRatio& ratio);
  void LayoutPage();
  void ApplyStaffGroupings();
  void ReadStaffGroupings(int slot);
  void ReadBarlineSpans(int slot);
  // Sets in-group, start and end bits (`bits` is the in-group bit) over template entries of the
  // system's staves first to last, merging overlapping groups.
  void MarkGroup(int first, int last, int bits);
  // Staff content (barlines, clefs, notes, marks) follows the structure; 1 or 0.
  int ConvertSystem(int slot);

  // Time positions of a staff walk: measure starts accumulate, events stand at the measure plus
  // their offset.
  struct SlicePosition {
    int measure = 0, x = 0, y = 0;
    // The slice's type (1 measure start, 2 event), 0 for other types, -1 without placement.
    int Advance(const CNiffReader& reader, const uint8_t* chunk);
  };
  struct PendingBarline {
    int x = 0, code = 0, endingFlags = 0, endingCount = 0;
  };
  struct StemState;
  struct PendingTie {
    int page = 0, system = 0, staff = 0, x = 0, y = 0, direction = 0;
    bool hidden = false;
  };
  struct PendingSlur {
    bool hasStart = false, hasEnd = false;
    POINT start{}, end{};
    POINT startAnchor{-1, -1}, startControl{-1, -1}, endControl{-1, -1}, endAnchor{-1, -1};
    int direction = 0;
    bool hidden = false;
  };
  struct TupletRecord {
    int link = 0, nodes = 0, index = 0, actual = 0, normal = 0;
    bool hidden = false;
  };
  struct PendingTrill {
    POINT start{}, end{-1, -1};
    int form = 1, identifier = -1;
    bool hidden = false;
  };
  struct PendingPedal {
    std::vector<POINT> points;
    int form = 16, height = 0;
    bool hidden = false;
  };

  int ConvertSystemBarlines(int slot);
  void CentreBarlines(int slot, std::vector<PendingBarline>& pending);
  void ConvertStaff(int slot);
  // Clefs and keys, or with `timeSignatures` the time signatures alone.
  void ConvertSignatures(int slot, bool timeSignatures);
  void PlaceClef(const uint8_t* chunk, int baseX);
  void PlaceKeySignature(const uint8_t* chunk, int baseX);
  void PlaceTimeSignature(const uint8_t* chunk, int baseX);
  // A key or time signature's staff x: its placement, or half a staff height after the base.
  int SignX(const uint8_t* chunk, int baseX) const;
  // A mark's page point: the slice's base plus its placement, or (base x, `fallbackY`) without
  // one. File heights count from the staff's top line; the slices of our files stand on its
  // bottom line.
  POINT MarkPoint(const uint8_t* chunk, int baseX, int baseY, int fallbackY) const;
  // The chunk's placement tag; false without one.
  bool Placement(const uint8_t* chunk, int* x, int* y) const;
  bool TagWord(const uint8_t* chunk, int id, int offset, int* value) const;
  int TagByte(const uint8_t* chunk, int id, int offset, int fallback) const;
  std::string ChunkString(const uint8_t* fixed, int at) const;
  NiffStaffScale StaffScale(int slot) const;
  // Hides the record at an offset of row 0's staff.
  void HideRecord(int offset);

  int ConvertChords(int slot, bool grace);
  // The chord relayout's mode for a stem just made or grown.
  int RelayoutMode(const StemState& s) const;
  void MakeChord(StemState& s, const uint8_t* note, bool grace, bool firstOfSlice, int previousLeft);
  void SetAccidental(int noteOffset, int shape);
  void AddArticulation(int stemOffset, const uint8_t* chunk);
  void AddOrnament(int stemOffset, const uint8_t* chunk, const uint8_t* next);
  void AddTuplets(StemState& s);
  void AddSlurEnd(const uint8_t* chunk, const StemState& s);
  void MakeSlurs();
  // Selects the chord columns of row 0's staff (and their stems) that meet the page x range, as a
  // span mark takes its extent from them; the offsets selected, for ClearColumnSelection.
  std::vector<int> SelectColumnsAcross(int left, int right);
  void ClearColumnSelection(const std::vector<int>& offsets);
  void MakeTies();

  void ConvertMarks(int slot);
  int PlaceDynamic(const uint8_t* chunk, int baseX, int baseY);
  int PlaceRepeatSign(const uint8_t* chunk, int baseX, int baseY);
  int PlaceHairpin(const uint8_t* chunk, int baseX, int baseY);
  int PlaceTempo(const uint8_t* chunk, int baseX, int baseY);
  int PlaceText(const uint8_t* chunk, int baseX, int baseY);
  int PlaceChordSymbol(const uint8_t* chunk, int baseX, int baseY, int lastGrid);
  int PlaceGuitarGrid(const uint8_t* chunk, int baseX, int baseY);
  int PlaceOctaveLine(const uint8_t* chunk, int baseX, int baseY);
  void AddPedal(const uint8_t* chunk, int baseX, int baseY);
  void MakePedals();
  // Breath marks (rests of shape 14), bowings (articulations 5 and 6 on a time-slice) and
  // fingerings (1-10 on a time-slice): palette marks at their placement.
  int PlaceBreath(const uint8_t* chunk, int baseX, int baseY);
  int PlaceBowing(const uint8_t* chunk, int baseX, int baseY);
  int PlaceFingering(const uint8_t* chunk, int baseX, int baseY);
  // A mark record's extent: the empty rectangle at a page point, which its layout then sizes; or
  // moved up or down so that its bottom stands at a page y.
  void SetMarkCorner(int offset, int left, int top);
  void SetMarkBottom(int offset, int bottom);
  // The mark of a palette tool at a page point, anchored (centred on it) or not (standing on it).
  int PlaceToolMark(int tool, POINT at, bool anchored);
  // Trills (ornament shapes 7 and 10 on a stem) wait for the staff's end.
  void AddTrill(int stemOffset, const uint8_t* chunk, const uint8_t* next);
  void MakeTrills();
  void AddLyric(const uint8_t* chunk, int columnOffset);
  // A first-verse lyric placed in the file (from its time-slice's y) gives the staff's lyric line
  // its top, when the staff has none yet.
  void TakeLyricTop(const uint8_t* chunk, int sliceY);
  // The line's last syllable before a column extended over it: the syllable and the column's
  // empty line take the extender style.
  void ExtendLyric(int line, int columnOffset, int baseStyle);
  // The part's staff template position of a staff identifier.
  static int TemplatePosition(int id);

  CEMFScore& score_;
  ScoreStore* store_;
  ScoreHeader* header_;
  QString path_;
  CNiffReader reader_;
  std::vector<int> fontMap_;
  // The name and short name the score's part takes from the file's part descriptions.
  std::string partName_, partShortName_;

  // Content conversion state: row 0's page, system and staff indexes; the staff's scale.
  int page_ = 0, system_ = 0, staff_ = 0;
  NiffStaffScale scale_;
  ShortRect staffRect_{};
  std::vector<PendingTie> ties_;
  std::map<int, PendingSlur> slurs_;
  std::map<int, TupletRecord> tuplets_;
  std::vector<int> tupletQueue_;
  std::map<int, PendingPedal> pedals_;
  std::vector<PendingTrill> trills_;
  std::map<int, std::string> lyrics_;
  bool tempoSet_ = false;
  // Syllables still to come on the next empty lyric chunks of a verse line.
  std::map<int, std::vector<std::string>> lineSyllables_;
};
