// A new score built from one Score Structure request: whole score parts appended from their
// source, the score-wide tables reconciled, the layout passes, playback and the title.
#include <algorithm>
#include <cstring>
#include <numeric>
#include <set>

#include "platform/resources.h"
#include "score/document/document_services.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/engine/part_staff_insert.h"
#include "score/engine/row_guard.h"
#include "score/engine/score_append.h"
#include "score/engine/score_setup.h"
#include "score/engine/score_setup_tables.h"
#include "score/engine/staff_groups.h"
#include "score/model/barline_cleanup.h"
#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/part_staves.h"
#include "score/model/record_fields.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/score_header_copy.h"
#include "score/model/sign_propagation.h"
#include "score/model/staff_definitions.h"
#include "score/model/staff_stream.h"
#include "score/model/undo_journal.h"
#include "score/model/voice_channels.h"
#include "score/engine/staff_scanner.h"
#include "score/model/system_signs.h"
#include "score/tools/measure_merge.h"
#include "score/tools/structure_requests.h"

namespace {

// Row 0 walks the score being built. Sources are entered on row 3, except in AppendWholeScorePart,
// which uses the source's own row 0 under a cursor guard.
constexpr int kRowNew = 0, kRowSource = 3;
constexpr unsigned kMidiCreationCaption = 256, kStructureCaption = 61484;
// Stands for "no signature" among packed values, whose low byte is the numerator and high byte the
// denominator. 1024 is 0 + 4 * 256, a numerator of 0, so it cannot collide with a real one such as
// 4/4 (4 + 4 * 256 = 1028).
constexpr int kNoTimeSignature = 1024;
constexpr uint8_t kRebuiltPartFlags = 2;

// An empty map counts as identity too, so the callers skip the remapping pass for it.
bool IsIdentity(const std::vector<int>& map) {
  for (size_t i = 0; i < map.size(); ++i)
    if (map[i] != static_cast<int>(i)) return false;
  return true;
}

// Every distinct source score of the part requests, in request order.
std::vector<CEMFScore*> SourceScores(const NewScoreRequest& request) {
  std::vector<CEMFScore*> scores;
  for (const ScorePartRequest& sp : request.scoreParts)
    for (const PartRequest& p : sp.parts)
      if (CEMFScore* s = p.GetSourceScore(); s && std::find(scores.begin(), scores.end(), s) == scores.end())
        scores.push_back(s);
  return scores;
}

// One build run, driven by Build. It holds references only, so the assembler and the document must
// outlive it. The maps and the instrumentsChanged flag are kept in the assembler rather than here.
class Assembly {
 public:
  Assembly(ScoreAssembler& a, CEMFDoc& doc) : a_(a), doc_(doc), score_(*doc.GetScore()) {}

  // Translates a source instrument number into the new score's table: first an equal entry, then
  // one with the same program, else 0. A negative index means "read it from the staff table for
  // this voice"; with a negative voice as well there is nothing to read and -1 comes back, which
  // ApplyPartInstruments skips. Source entry 7 found at 3 in the new table returns 3 and raises
  // instrumentsChanged.
  int RemapInstrument(CEMFScore* source, int part, int staff, int voice, int index) {
    ScoreHeader* src = source->Bind();
    if (!src || !(CursorEnterPart(src, kRowSource, part) & 0xFFFF)) return 0;
    if (index < 0) {
      if (voice < 0) return -1;
      uint8_t* table = CursorGetStaffTable(src, kRowSource);
      if (!table || staff < 0 || staff >= staff_table::Count(table)) return 0;
      index = staff_table::Entry(table, staff)[staff_table::kVoiceInstruments + voice];
    }
    ScoreHeader* dst = score_.Bind();
    int result = -1;
    if (index >= 0 && index < instrument_table::Count(src->instruments)) {
      result = InstrumentTableFind(dst->instruments, src->instruments, index);
      if (result < 0)
        result = InstrumentTableFindByProgram(dst->instruments,
                                              Get16(instrument_table::Entry(src->instruments, index), instrument_table::kProgram));
    }
    if (result < 0) result = 0;
    // The flag is only ever raised here, so one differing number anywhere makes
    // ApplyPartInstruments write the numbers for every score part.
    if (result != index) a_.instrumentsChanged = true;
    return result;
  }

  // The default table has to be loaded first because the lookups search it. The flag is cleared
  // before the loop, so afterwards it tells whether any number moved in this build.
  void RemapInstruments() {
    LoadDefaultInstrumentTable(score_.Bind()->instruments);
    a_.instrumentsChanged = false;
    for (ScorePartRequest& sp : a_.request.scoreParts)
      for (PartRequest& p : sp.parts) {
        // The staff's own instrument is looked up only if the score found is the source document's
        // own and the request names a part and a staff. Otherwise p.instrument keeps the value it
        // came with.
        CEMFScore* own = p.sourceDocument ? p.FindSourceScore(nullptr, nullptr) : nullptr;
        if (own && own == (p.sourceDocument ? p.sourceDocument->GetScore() : nullptr) && p.sourcePart >= 0 &&
            p.sourceStaff >= 0) {
          ScoreHeader* src = own->Bind();
          int index = -1;
          // The field is read as signed 16 bits, so a stored 0xFFFF becomes -1. If the staff has
          // no definition, index also stays -1, and RemapInstrument passes that through as "no
          // instrument".
          if (CursorEnterPart(src, kRowSource, p.sourcePart) & 0xFFFF)
            if (uint8_t* def = PartStaffDefinition(CursorRow(src, kRowSource)->partBlock, p.sourceStaff))
              index = static_cast<int16_t>(Get16(def, staff_definition::kInstrument));
          p.instrument = RemapInstrument(own, p.sourcePart, p.sourceStaff, -1, index);
        }
        for (VoiceRequest& v : p.voices)
          if (CEMFScore* s = v.GetSourceScore()) v.instrument = RemapInstrument(s, v.sourcePart, v.sourceStaff, v.sourceVoice, -1);
      }
  }

  // For each source, map[k] is the new table's index for source kind k: an exact match on lines,
  // height and spacing, else the nearest by height and lines, else 0. The header copy in
  // PrepareScore must come first, as the search runs against the table it brings.
  int BuildStaffKindMaps() {
    a_.staffKindMaps.clear();
    uint8_t* kinds = score_.Bind()->staffKinds;
    for (CEMFScore* source : SourceScores(a_.request)) {
      const uint8_t* from = source->Bind()->staffKinds;
      std::vector<int> map;
      for (int k = 0; k < staff_kinds::Count(from); ++k) {
        const int lines = staff_kinds::Get(from, k, staff_kinds::kLines), height = staff_kinds::Get(from, k, staff_kinds::kHeight);
        int at = StaffKindTableFind(kinds, lines, height, staff_kinds::Get(from, k, staff_kinds::kSpacing));
        if (at < 0) at = FindNearestStaffKind(kinds, height, lines);
        map.push_back(std::max(at, 0));
      }
      a_.staffKindMaps[source] = std::move(map);
    }
    // Unmatched kinds were mapped to 0, so entry 0 has to exist. The result is 0 only when the
    // table is still empty after loading the defaults.
    if (staff_kinds::Count(kinds) == 0) LoadDefaultStaffKinds(kinds, 0, 1);
    return staff_kinds::Count(kinds) > 0 ? 1 : 0;
  }

  // Source style numbers are mapped to equal styles already in the new score, and a style without
  // an equal is appended. If source style 5 equals style 2 here, map[5] is 2. Styles added for one
  // source can be reused by the next.
  void BuildTextStyleMaps() {
    a_.textStyleMaps.clear();
    CTextStyleList& styles = score_.TextStyles();
    for (CEMFScore* source : SourceScores(a_.request)) {
      const CTextStyleList& from = source->TextStyles();
      std::vector<int> map;
      for (int i = 0; i < from.GetSize(); ++i) {
        // Style 1 keeps its number and takes the source's content instead of being searched for.
        // With several sources, the last one therefore decides what style 1 looks like.
        if (i == 1 && styles.GetSize() > 1) {
          styles[1] = from[1];
          map.push_back(1);
          continue;
        }
        const int at = styles.FindStyle(from[i]);
        map.push_back(at >= 0 ? at : styles.Add(from[i]));
      }
      a_.textStyleMaps[source] = std::move(map);
    }
  }

  // Returns 0 only when no staff kind could be provided, which ends Build before any part is
  // added.
  int PrepareScore() {
    ScoreHeader* header = score_.Bind();
    // The first source's texts, tempo, tempo table and page format (with its tables, which the
    // maps below are built against).
    if (CEMFScore* first = a_.request.FindSourceScore()) ScoreCopyHeaderData(header, first->Bind());
    else PageFormatInitDefault(header->pageFormat);
    RemapInstruments();
    if (!BuildStaffKindMaps()) return 0;
    BuildTextStyleMaps();
    return 1;
  }

  // Rewrites each staff's kind byte through the map. A kind beyond the end of the map becomes 0:
  // with the map {2, 0}, kind 0 turns into 2, kind 1 into 0 and kind 5 into 0. A null table or an
  // empty map changes nothing.
  void ApplyStaffKindMap(uint8_t* table, const std::vector<int>& map) {
    if (!table || map.empty()) return;
    for (int s = 0; s < staff_table::Count(table); ++s) {
      uint8_t& kind = staff_table::Entry(table, s)[staff_table::kKind];
      kind = static_cast<uint8_t>(kind < map.size() ? map[kind] : 0);
    }
  }

  // Every StaffTable of the score part on row 0: its own and each system's.
  template <typename Fn>
  void ForEachPartTable(int part, Fn fn) {
    // The cursor on row 0 is moved through the pages and systems, so fn must not move it itself.
    // It must also cope with a null table, as both functions passed in do.
    ScoreHeader* header = score_.Bind();
    if (!(CursorEnterPart(header, kRowNew, part) & 0xFFFF)) return;
    fn(CursorGetStaffTable(header, kRowNew));
    for (int p = 0; p < CursorGetPageCount(header, kRowNew); ++p) {
      if (!(CursorEnterPage(header, kRowNew, p) & 0xFFFF)) continue;
      for (int s = 0; s < CursorGetSystemCount(header, kRowNew); ++s)
        if (CursorEnterSystem(header, kRowNew, s) & 0xFFFF) fn(CursorGetActiveStaffTable(header, kRowNew));
    }
    // Puts row 0 back at part level on the same part, since the loops leave it inside the last
    // system.
    CursorEnterPart(header, kRowNew, part);
  }

  // Appends the source part with the unwanted staves and voices left out, then puts staves and
  // voices into the requested order, inserts the repeated staves, and finally translates style and
  // kind numbers. The result is 0 if the request has no usable source or the append fails.
  int AppendWholeScorePart(const ScorePartRequest& request) {
    int sourcePart = -1;
    CEMFScore* source = request.FindSourceScore(&sourcePart);
    if (!source || sourcePart < 0) return 0;
    ScoreHeader* src = source->Bind();
    // The source's row 0 is moved below, and this score may be open elsewhere, so its cursors are
    // guarded until the function returns.
    CCursorGuardSet guards(source);
    if (!(CursorEnterPart(src, 0, sourcePart) & 0xFFFF)) return 0;
    uint32_t included[kMaxStaves] = {};
    uint32_t drop[kMaxStaves][4];
    int maps[kMaxStaves][4];
    // Voices are dropped unless a request names them, and -1 in a map means that no source voice
    // goes to that position.
    for (int s = 0; s < kMaxStaves; ++s)
      for (int v = 0; v < 4; ++v) drop[s][v] = 1, maps[s][v] = -1;
    std::vector<int> order;
    struct Repeat {
      int position, staff;
      uint32_t drop[4];
      int map[4];
    };
    std::vector<Repeat> repeats;
    for (const PartRequest& p : request.parts) {
      const int s = p.sourceStaff;
      if (s < 0 || s >= kMaxStaves) continue;
      uint32_t* dropFlags = drop[s];
      int* map = maps[s];
      // The append can take a source staff only once. Its first use goes into order, and later
      // uses are kept with their own voice choice for insertion afterwards. Requested staves 2, 0,
      // 2 give order {2, 0} and one repeat of staff 2.
      if (included[s]) {
        repeats.push_back({p.position, s, {1, 1, 1, 1}, {-1, -1, -1, -1}});
        // These pointers reach into the vector's last element and hold only until the next
        // push_back, so they must not be kept beyond this pass of the loop.
        dropFlags = repeats.back().drop;
        map = repeats.back().map;
      } else {
        included[s] = 1;
        order.push_back(s);
      }
      for (const VoiceRequest& v : p.voices) {
        // The two arrays are indexed differently: drop by source voice, map by the target
        // position. Source voice 2 wanted at position 0 gives drop[2] = 0 and map[0] = 2.
        if (v.sourceVoice >= 0 && v.sourceVoice < 4) dropFlags[v.sourceVoice] = 0;
        if (v.position >= 0 && v.position < 4) map[v.position] = v.sourceVoice;
      }
    }
    if (order.empty()) return 0;
    uint8_t* sourceTable = CursorGetStaffTable(src, 0);
    const int staves = sourceTable ? staff_table::Count(sourceTable) : 0;
    // Filled by the append with the source staff of each new staff; the loop below reads it up to
    // the first negative entry.
    int16_t newFrom[kMaxStaves];
    ScoreHeader* header = score_.Bind();
    if (ScoreAppendScore(doc_.GetStore(), header, src, included, std::max(staves, 1), drop, newFrom, false) != 1)
      return 0;
    header = score_.Bind();
    const int part = ScoreGetPartCount(header) - 1;
    // The appended staves stand in source order; bring them into the requested one, carrying each
    // source staff's voice map to its new position.
    std::vector<int> reorder(kMaxStaves + 1, -1);
    int voiceMaps[kMaxStaves][4];
    for (auto& m : voiceMaps) std::fill(std::begin(m), std::end(m), -1);
    // Turns the requested order into indices of the appended staves. With source staves 0 and 2
    // kept and 2, 0 requested, newFrom is {0, 2, -1} and order {2, 0}, so reorder begins {1, 0}
    // and the rest stays -1. Its one extra element keeps a closing -1 even with kMaxStaves staves.
    for (size_t k = 0; k < order.size(); ++k) {
      int now = -1;
      for (int e = 0; e < kMaxStaves && newFrom[e] >= 0; ++e)
        if (newFrom[e] == order[k]) now = e;
      reorder[k] = now;
      std::copy(std::begin(maps[order[k]]), std::end(maps[order[k]]), voiceMaps[k]);
    }
    CursorEnterPart(header, kRowNew, part);
    // Staves go before voices because voiceMaps is indexed by a staff's new position, not by the
    // one it had after the append.
    PartReorderStaves(header, kRowNew, part, reorder.data());
    PartReorderVoices(header, kRowNew, part, voiceMaps);
    // The repeats come last: their positions count in the finished staff order, and their indices
    // would not fit the reorder list built above.
    for (const Repeat& r : repeats)
      PartInsertStaffFrom(header, kRowNew, part, r.position, src, r.staff, r.drop, r.map);
    // The copied music and tables still carry the source's style and kind numbers. Translating
    // after the repeats are in lets their staves go through the same maps.
    const std::vector<int>& styles = a_.textStyleMaps[source];
    if (!IsIdentity(styles)) PartRemapTextStyles(&score_, kRowNew, part, styles.data(), static_cast<int>(styles.size()));
    const std::vector<int>& kinds = a_.staffKindMaps[source];
    if (!IsIdentity(kinds)) ForEachPartTable(part, [&](uint8_t* table) { ApplyStaffKindMap(table, kinds); });
    return 1;
  }

  // Writes the remapped instruments into the staff definitions and into the voice bytes of the
  // part's and its systems' staff tables, then sets the part name and the first system's indent.
  void ApplyPartInstruments(const ScorePartRequest& request) {
    ScoreHeader* header = score_.Bind();
    // The part is taken from row 0, so Build must leave the cursor on the new part before calling
    // this.
    const int part = CursorGetPartIndex(header, kRowNew);
    const int count = instrument_table::Count(header->instruments);
    // With no number moved, the copied ones already fit the new table. Negative requests are
    // passed over and leave what the staff or voice has.
    if (a_.instrumentsChanged) {
      if (uint8_t* block = CursorRow(header, kRowNew)->partBlock)
        for (const PartRequest& p : request.parts)
          if (p.instrument >= 0 && p.instrument < count)
            if (uint8_t* def = PartStaffDefinition(block, p.position)) Put16(def, staff_definition::kInstrument, p.instrument);
      ForEachPartTable(part, [&](uint8_t* table) {
        for (const PartRequest& p : request.parts) {
          if (!table || p.position >= staff_table::Count(table)) continue;
          for (const VoiceRequest& v : p.voices)
            if (v.instrument >= 0 && v.instrument < count && v.position >= 0 && v.position < 4)
              staff_table::Entry(table, p.position)[staff_table::kVoiceInstruments + v.position] = static_cast<uint8_t>(v.instrument);
        }
      });
    }
    score_.SetPartName(kRowNew, request.name.left(127).toLatin1().constData());
    ApplyFirstSystemIndent(score_, kDepthScore, 1.0);
  }

  // Runs the score-wide passes with playback rendering switched off, so that it is not redone for
  // each intermediate state. Signatures are propagated part by part from the first staff, and then
  // row 0 returns to the opening for the bracket, barline and channel passes.
  void LayoutPasses() {
    ScoreHeader* header = score_.Bind();
    const int rendering = PlaybackBridge().EnablePlaybackRendering(0);
    ScoreMergeCloseBarlines(header, 16, 0);
    CArpeggioCursor::LayoutAll(&score_, kRowNew);
    score_.LeaveToDepth(kRowNew, kDepthScore);
    for (int p = 0; p < ScoreGetPartCount(header); ++p) {
      if (!CursorSeekStaff(header, kRowNew, p, 0, 0, 0, 0, false)) continue;
      PartPropagateKeySignatures(header, 1);
      PartPropagateTimeSignatures(header, 0);
      UpdateStaffGroupFlags(CursorGetStaffTable(header, kRowNew));
    }
    CursorSeekStaff(header, kRowNew, 0, 0, 0, 0, 0, false);
    ApplyPartBracketsToSystems(score_, kRowNew);
    score_.PlaceBarlinesInScope(16);
    ScoreAssignVoiceChannels(header);
    // For rebuilt parts Build has already switched rendering off, so the saved setting can be 0 by
    // now. Restoring that would leave playback off, hence the 1.
    PlaybackBridge().EnablePlaybackRendering(rendering ? rendering : 1);
  }

  // The StaffTable of the new score part on row 0, one staff per part request: copied from its
  // source staff (staff kind mapped), else a copy of the last staff, else a default one.
  int BuildPartStaffTable(const ScorePartRequest& request) {
    ScoreHeader* header = score_.Bind();
    uint8_t* block = CursorRow(header, kRowNew)->partBlock;
    if (CursorGetDepth(header, kRowNew) < kDepthPart || !block) return 0;
    uint8_t* table = block + part_block::kStaffTable;
    for (const PartRequest& p : request.parts) {
      int sourcePart = -1, sourceStaff = -1;
      // The count before copying is the index the new staff must get. The copy reports the index
      // it used, and the kind is translated only if the two agree.
      const int at = staff_table::Count(table);
      if (CEMFScore* source = p.FindSourceScore(&sourcePart, &sourceStaff)) {
        ScoreHeader* src = source->Bind();
        if (!(CursorEnterPart(src, kRowSource, sourcePart) & 0xFFFF)) return 0;
        if (PartStaffTableCopyStaff(block, at, CursorRow(src, kRowSource)->partBlock, sourceStaff) == at) {
          const std::vector<int>& kinds = a_.staffKindMaps[source];
          uint8_t& kind = staff_table::Entry(table, at)[staff_table::kKind];
          kind = static_cast<uint8_t>(kind < kinds.size() ? kinds[kind] : 0);
        }
      } else if (at > 0) {
        // The previous staff is already in the new score, so its kind number has been translated
        // and must not go through a map again.
        PartStaffTableCopyStaff(block, at, block, at - 1);
      } else {
        PartStaffTableAppendStaff(header, kRowNew, block, 0, nullptr, 0);
      }
      score_.Bind();
    }
    Put16(table, staff_table::kSet, 1);
    return 1;
  }

  // Fills a freshly inserted part block: names and page format from the source if there is one,
  // and a staff table in both cases. The measures come afterwards from BuildScorePartByMeasures,
  // which Build calls only if this returns 1.
  int PrepareScorePart(const ScorePartRequest& request) {
    ScoreHeader* header = score_.Bind();
    uint8_t* block = CursorRow(header, kRowNew)->partBlock;
    if (!block) return 0;
    block[part_block::kFlags] = kRebuiltPartFlags;
    int sourcePart = -1;
    if (CEMFScore* source = request.FindSourceScore(&sourcePart)) {
      ScoreHeader* src = source->Bind();
      if (!(CursorEnterPart(src, kRowSource, sourcePart) & 0xFFFF)) return 0;
      const uint8_t* from = CursorRow(src, kRowSource)->partBlock;
      std::memcpy(block + part_block::kName, from + part_block::kName, part_block::kNameSize);
      std::memcpy(block + part_block::kShortName, from + part_block::kShortName, part_block::kShortNameSize);
      if (!BuildPartStaffTable(request)) return 0;
      std::memcpy(block + part_block::kPageFormat, CursorRow(src, kRowSource)->partBlock + part_block::kPageFormat,
                  page_format::kSize);
    } else if (!BuildPartStaffTable(request)) {
      return 0;
    }
    // Set with or without a source, so it has to follow the copy above, which overwrites the whole
    // page format.
    Put16(block + part_block::kPageFormat, page_format::kSetMarker, 1);
    return 1;
  }

  // Adds the score parts one by one, then reconciles and lays out the score as a whole. Returns 0
  // when the preparation or the commit fails, 1 once the title is set.
  int Build() {
    // UnifyStartingTimeSignatures reaches the score through this pointer, so it must be set before
    // the parts are built.
    a_.document = &doc_;
    if (!PrepareScore()) return 0;
    std::vector<int> rebuilt;
    for (const ScorePartRequest& sp : a_.request.scoreParts) {
      // A score part drawn wholly from one source part is appended as it stands. Any other gets an
      // empty block and is rebuilt measure by measure.
      if (sp.IsFromOnePart(true) && sp.GetSourceScore()) {
        AppendWholeScorePart(sp);
      } else {
        PlaybackBridge().EnablePlaybackRendering(0);
        ScoreHeader* header = score_.Bind();
        InsertScorePartBlock(score_, PrepareAppend(header, kDepthPart), "", "");
        // The block was added at the end, so its index is the count less one: a third part has
        // index 2. The list tells RelayoutChords which parts to visit after the layout passes.
        rebuilt.push_back(ScoreGetPartCount(score_.Bind()) - 1);
        if (PrepareScorePart(sp)) a_.BuildScorePartByMeasures(sp);
        header = score_.Bind();
        // Building the measures can leave row 0 deep in the part or elsewhere.
        // ApplyPartInstruments takes its part from the cursor, so the part is entered afresh from
        // score level.
        CursorLeaveTo(header, kRowNew, kDepthScore);
        CursorEnterPart(header, kRowNew, sp.position);
      }
      ApplyPartInstruments(sp);
      ScoreHeader* header = score_.Bind();
      for (const PartRequest& p : sp.parts) {
        const QByteArray name = p.name.left(127).toLatin1();
        StaffSetOwnNames(header, kRowNew, p.position, name.constData(), nullptr);
      }
    }
    ApplyDefaultStaffKind(score_);
    // A single part has nothing to agree with. This has to run before the commit and the layout
    // passes so that they work with the final signatures.
    if (ScoreGetPartCount(score_.Bind()) > 1) a_.UnifyStartingTimeSignatures();
    // One score edit over the whole build: the pages are laid out anew from the top margin (the
    // heading stands in it), and Undo has a version to step back to.
    if (!CommitStructureEdit(doc_)) return 0;
    LayoutPasses();
    for (int part : rebuilt) RelayoutChords(part);
    ScoreHeader* header = score_.Bind();
    ScoreMidi().RenderScorePlayback(header, 0, kMidiCreationCaption);
    ScoreMidi().SetPartnerModified(doc_.GetStore(), true);
    UndoDropOldest(doc_.GetStore());
    UndoDropOldest(doc_.GetStore());
    UndoStartHistory(doc_.GetStore());
    // The new document is left out, so its present title does not count as one already in use.
    std::vector<QString> titles;
    for (CEMFDoc* open : OpenScoreDocuments())
      if (open != &doc_) titles.push_back(open->GetTitle());
    doc_.SetTitle(StructureScoreTitle(a_.request.name, titles));
    ScoreMidi().RenderScorePlayback(score_.Bind(), 0, kStructureCaption);
    return 1;
  }

  // Every chord column of every staff of a rebuilt part laid out again.
  void RelayoutChords(int part) {
    ScoreHeader* header = score_.Bind();
    CursorLeaveTo(header, kRowNew, kDepthScore);
    if (!(CursorEnterPart(header, kRowNew, part) & 0xFFFF)) return;
    // The system and staff loops have no counts; a failed seek ends them. In a system of three
    // staves, staves 0, 1 and 2 are laid out and the seek to staff 3 stops the loop.
    for (int g = 0; g < CursorGetPageCount(header, kRowNew); ++g)
      for (int s = 0; CursorSeekStaff(header, kRowNew, part, g, s, 0, 0, false); ++s)
        for (int st = 0; CursorSeekStaff(header, kRowNew, part, g, s, st, 0, false); ++st) score_.RelayoutStaffChords(true, 1, 0);
    CursorSeekStaff(header, kRowNew, 0, 0, 0, 0, 0, false);
  }

 private:
  ScoreAssembler& a_;
  CEMFDoc& doc_;
  CEMFScore& score_;
};

}  // namespace

// Gives every part the opening time signature of the first part that has one. For parts with none,
// 3/4 and 4/4, the common value is 3 + 4 * 256 = 1027: the first part gets a 3/4 inserted and the
// third has its 4/4 (1028) replaced.
void ScoreAssembler::UnifyStartingTimeSignatures() {
  CEMFScore& score = *document->GetScore();
  ScoreHeader* header = score.Bind();
  const int parts = ScoreGetPartCount(header);
  // Puts row 0 on the first staff of the part's first system. The score cursors below read from
  // wherever row 0 stands, so each read needs a successful call first.
  auto opening = [&](int part) {
    return CursorSeekStaff(score.Bind(), kRowNew, part, 0, 0, 0, 0, false) != 0;
  };
  std::vector<int> values;
  for (int p = 0; p < parts; ++p)
    values.push_back(opening(p) ? CScoreCursor(&score, kRowNew).GetTimeSignatureValue(4095) : kNoTimeSignature);
  int common = kNoTimeSignature;
  for (int v : values)
    if (v != kNoTimeSignature) {
      common = v;
      break;
    }
  // No part opens with a signature, so there is nothing to spread.
  if (common == kNoTimeSignature) return;
  for (int p = 0; p < parts; ++p) {
    if (!opening(p)) continue;
    header = score.Bind();
    uint8_t* stream = CursorStream(header, kRowNew);
    const ShortRect staff = *CursorGetStaffRect(header, kRowNew);
    const int at = CScoreCursor(&score, kRowNew).FindNextTag(0, "tmsg");
    if (at < 0) {
      // With no signature to replace, the new one goes at the staff's left edge, halfway down: a
      // staff from 100 to 180 gives 140.
      SystemInsertTimeSignature(header, ShortPoint{staff.left, static_cast<int16_t>((staff.top + staff.bottom) / 2)},
                                common & 0xFF, common >> 8, 0);
    } else if (GetU16(StreamRecordAt(stream, at), time_sig::kNumerator) != common) {
      const uint8_t* rec = StreamRecordAt(stream, at);
      const ShortRect* box = record::Extent(rec);
      // The record's box is relative to the staff, so the staff's corner is added to its middle.
      // With the staff at 50 and a box from 10 to 30, x is 50 + 20 = 70, and the new signature
      // lands where the old one stands.
      const ShortPoint centre{static_cast<int16_t>(staff.left + (box->left + box->right) / 2),
                              static_cast<int16_t>(staff.top + (box->top + box->bottom) / 2)};
      StaffPlaceTimeSignature(header, centre, common & 0xFF, common >> 8, 0);
    }
  }
  CursorSeekStaff(score.Bind(), kRowNew, 0, 0, 0, 0, 0, false);
}

// The request must already be in theScoreAssembler. Both checks come first because Assembly
// dereferences the assembler and the score unconditionally.
int BuildScoreFromStructure(CEMFDoc& doc) {
  if (!theScoreAssembler || !doc.GetScore()) return 0;
  return Assembly(*theScoreAssembler, doc).Build();
}
