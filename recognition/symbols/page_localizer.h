// The one place where the symbol recognition of a page keeps what it finds: up to 64 staves with
// their stems and parameters, the lists of recognised signs and the occupancy map. Each recognition
// session owns one, emptied after every page; the drivers reach it through the Loc* functions.
#pragma once

#include "recognition/symbols/arpeggio_links.h"
#include "recognition/symbols/beam_list.h"
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win_types.h"
#include "recognition/symbols/bar_region_analyser.h"
#include "recognition/symbols/line_localizer.h"
#include "recognition/symbols/loc_stem.h"
#include "recognition/symbols/localizer_stages.h"
#include "recognition/symbols/mark_lists.h"
#include "recognition/symbols/occupancy_map.h"
#include "recognition/symbols/pedal_marks.h"
#include "recognition/symbols/symbol_list.h"

struct ScoreHeader;
struct ShortRect;
struct PageGeometryValues;
struct PageJobRecord;
struct RecognitionPage;
class RecognitionContext;

constexpr int kLocStaves = 64;
// Mark lists from this index on are also the localizer's own (the thirteen of the mark
// candidates), asked, marked and written after the stages' list of the same index.
constexpr int kMarkListsOwn = 2;

// The saved slot of the page image's rows: it holds the localizer's untouched copy, or, while the
// copy is lent to the job, the job's own rows. The localizer owns only its copy.
class SavedPageImage {
 public:
  SavedPageImage& operator=(std::unique_ptr<uint8_t[]> copy) {
    copy_ = std::move(copy);
    slot_ = copy_.get();
    return *this;
  }
  uint8_t* get() const { return slot_; }
  uint8_t* copy() const { return copy_.get(); }
  explicit operator bool() const { return slot_ != nullptr; }
  friend bool operator==(const SavedPageImage& s, std::nullptr_t) { return s.slot_ == nullptr; }
  // The slot takes `image`; the image it held.
  uint8_t* Exchange(uint8_t* image) {
    uint8_t* previous = slot_;
    slot_ = image;
    return previous;
  }
  // Frees the copy; when the job still holds it, the job first gets back the image in the slot.
  void Release(COccupancyMap& map);

 private:
  std::unique_ptr<uint8_t[]> copy_;
  uint8_t* slot_ = nullptr;
};

class CPageLocalizer {
 public:
  // The session the localizer belongs to: its options, stages and line output.
  explicit CPageLocalizer(RecognitionContext& context);
  ~CPageLocalizer();
  CPageLocalizer(const CPageLocalizer&) = delete;
  CPageLocalizer& operator=(const CPageLocalizer&) = delete;

  // Clears every list, deletes the staves and the localizer's copy of the page image; the job keeps
  // its own image whichever slot held it.
  void Reset();
  void ResetStaves();

  RecognitionContext& Context() const { return context_; }
  LocalizerStages& Stages() const;

  // Stave n (0..63), created when its slot is empty; CLocExc_BadNumStave outside the range,
  // CLocExc_NoMemory when it cannot be created.
  CLocStave* GetStave(int n);
  // Stem n of an existing stave s.
  CLocStem* GetStem(int s, int n);
  // The beam list forgets the stem, then the stave removes it.
  void RemoveStem(int s, int n);
  // Stave s takes a copy of the stem behind stem n, and the beam list's links of stem n's end 1
  // and of the later stems move up by one; 0 when a localizer exception stopped it.
  int InsertStemAfter(int s, int n, const CLocStem& stem);
  // Stave s takes a copy of the stem before its first stem lying further left (at the end when
  // none), and the beam list's links from that index on move up by one. The index, or -1 when a
  // localizer exception stopped it.
  int InsertStemInOrder(int s, const CLocStem& stem);
  // Filled slots before the first empty one.
  int CountStaves() const;
  int StaveCount() const { return staveCount_; }
  // {has-stave-below, has-stave-above} of stave s.
  int32_t* GetStaveLinks(int s);
  // Clears the links at the ends of every system of the row's current page; the last cursor result.
  int SetStaveLinks(ScoreHeader* header, int row);

  // Replace the rectangle by the item found and return true; false leaves it alone.
  bool FindClefRect(RECT* r) const;
  bool FindGroupedSignRect(RECT* r) const;
  bool FindRestRect(RECT* r) const;
  bool FindLeftoverRect(RECT* r) const;
  bool FindLeftoverBelow(RECT* r) const;
  // The first beam whose end points' bounding box meets the rectangle.
  bool FindBeamRect(RECT* r) const;
  // Whether a mark list (all but the sixth of the mark candidates' thirteen) holds an item meeting
  // the rectangle, which it then replaces.
  bool HitsMarkList(RECT* r) const;

  // Appends a leftover area (3 pixels larger right and below) unless one within 4 pixels on every
  // side is stored.
  void AddLeftoverUnique(int value, const RECT& r);

  // Saved page image = SwapPageImage(map, saved page image).
  void SwapSavedImage();

  // The stave's stems from the bar-region analyser's candidates; 0 when a localizer exception
  // stopped it.
  int FindStemCandidates(const RecognitionPage& page, int stave, const TrBufTable& buffers);
  // Every stave traces the beams of its stems again.
  void RunStaveStemPass(const RecognitionPage& page);
  void RemoveStemsWithoutNotes();
  // Drops every head whose box lies within a part of a found time signature (a digit's stroke
  // taken for a stem and its bowl for a head); the heads dropped.
  int DropHeadsInTimeSignatures();
  // Wipes every found symbol out of the job's image (keeping an untouched copy), finds the note
  // heads on the cleaned page and wipes the stems with their heads; the heads found when none,
  // else the result of the last re-encoding.
  int MarkAndFindHeads(PageJobRecord* job, RecognitionPage& page);
  void MarkStems(int pass);
  int FindHeads();
  void DropOverlappingNotes();
  void RunRegionPass(PageJobRecord* job, RecognitionPage& page);
  // The line localizer on the untouched image.
  void FindLineSymbols(PageJobRecord* job, RecognitionPage& page, const TrBufTable* buffers);
  // Everything the localizer holds into the score; the line localizer's result.
  int OutputToScore(ScoreHeader* header, int row);
  // The page the output stage reads (signs and dots at rests); null outside the output.
  const RecognitionPage* OutputPage() const { return outputPage_; }
  void SetOutputPage(const RecognitionPage* page) { outputPage_ = page; }
  void OutputStems(ScoreHeader* header, int row);

  CBarRegionAnalyser barRegionAnalyser;
  CPlainSymbolList keyCancelList;
  CPlainSymbolList leftoverList;
  CPlainSymbolList textAreaList;
  CClefList clefList;
  CKeySignatureList keySignatureList;
  CTimeSignatureList timeSignatureList;
  CRestList restList{*this};
  CSymbolList barlineList;
  // Asked by the mark candidate with the pedals option; written before the mark lists.
  CPedalList pedalDownList{CPedalList::Mark::kDown};
  CPedalList pedalReleaseList{CPedalList::Mark::kRelease};
  CMarkLists markLists;
  CBeamList beamList{this};
  CLineLocalizer lineLocalizer{this};
  // Arpeggio pieces handed over by the region driver: (stave, box), in order of arrival.
  void AddArpeggioPiece(int stave, const RECT& box);
  struct ArpeggioPiece {
    int stave;
    RECT box;
  };
  std::vector<ArpeggioPiece> arpeggioPieces;
  CArpeggioLinkTable arpeggioLinks{this};  // the pieces gathered into objects over the staves
  COccupancyMap occupancy;
  SavedPageImage savedImage;  // untouched copy of the page image (or the job's while lent), or null

 private:
  // Paints out the text reader's words that do not lie inside a staff.
  void MarkTextAreasOffStaves();

  RecognitionContext& context_;
  const RecognitionPage* outputPage_ = nullptr;
  int32_t staveCount_ = 0;
  std::unique_ptr<CLocStave> staves_[kLocStaves];
  int32_t staveLinks_[kLocStaves][2];
};

// Gives the page job the saved untouched image for a scope and takes it back on every exit; the
// localizer is not reset inside the scope.
class ScopedSavedImageSwap {
 public:
  explicit ScopedSavedImageSwap(CPageLocalizer& localizer) : localizer_(localizer) { localizer_.SwapSavedImage(); }
  ~ScopedSavedImageSwap() { localizer_.SwapSavedImage(); }
  ScopedSavedImageSwap(const ScopedSavedImageSwap&) = delete;
  ScopedSavedImageSwap& operator=(const ScopedSavedImageSwap&) = delete;

 private:
  CPageLocalizer& localizer_;
};

// Driver bridges over a session's localizer. Those that can fail return 1 on success, 0 when a
// localizer exception stopped them.
void LocAddClef(CPageLocalizer& loc, int stave, const ShortRect& r, int value);
void LocAddKeySignature(CPageLocalizer& loc, int stave, int flats, int count, const ShortRect* parts);
void LocAddGroupedSign(CPageLocalizer& loc, int startNew, int stave, const ShortRect& r, int value1, int value2);
void LocAddBarline(CPageLocalizer& loc, int stave, const ShortRect& r);
void LocAddKeyChangeArea(CPageLocalizer& loc, int value, const ShortRect& r);
void LocAddLeftover(CPageLocalizer& loc, int value, int16_t left, int16_t top, int16_t right, int16_t bottom);
// The beams start heavy when the recognition option asks for it.
int LocSetUpStaveParams(CPageLocalizer& loc, int stave, const StaffRecord& staff, const PageGeometryValues& geometry,
                        int headWidth1, int headWidth2);
int LocSetStaveLinks(CPageLocalizer& loc, ScoreHeader* header, int row);
int LocAverageHeadWidth(CPageLocalizer& loc);
int LocScanBar(CPageLocalizer& loc, const StaffContext* context, const TrBufTable* buffers, const BarRegions* regions,
               int stave);
int LocFindStemCandidates(CPageLocalizer& loc, const RecognitionPage& page, int stave, const TrBufTable& buffers);
void LocRunStemPasses(CPageLocalizer& loc, const RecognitionPage& page);
void LocCleanUpStems(CPageLocalizer& loc, const RecognitionPage& page);
// The lists written into the score; the page (may be null) serves the signs and dots of rests.
int LocOutputToScore(CPageLocalizer& loc, ScoreHeader* header, int row, const RecognitionPage* page = nullptr);
// The strings of the fretboard diagrams to recognise, less one (-1 takes any count).
int LocFretboardStrings(const CPageLocalizer& loc);

// The page driver's steps around the symbol passes: every barline of every staff, with the gap
// pieces within 2 units of it, into the barline list; every stave's parameters set up with the
// initial head widths of its staff height.
void HandBarlinesToLocalizer(CPageLocalizer& loc, const RecognitionPage& page);
void InitialHeadWidths(int staffHeight, int* w1, int* w2);
void SetUpLocalizerStaves(CPageLocalizer& loc, const RecognitionPage& page);
