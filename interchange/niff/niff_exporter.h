// The converter of one save as NIFF (one file per score part) or FFIN (one file for all parts).
// It walks the score with one cursor row, builds the whole chunk tree in memory and only then
// writes the file.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <map>
#include <memory>
#include <vector>

#include "interchange/niff/niff_form.h"
#include "interchange/niff/niff_measure_clock.h"

class CScore;
struct ScoreHeader;

// Results of the entry points.
enum NiffExportResult : int { kNiffExportDone = 0, kNiffExportNotBuilt = 1, kNiffExportNotWritten = 2 };

// The message shown when an instrument occupies more than one staff of a system.
constexpr unsigned kMsgNiffSplitInstruments = 61492;

class CNiffExporter {
 public:
  // What a link map keeps of a symbol's start.
  struct Link {
    int16_t id = -1;
    int32_t x = 0;
    int32_t y = 0;
    int32_t sections = 0;
  };
  // An instrument of the exported part in the variant that makes every staff a part.
  struct InstrumentStaves {
    int32_t number = -1;
    int32_t maxStaves = 0;
    int32_t running = 0;
  };

  CNiffExporter();
  ~CNiffExporter();
  CNiffExporter(const CNiffExporter&) = delete;
  CNiffExporter& operator=(const CNiffExporter&) = delete;

  void Reset();
  // The entry points; each returns a NiffExportResult and leaves cursor row 0 where it stood.
  int ExportFfin(CScore& score, const QString& path);
  int ExportNiffParts(CScore& score, const QString& path, bool version6b, bool partPerStaff, bool completeStaves,
                      bool simpleLyrics);
  int ExportNiffFile(int row, CScore& score, const QString& path, int part, bool version6b, bool partPerStaff,
                     bool completeStaves, bool simpleLyrics);
  // Builds setup and data into the current tree, then writes it; part -1 means all parts.
  int WriteTree(int row, const QString& path, const char* version, int part);
  // Song.nif and part 0 give Song_part1.nif.
  static QString MakePartFileName(const QString& path, int part);

  // Setup section.
  int CountInstrumentStaves(int row, int part);
  int MapPartId(int instrument);
  void ResetRunningCounts();
  int BuildSetup(const char* version, bool allParts);

  // Data section.
  int BuildData(int row, int part);
  int ExportPart(int row, int part, bool allParts);

  // Read by tests and by the symbol handlers.
  CNiffForm* Form() const { return m_pForm.get(); }
  const std::vector<InstrumentStaves>& Instruments() const { return m_Instruments; }
  const std::vector<int32_t>& StaffInstruments() const { return m_StaffInstrument; }
  CNiffMeasureClock& Clock(int staff) { return m_StaffClocks[static_cast<size_t>(staff)]; }

 private:
  struct RefPoint {
    int32_t x = 0;
    int32_t y = 0;
  };
  // The open group of grace columns; columns 0 means none.
  struct GraceGroupState {
    int columns = 0;
    int32_t mainX = 0;
    bool noMain = false;
    NiffTime scale{1, 4};
    NiffTime offset{0, 1};
  };
  // A record handler of the staff walk, given the record's offset in the staff's records.
  using RecordHandler = int (CNiffExporter::*)(int offset);
  static const RecordHandler kRecordHandlers[];
  // One staff of a system as the walk sees it.
  struct StaffPlace {
    int position = 0;  // in the system
    int id = 0;        // index in the part's staff template
    int top = 0, left = 0, right = 0, bottom = 0;
    int spacing = 10;
  };

  int HeightPass(int row);
  int ExportPageHeader(int row, int part, int partStart);
  int ExportSystemHeader(int row);
  int ExportStaffHeader(int row, const StaffPlace& staff, int instrument, bool emptyStaff);
  int ExportInitialTempo();
  int ExportStaffRecords(int row, const StaffPlace& staff);
  int ExportEmptyStaff(int row, const StaffPlace& present, int templateIndex, int topOffset);
  int ExportEmptyStaffBarlines(int row, int templateIndex);
  int ExportBarline(const uint8_t* rec, bool first);

  // The record handlers of the staff walk (niff_export_data.cpp, niff_export_notes.cpp,
  // niff_export_marks.cpp, niff_export_texts.cpp).
  int ExportBarlineRecord(int offset);
  int ExportChordColumn(int offset);
  int ExportGraceColumn(int offset);
  int ExportStem(int offset);
  int ExportRest(const uint8_t* rec);
  int ExportNote(int offset);
  int ExportBeam(int offset);
  int ExportTuplet(int offset);
  int ExportTie(int offset);
  int ExportSlur(int offset);
  int RememberArpeggio(int offset);
  int ExportClef(int offset);
  int ExportTimeSignature(int offset);
  int ExportKeySignature(int offset);
  int ExportRepeatSign(int offset);
  int ExportDynamic(int offset);
  int ExportCrescendoWord(int offset);
  int ExportSforzando(int offset);
  int ExportHairpin(int offset);
  int ExportPedalMark(int offset);
  int ExportPedalLine(int offset);
  int ExportOctaveLine(int offset);
  int ExportFingering(int offset);
  int ExportBowing(int offset);
  int ExportBreathMark(int offset);
  int ExportTrill(int offset);
  int ExportText(int offset);
  int ExportTempoMark(int offset);
  int ExportTempoWord(int offset);
  int ExportTempoChange(int offset);
  int ExportGuitarChord(int offset);

  // Notes and what hangs on them.
  int AttachPendingSlurs();
  // A slur's start chunk on the current stem.
  int WriteSlurStart(const uint8_t* rec);
  int MeasureGraceGroup(int offset);
  void MarkArpeggioStems(int offset);
  int AddNoteArpeggio(const uint8_t* stem, NiffChunkId last);
  int AddArticulation(int shape, int vertical);
  int AddOrnament(int shape, int vertical);
  RefPoint GetStemAnchor(const uint8_t* stem) const;
  RefPoint GetNoteCentre(const uint8_t* stem, const uint8_t* note) const;
  // Marks and lines.
  int WriteSforzando(const uint8_t* rec);
  int AddDynamicChunk(int code, const uint8_t* rec);
  int WriteTrill(int offset, const uint8_t* stem);
  int FlushPendingTrills(const uint8_t* stem);
  int FlushPendingAfterColumn();
  // Texts.
  int ExportLyrics(int offset);
  // A lyric chunk without text: the next syllable of a joined group, or a note under an extender.
  int AddLyricContinuation(int verse, bool override, int16_t lineId);
  int WriteTempoChange(const uint8_t* rec);
  int AddTempoText(const std::string& text, const uint8_t* rec);
  // Queues `offset` when the next chord column stands nearer to the record's left edge than the
  // event reference does.
  bool NearerToNextColumn(int offset);

  // Tags on a chunk; each false when it cannot be added.
  bool TagPlaced(CNiffChunk* chunk, int x, int y);  // relative to the event reference
  bool TagPoint(CNiffChunk* chunk, int x, int y);   // as given
  bool TagId(CNiffChunk* chunk, int id);
  bool TagNodes(CNiffChunk* chunk, int nodes);
  bool TagWidth(CNiffChunk* chunk, int width);
  bool TagHeight(CNiffChunk* chunk, int height);
  bool TagLogical(CNiffChunk* chunk, int horizontal, int vertical, int proximity);
  bool TagAnchor(CNiffChunk* chunk, NiffChunkId anchor);
  bool TagHidden(CNiffChunk* chunk, const uint8_t* rec);
  // Tag 33, (0, 1, 0, 0): what a lyric line of a reference-override style carries.
  bool TagReferenceOverride(CNiffChunk* chunk);
  template <typename Tag>
  bool TagFlag(CNiffChunk* chunk) {
    return m_pForm->AddTypedTag<Tag>(chunk) != nullptr;
  }
  // The offset of the next record after `offset` with one of `tags` (4 characters each), -1 when
  // none follows; the search stops at any of `stops`.
  int FindNext(int offset, std::initializer_list<const char*> tags, std::initializer_list<const char*> stops = {}) const;
  int NextStemWithNotes(int offset) const;
  int16_t NewId() { return ++m_LastId; }
  // The identifier kept under `key` in `links`, -1 when none; `erase` removes it.
  static int16_t FindLink(std::map<uint16_t, Link>& links, uint16_t key, bool erase);
  // Builds a tree of `formType`, builds and writes it, and frees it.
  int BuildAndWrite(int row, const QString& path, NiffChunkId formType, const char* version, int part);
  // A chunk in the 6b layout (wide string offsets) when m_Version6b, else in the 6a layout, filled
  // by `fill` (called with either class); null when it cannot be added.
  template <typename Narrow, typename Wide, typename Fill>
  CNiffTypedChunk* AddLayoutChunk(CNiffListChunk* parent, Fill fill) {
    if (m_Version6b) {
      Wide* chunk = m_pForm->AddTypedChunk<Wide>(parent);
      if (chunk) fill(*chunk);
      return chunk;
    }
    Narrow* chunk = m_pForm->AddTypedChunk<Narrow>(parent);
    if (chunk) fill(*chunk);
    return chunk;
  }
  // A time-slice of `type` at `time`, placed at x from the measure's reference point.
  CNiffTimeSliceChunk* AddTimeSlice(int type, const NiffTime& time, int x);
  int AddEventSlice(int x);
  int AddMeasureStart(int x, uint8_t ending);
  int AddKeySignatureAfterClef(const uint8_t* clef);
  int AddString(const std::string& text);
  // The instrument of the staff at `position` of the system with template index `id`.
  int StaffInstrument(int row, int position, int id);
  std::vector<StaffPlace> SystemStaves(int row);
  bool IsPresent(const std::vector<StaffPlace>& staves, int id) const;

  CScore* m_pScore = nullptr;
  ScoreHeader* m_pHeader = nullptr;
  std::unique_ptr<CNiffForm> m_pForm;
  CNiffStringTable* m_pStrings = nullptr;
  int16_t m_LastId = -1;
  std::map<uint16_t, Link> m_BeamLinks, m_HairpinLinks, m_TieLinks, m_TupletLinks, m_SlurLinks, m_TrillLinks,
      m_OctaveLinks, m_PedalLinks, m_GlissandoLinks, m_ArpeggioLinks;
  std::deque<int32_t> m_PendingSlurs, m_PendingTrills, m_PendingTempoChanges, m_PendingRitardandos,
      m_PendingSforzandos;
  std::array<CNiffMeasureClock, 36> m_StaffClocks;
  CNiffMeasureClock* m_pClock = nullptr;
  bool m_Version6b = false;
  bool m_PartPerStaff = false;
  bool m_CompleteStaves = false;
  bool m_SimpleLyrics = false;
  std::array<int16_t, 8> m_LyricIds{};
  std::array<uint8_t, 8> m_LyricJoined{};
  bool m_Ffin = false;
  std::vector<int32_t> m_StaffInstrument;
  std::vector<InstrumentStaves> m_Instruments;
  int32_t m_InstrumentCapacity = 0;
  int32_t m_OffsetY = 0;
  int32_t m_SystemHeight = 0;
  bool m_TempoWritten = false;
  std::vector<int32_t> m_SystemHeights;

  // The walk's position.
  int m_PageIndex = 0;
  int m_SystemIndex = 0;
  int m_StaffIndex = 0;        // position used for the last-staff and ending rules
  int m_LastStaffIndex = 35;   // the index of the system's last staff
  uint16_t m_GroupWord = 0;    // of the staff being walked
  RefPoint m_MeasureRef;
  RefPoint m_EventRef;
  // The staff being walked: its records and their end, its height.
  const uint8_t* m_Stream = nullptr;
  const uint8_t* m_Records = nullptr;
  int m_RecordsEnd = 0;
  int m_StaffHeight = 0;
  int m_StaffPosition = 0;
  bool m_FirstRecord = false;
  GraceGroupState m_Grace;
  const uint8_t* m_CurrentStem = nullptr;
  int m_NoteIndex = 0;
  const uint8_t* m_PendingArpeggio = nullptr;
  int m_ArpeggioFirstStem = -1;
  std::vector<int> m_ArpeggioLastStems;
  bool m_HaveLastNote = false;
  RefPoint m_LastNoteCentre;
};
