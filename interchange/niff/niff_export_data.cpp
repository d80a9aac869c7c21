// The data section of an exported file: pages, systems and staves of each part, the walk of each
// staff's records, barlines with their repeat signs and endings, and the time-slices.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "interchange/niff/niff_exporter.h"
#include "platform/text.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/record_kinds.h"
#include "score/model/score.h"
#include "score/model/staff_definitions.h"

namespace {

// Compares exactly four bytes without looking for a terminator, so both pointers must have four
// readable bytes; a record's tag is its first four.
bool NiffIsTag(const uint8_t* rec, const char* tag) { return std::memcmp(rec, tag, 4) == 0; }

// The shortest record of a staff stream (a beam continuation); continuation records are shorter
// than the header of the records with an extent.
constexpr int kNiffMinRecordLength = 12;

// Barline chunk types written for a barline kind, in order; 0 ends the list.
struct NiffBarlineKindRow {
  // Kinds are unique in the table; the writing loop doesn't stop at a match, so a repeated kind
  // would have its lines written twice.
  uint8_t kind;
  // Unlisted entries are zero-filled: {1, 2} is stored as 1, 2, 0, 0, so writing stops after two
  // chunks. A row using all four entries would end at the array bound instead.
  uint8_t types[4];
};
// A kind with no row here gets no barline chunk, but ExportBarline still writes its time-slices
// and moves the clock on.
constexpr NiffBarlineKindRow kNiffBarlineKinds[] = {
    {0x80, {1}},       {0x81, {1}},       {0x82, {2}},       {0x8A, {2}},       {0x83, {1, 1}},
    {0x86, {1, 1}},    {0x87, {1, 1}},    {0x8B, {1, 1}},    {0x84, {1, 2}},    {0x89, {1, 2}},
    {0x85, {2, 1}},    {0x88, {2, 1}},    {0x8C, {1, 2, 1}}, {0x8E, {2, 2}},    {0x8F, {2, 2}},
    {0x90, {2, 2}},    {0x91, {2, 2}},    {0x92, {1, 1, 1}},
};

bool NiffKindIn(uint8_t kind, std::initializer_list<uint8_t> kinds) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

}  // namespace

// Lists the staves of the system the cursor stands in, in position order, stopping at the first
// one that can't be entered. The walk moves the staff cursor and finally leaves it, so callers
// must call CursorEnterStaff again before they read a staff's records or rectangle.
std::vector<CNiffExporter::StaffPlace> CNiffExporter::SystemStaves(int row) {
  std::vector<StaffPlace> staves;
  ScoreHeader* h = m_pHeader;
  uint8_t* table = CursorGetActiveStaffTable(h, row);
  const int count = std::min(CursorGetStaffCount(h, row), kMaxStaves);
  for (int s = 0; s < count; ++s) {
    if (CursorEnterStaff(h, row, s) <= 0) break;
    StaffPlace place;
    place.position = s;
    place.id = m_pScore->GetStaffId(row, s);
    // The id later indexes m_StaffClocks, so one outside 0 to kMaxStaves - 1 is replaced by the
    // position, which the loop bound keeps in range.
    if (place.id < 0 || place.id >= kMaxStaves) place.id = s;
    if (const ShortRect* r = CursorGetStaffRect(h, row)) {
      place.left = r->left;
      place.top = r->top;
      place.right = r->right;
      place.bottom = r->bottom;
    }
    if (table) {
      const int spacing = Get16(staff_table::Entry(table, s), staff_table::kDistance);
      // A stored distance of 0 counts as 10, so staves stacked with this spacing don't touch.
      // Without a staff table the member keeps its initial value.
      place.spacing = spacing != 0 ? spacing : 10;
    }
    staves.push_back(place);
  }
  CursorLeaveStaff(h, row);
  return staves;
}

// Searches by id over the whole system, because ids need not rise with position: a staff missing
// from a gap may still come further down.
bool CNiffExporter::IsPresent(const std::vector<StaffPlace>& staves, int id) const {
  return std::any_of(staves.begin(), staves.end(), [id](const StaffPlace& s) { return s.id == id; });
}

// A part of 0 or more exports that part alone, without a part start tag; a negative one exports
// all the parts in order and gives up at the first failure. A score without parts counts as
// success.
int CNiffExporter::BuildData(int row, int part) {
  if (part >= 0) return ExportPart(row, part, false);
  const int parts = ScoreGetPartCount(m_pHeader);
  for (int i = 0; i < parts; ++i)
    if (!ExportPart(row, i, true)) return 0;
  return 1;
}

// Per page, before its header, the heights that the empty staves of the complete-staves variant
// add: the page's total goes into m_OffsetY, each system's own height into m_SystemHeights.
int CNiffExporter::HeightPass(int row) {
  ScoreHeader* h = m_pHeader;
  // Heights are looked up by system index within the current page, so those of the previous page
  // must go first.
  m_SystemHeights.clear();
  const int templateCount = static_cast<int>(m_StaffInstrument.size());
  for (int system = 0; CursorEnterSystem(h, row, system) > 0; ++system) {
    const std::vector<StaffPlace> staves = SystemStaves(row);
    int height = 0;
    // The highest id passed so far. Template staves between it and the next present id are the
    // missing ones that belong above that staff.
    int previousId = -1;
    for (const StaffPlace& s : staves) {
      // A missing staff takes the height and spacing of the present staff below it. With top 100,
      // bottom 140 and spacing 60 the step is 100, so two missing staves above add 200 to the page
      // and, with the staff itself, 300 to the system.
      const int step = s.bottom - s.top + s.spacing;
      for (int t = previousId + 1; t < std::min(s.id, templateCount); ++t) {
        // Template entries of -1 get no staff. The same test stands in ExportPart and the two must
        // agree, or the page and system heights no longer fit the staves placed.
        if (m_StaffInstrument[static_cast<size_t>(t)] == -1 || IsPresent(staves, t)) continue;
        m_OffsetY += step;
        height += step;
      }
      height += step;
      // Taking the maximum keeps a lower id that follows a higher one from reopening a gap already
      // counted. After ids 3 and 0 the value stays 3, so staves 1 and 2 aren't added twice.
      previousId = std::max(previousId, s.id);
    }
    // Missing staves after the last present one have no staff below to copy, so they use the step
    // of the last one. A system without staves adds nothing but still gets its entry of 0, which
    // keeps the indices aligned.
    if (!staves.empty()) {
      const StaffPlace& last = staves.back();
      const int step = last.bottom - last.top + last.spacing;
      for (int t = previousId + 1; t < templateCount; ++t) {
        if (m_StaffInstrument[static_cast<size_t>(t)] == -1 || IsPresent(staves, t)) continue;
        m_OffsetY += step;
        height += step;
      }
    }
    m_SystemHeights.push_back(height);
  }
  CursorLeaveSystem(h, row);
  return 1;
}

// Writes one part page by page: page header, then for each system its header and its staves from
// top to bottom. Any failed step returns 0 at once and abandons the part.
int CNiffExporter::ExportPart(int row, int part, bool allParts) {
  ScoreHeader* h = m_pHeader;
  if (CursorEnterPart(h, row, part) <= 0) return 0;
  // The clocks are indexed by staff id and run on through all systems and pages of the part, so
  // they are reset here and not per page.
  for (CNiffMeasureClock& clock : m_StaffClocks) clock.Reset();
  m_TempoWritten = false;
  // Only an export of several parts marks where each begins. The value goes to the part's first
  // page header and is then set to -1, so later pages carry no tag.
  int partStart = allParts && ScoreGetPartCount(h) > 1 ? part : -1;
  const int templateCount = static_cast<int>(m_StaffInstrument.size());

  for (int page = 0; CursorEnterPage(h, row, page) > 0; ++page) {
    m_PageIndex = page;
    m_OffsetY = 0;
    // The page header is written before the systems yet needs the height that the added staves
    // bring, so this pass works it out beforehand and leaves it in m_OffsetY.
    if (m_CompleteStaves && !HeightPass(row)) return 0;
    if (!ExportPageHeader(row, part, partStart)) return 0;
    partStart = -1;
    // Starts again from 0: from here on the offset is the height added so far on the page, by
    // which the following staves and systems move down.
    m_OffsetY = 0;
    for (int system = 0; CursorEnterSystem(h, row, system) > 0; ++system) {
      m_SystemIndex = system;
      m_SystemHeight = m_CompleteStaves && system < static_cast<int>(m_SystemHeights.size())
                           ? m_SystemHeights[static_cast<size_t>(system)]
                           : 0;
      ResetRunningCounts();
      if (!ExportSystemHeader(row)) return 0;
      const std::vector<StaffPlace> staves = SystemStaves(row);
      uint8_t* table = CursorGetActiveStaffTable(h, row);
      const int tableCount = table ? staff_table::Count(table) : 0;
      int previousId = -1;
      for (const StaffPlace& s : staves) {
        if (m_CompleteStaves) {
          for (int t = previousId + 1; t < std::min(s.id, templateCount); ++t) {
            if (m_StaffInstrument[static_cast<size_t>(t)] == -1 || IsPresent(staves, t)) continue;
            // SystemStaves left the staff cursor, and the empty staff copies its barlines from
            // this present staff's records, so the staff has to be entered first.
            if (CursorEnterStaff(h, row, s.position) <= 0) return 0;
            // The empty staff takes the place of the present one before the offset grows. With top
            // 300 and a step of 100, two missing staves land at 300 and 400 and the present staff
            // moves to 500.
            if (!ExportEmptyStaff(row, s, t, s.top + m_OffsetY)) return 0;
            m_OffsetY += s.bottom - s.top + s.spacing;
          }
        }
        previousId = std::max(previousId, s.id);
        if (CursorEnterStaff(h, row, s.position) <= 0) return 0;
        // Chosen by id, not position, so a staff keeps its own time when hidden staves change its
        // position from one system to the next.
        m_pClock = &m_StaffClocks[static_cast<size_t>(s.id)];
        // With complete staves the index counts template staves, otherwise positions in this
        // system; m_LastStaffIndex must use the same count, since ExportBarline compares the two.
        m_StaffIndex = m_CompleteStaves ? s.id : s.position;
        m_LastStaffIndex = m_CompleteStaves ? templateCount - 1 : tableCount > 0 ? tableCount - 1 : 35;
        m_GroupWord = table ? GetU16(staff_table::Entry(table, s.position), staff_table::kGroups) : 0;
        // Only the header needs the shifted rectangle. The records are walked with the unshifted
        // one, as ExportStaffRecords takes just its height and position, and the shift changes
        // neither.
        StaffPlace moved = s;
        moved.top += m_OffsetY;
        moved.bottom += m_OffsetY;
        if (!ExportStaffHeader(row, moved, StaffInstrument(row, s.position, s.id), false)) return 0;
        if (!ExportStaffRecords(row, s)) return 0;
      }
      if (m_CompleteStaves && !staves.empty()) {
        // Template staves missing after the last present one are stacked below it, each one staff
        // height and spacing further down, with that staff's barlines.
        const StaffPlace& last = staves.back();
        for (int t = previousId + 1; t < templateCount; ++t) {
          if (m_StaffInstrument[static_cast<size_t>(t)] == -1 || IsPresent(staves, t)) continue;
          // Here the offset grows before the staff is placed, unlike in the loop above, because
          // the last present staff already stands at the current offset.
          m_OffsetY += last.bottom - last.top + last.spacing;
          if (CursorEnterStaff(h, row, last.position) <= 0) return 0;
          if (!ExportEmptyStaff(row, last, t, last.top + m_OffsetY)) return 0;
        }
      }
    }
  }
  CursorLeavePage(h, row);
  return 1;
}

int CNiffExporter::ExportPageHeader(int row, int part, int partStart) {
  CNiffForm& form = *m_pForm;
  CNiffListChunk* pageList = form.AddPage();
  if (!pageList) return 0;
  CNiffPageHeaderChunk* header = form.AddPageHeaderChunk(pageList);
  if (!header) return 0;
  const uint8_t* format = CursorGetPageFormat(m_pHeader, row);
  const int width = format ? Get16(format, page_format::kWidth) : 0;
  const int height = format ? Get16(format, page_format::kHeight) : 0;
  CNiffWidthTag* w = form.AddWidthTag(header);
  if (!w) return 0;
  w->SetWidth(width);
  CNiffHeightTag* ht = form.AddHeightTag(header);
  if (!ht) return 0;
  // Holds the total from HeightPass, or 0 when complete staves are off, so the page grows by
  // exactly the added staves.
  ht->SetHeight(height + m_OffsetY);
  if (partStart >= 0) {
    const char* name = CursorGetPartName(m_pHeader, row);
    // An offset of -1 means no name; an unnamed part still gets its part start tag. A name that
    // can't be stored fails the export.
    int offset = -1;
    if (name && *name) {
      // The name field may be filled to its last byte with no terminator, so the length is capped
      // at the field size.
      offset = m_pStrings ? m_pStrings->AddString(std::string(name, strnlen(name, part_block::kNameSize)), false) : -1;
      if (offset < 0) return 0;
    }
    CNiffPartStartTag* tag = form.AddPartStartTag(header);
    if (!tag) return 0;
    tag->SetPartNumber(part);
    tag->SetNameOffset(offset);
  }
  return 1;
}

int CNiffExporter::ExportSystemHeader(int row) {
  CNiffForm& form = *m_pForm;
  CNiffListChunk* systemList = form.AddSystem();
  if (!systemList) return 0;
  CNiffSystemHeaderChunk* header = form.AddSystemHeaderChunk(systemList);
  if (!header) return 0;
  const ShortRect* r = CursorGetSystemRect(m_pHeader, row);
  const ShortRect rect = r ? *r : ShortRect{};
  CNiffAbsolutePlacementTag* place = form.AddAbsolutePlacementTag(header);
  // Each tag is made only if the one before it succeeded, so the single test of height below
  // covers all three pointers.
  CNiffWidthTag* width = place ? form.AddWidthTag(header) : nullptr;
  CNiffHeightTag* height = width ? form.AddHeightTag(header) : nullptr;
  if (!height) return 0;
  place->SetHorizontal(rect.left);
  // At this point the offset is the height added by earlier systems of the page; staves added to
  // this system come later and only enlarge its height.
  place->SetVertical(rect.top + m_OffsetY);
  width->SetWidth(rect.right - rect.left);
  height->SetHeight(m_CompleteStaves ? m_SystemHeight : rect.bottom - rect.top);
  // Groupings are given as positions in the staff table, while this variant numbers staves by
  // template, so none are written for it.
  if (m_CompleteStaves) return 1;

  uint8_t* table = CursorGetActiveStaffTable(m_pHeader, row);
  if (!table) return 1;
  const int count = std::min(staff_table::Count(table), kMaxStaves);
  bool grouped = false;
  for (int i = 0; i < count; ++i) grouped |= (GetU16(staff_table::Entry(table, i), staff_table::kGroups) & 0x770) != 0;
  if (!grouped) return 1;
  CNiffListChunk* groups = form.AddGroupingsList(systemList);
  if (!groups) return 0;
  // One bracket and one brace can be open at a time, independently of each other, so they may
  // overlap. A second start of the same type replaces the first, an end without a start is
  // ignored, and a start without an end writes nothing.
  int bracketStart = -1, braceStart = -1;
  auto addGroup = [&](int type, int first, int last) {
    CNiffStaffGroupingChunk* g = form.AddStaffGroupingChunk(groups);
    if (!g) return false;
    g->SetGroupingType(type);
    g->SetFirstStaff(first);
    g->SetLastStaff(last);
    return true;
  };
  for (int i = 0; i < count; ++i) {
    const int word = GetU16(staff_table::Entry(table, i), staff_table::kGroups);
    // The start is tested before the end, so a word with both bits gives a group of one staff.
    // Words 0x20, 0, 0x40 give one group of type 3 from staff 0 to staff 2.
    if (word & 0x20) bracketStart = i;
    if ((word & 0x40) && bracketStart >= 0) {
      if (!addGroup(3, bracketStart, i)) return 0;
      bracketStart = -1;
    }
    if (word & 0x200) braceStart = i;
    if ((word & 0x400) && braceStart >= 0) {
      if (!addGroup(2, braceStart, i)) return 0;
      braceStart = -1;
    }
  }
  return 1;
}

int CNiffExporter::ExportStaffHeader(int row, const StaffPlace& staff, int instrument, bool emptyStaff) {
  CNiffForm& form = *m_pForm;
  if (!form.AddStaff()) return 0;
  CNiffStaffHeaderChunk* header = form.AddStaffHeaderChunk(nullptr);
  if (!header) return 0;
  // The staff's left and top are page coordinates, so the placement below is anchored to the page
  // header and not to the system.
  CNiffAnchorOverrideTag* anchor = form.AddAnchorOverrideTag(header);
  if (!anchor) return 0;
  anchor->SetAnchor(NiffId("pghd"));
  CNiffAbsolutePlacementTag* place = form.AddAbsolutePlacementTag(header);
  if (!place) return 0;
  place->SetHorizontal(staff.left);
  place->SetVertical(staff.top);
  CNiffWidthTag* width = form.AddWidthTag(header);
  if (!width) return 0;
  width->SetWidth(staff.right - staff.left);
  CNiffHeightTag* height = form.AddHeightTag(header);
  if (!height) return 0;
  height->SetHeight(staff.bottom - staff.top);
  CNiffPartIdTag* partId = form.AddPartIdTag(header);
  if (!partId) return 0;
  partId->SetPartId(MapPartId(instrument));
  CNiffIdTag* id = form.AddIdTag(header);
  if (!id) return 0;
  // For an empty staff this is the template index, which ExportEmptyStaff has put into the copied
  // place.
  id->SetIdValue(staff.id);

  if (!emptyStaff) {
    const std::string name = ToCp1252(GetInstrumentName(m_pHeader->rows[row].partBlock, staff.id, m_pHeader->instruments));
    const int offset = AddString(name);
    if (offset < 0) return 0;
    CNiffTypedChunk* text =
        AddLayoutChunk<CNiffTextChunk, CNiffTextChunk6b>(nullptr, [&](auto& t) { t.SetText(offset); });
    if (!text || !form.AddStaffNameTag(text)) return 0;
  }
  // The tempo goes after the first staff header of the part: the staff at position 0, or an empty
  // staff stacked above it. The flag keeps the staves that follow from writing it again.
  if (m_PageIndex == 0 && m_SystemIndex == 0 && !m_TempoWritten && (emptyStaff || staff.position == 0))
    return ExportInitialTempo();
  return 1;
}

int CNiffExporter::ExportInitialTempo() {
  const ScoreHeader* h = m_pHeader;
  if (h->tempo < 0) return 1;  // no initial tempo
  // The mark belongs to no record of the score; it serves only to turn the stored tempo and beat
  // into beats per minute and a beat fraction.
  CTempoMarkCursor mark;
  if (!mark.CreateDetached()) return 0;
  const int bpm = mark.SetTempo(h->tempo, static_cast<uint16_t>(h->tempoBeat));
  int beat[2] = {1, 4};
  mark.GetBeatFraction(beat);
  CNiffTypedChunk* chunk = AddLayoutChunk<CNiffTempoMarkingChunk, CNiffTempoMarkingChunk6b>(nullptr, [&](auto& t) {
    t.SetText(-1);
    t.SetBeatNumerator(beat[0]);
    t.SetBeatDenominator(beat[1]);
    t.SetBeatsPerMinute(bpm);
  });
  if (!chunk) return 0;
  // The score's tempo has no mark on the page: hidden in NIFF (FFIN takes it as it was).
  if (!m_Ffin && !TagFlag<CNiffInvisibleTag>(chunk)) return 0;
  m_TempoWritten = true;
  return 1;
}

// Handlers by record kind; kinds without one ("sbeg", "send", "stdr", "rept", "rep-" and the ends
// of the line marks that carry no chunk of their own) write nothing.
const CNiffExporter::RecordHandler CNiffExporter::kRecordHandlers[kRecordKindCount] = {
    &CNiffExporter::RememberArpeggio,     // arpg
    &CNiffExporter::ExportBarlineRecord,  // barl
    &CNiffExporter::ExportBeam,           // beam
    &CNiffExporter::ExportBeam,           // bea~
    &CNiffExporter::ExportClef,           // clef
    &CNiffExporter::ExportGraceColumn,    // grcn
    &CNiffExporter::ExportKeySignature,   // kysg
    &CNiffExporter::ExportNote,           // not~
    nullptr,                              // sbeg
    nullptr,                              // send
    &CNiffExporter::ExportStem,           // stem
    nullptr,                              // stdr
    &CNiffExporter::ExportTimeSignature,  // tmsg
    &CNiffExporter::ExportTuplet,         // tupl
    &CNiffExporter::ExportTuplet,         // tup~
    &CNiffExporter::ExportChordColumn,    // vrte
    &CNiffExporter::ExportDynamic,        // dyns
    &CNiffExporter::ExportTempoWord,      // temp
    &CNiffExporter::ExportRepeatSign,     // repe
    &CNiffExporter::ExportTie,            // tieb
    &CNiffExporter::ExportTie,            // tie-
    &CNiffExporter::ExportTrill,          // tril
    &CNiffExporter::ExportTrill,          // tri-
    &CNiffExporter::ExportSlur,           // slur
    &CNiffExporter::ExportSlur,           // slu-
    &CNiffExporter::ExportHairpin,        // dyna
    &CNiffExporter::ExportHairpin,        // dyn-
    &CNiffExporter::ExportOctaveLine,     // all8
    &CNiffExporter::ExportOctaveLine,     // all^
    nullptr,                              // rept
    nullptr,                              // rep-
    &CNiffExporter::ExportText,           // text
    &CNiffExporter::ExportGuitarChord,    // guch
    &CNiffExporter::ExportPedalMark,      // pedl
    &CNiffExporter::ExportPedalLine,      // pedd
    &CNiffExporter::ExportPedalLine,      // ped^
    &CNiffExporter::ExportFingering,      // fing
    &CNiffExporter::ExportTempoMark,      // temk
    &CNiffExporter::ExportBowing,         // bowg
    &CNiffExporter::ExportBreathMark,     // brth
    &CNiffExporter::ExportSforzando,      // sfzd
    nullptr,                              // sfz^
    &CNiffExporter::ExportTempoChange,    // ritt
    nullptr,                              // rit^
    &CNiffExporter::ExportTempoChange,    // acct
    nullptr,                              // acc^
    &CNiffExporter::ExportCrescendoWord,  // cres
    nullptr,                              // cre^
};

// Walks the records of the entered staff in stream order and hands each to the handler of its
// kind. Handlers get an offset, not a pointer, and share the members set up here, which hold for
// this one staff only.
int CNiffExporter::ExportStaffRecords(int row, const StaffPlace& staff) {
  const uint8_t* stream = m_pHeader->rows[row].staffBlock;
  if (!stream) return 1;
  const int height = staff.bottom - staff.top;
  // Reference points start at the staff's left edge and at its full height, that is its bottom
  // line; barlines and columns then move x along.
  m_MeasureRef = {0, height};
  m_EventRef = {0, height};
  m_Stream = stream;
  m_Records = stream + stream::kRecords;
  m_RecordsEnd = GetU16(stream, stream::kRecordsEnd);
  m_StaffHeight = height;
  m_StaffPosition = staff.position;
  m_Grace = {};
  m_CurrentStem = nullptr;
  m_NoteIndex = 0;
  m_PendingArpeggio = nullptr;
  m_ArpeggioFirstStem = -1;
  m_ArpeggioLastStems.clear();
  m_HaveLastNote = false;
  m_LyricJoined.fill(0);
  // Nothing queued on one staff lands on the next: marks still waiting when the staff ends are
  // dropped, a slur start among them too.
  auto clearQueues = [this] {
    for (auto* queue : {&m_PendingSlurs, &m_PendingTrills, &m_PendingTempoChanges, &m_PendingRitardandos,
                        &m_PendingSforzandos})
      queue->clear();
  };
  clearQueues();
  int ok = 1;
  bool first = true;  // the record right after the opening "sbeg"
  for (int offset = 0; ok && offset + kNiffMinRecordLength <= m_RecordsEnd;) {
    const uint8_t* rec = m_Records + offset;
    const int length = rec[record::kLength];
    // The minimum also guarantees progress: a length of 0 would repeat the same record forever.
    // The walk ends here without an error, and what was written so far stays.
    if (length < kNiffMinRecordLength || offset + length > m_RecordsEnd) break;  // damaged stream
    const int kind = RecordGetKind(rec);
    if (kind != kKindSbeg) {
      // Tells ExportBarline whether this barline opens the staff, in which case there is no column
      // before it to close. The "sbeg" record doesn't use up the flag.
      m_FirstRecord = first;
      first = false;
      // A record shorter than its kind is damaged and writes nothing.
      if (kind >= 0 && length >= RecordKindTable[kind].length && kRecordHandlers[kind])
        ok = (this->*kRecordHandlers[kind])(offset);
    }
    offset += length;
  }
  clearQueues();
  // FindNext returns -1 while this is null, so a search outside the walk can't run over the
  // records of a staff already left.
  m_Records = nullptr;
  m_CurrentStem = nullptr;
  m_PendingArpeggio = nullptr;
  return ok;
}

// Returns the offset of the next record with one of the tags, or -1 at a stop tag, a damaged
// record or the end. The given offset must be the start of a record, and that record itself isn't
// tested, so passing a result back in continues the search.
int CNiffExporter::FindNext(int offset, std::initializer_list<const char*> tags,
                            std::initializer_list<const char*> stops) const {
  if (!m_Records || offset < 0 || offset + kNiffMinRecordLength > m_RecordsEnd) return -1;
  for (int at = offset + m_Records[offset + record::kLength]; at + kNiffMinRecordLength <= m_RecordsEnd;) {
    const uint8_t* rec = m_Records + at;
    const int length = rec[record::kLength];
    if (length < kNiffMinRecordLength || at + length > m_RecordsEnd) return -1;
    // Stops are tested first, so a tag given in both lists ends the search.
    for (const char* stop : stops)
      if (NiffIsTag(rec, stop)) return -1;
    for (const char* tag : tags)
      if (NiffIsTag(rec, tag)) return at;
    at += length;
  }
  return -1;
}

// Passes over stems with a note count of 0 and those too short to hold the flags. No stop tags are
// given, so the search runs on across barlines to the end of the staff.
int CNiffExporter::NextStemWithNotes(int offset) const {
  for (int at = FindNext(offset, {"stem"}); at >= 0; at = FindNext(at, {"stem"})) {
    const uint8_t* rec = m_Records + at;
    if (rec[record::kLength] >= stem::kSize && (rec[stem::kFlags] & stem::kNoteCountMask) != 0) return at;
  }
  return -1;
}

int CNiffExporter::ExportBarlineRecord(int offset) {
  // A barline ends a grace group, so the next chord column opens a time-slice of its own instead
  // of sharing one from the previous measure.
  m_Grace = {};
  return ExportBarline(m_Records + offset, m_FirstRecord);
}

int CNiffExporter::AddKeySignatureAfterClef(const uint8_t* clef) {
  CNiffKeySignatureChunk* keys = m_pForm->AddKeySignatureChunk(nullptr);
  if (!keys) return 0;
  keys->SetStandardCode(0);
  CNiffAbsolutePlacementTag* place = m_pForm->AddAbsolutePlacementTag(keys);
  if (!place) return 0;
  // Placed at the clef's right edge, relative to the current event: with the event at 200 and the
  // edge at 230 the offset is 30.
  place->SetHorizontal(Get16(clef, record::kRight) - m_EventRef.x);
  place->SetVertical(-m_EventRef.y);
  return 1;
}

CNiffTimeSliceChunk* CNiffExporter::AddTimeSlice(int type, const NiffTime& time, int x) {
  CNiffTimeSliceChunk* slice = m_pForm->AddTimeSliceChunk(nullptr);
  if (!slice) return nullptr;
  slice->SetType(type);
  slice->SetStartTimeNumerator(time.num);
  slice->SetStartTimeDenominator(time.den);
  CNiffAbsolutePlacementTag* place = m_pForm->AddAbsolutePlacementTag(slice);
  if (!place) return nullptr;
  // Horizontal positions count from the last barline: with the reference at 200, a column at 260
  // is written as 60.
  place->SetHorizontal(x - m_MeasureRef.x);
  place->SetVertical(m_MeasureRef.y);
  return slice;
}

int CNiffExporter::AddEventSlice(int x) { return AddTimeSlice(2, m_pClock->m_Time, x) != nullptr; }

// Writes a slice of type 1 with the start time of the measure, where event slices have type 2 and
// the running time. The ending tag is left out when the number bits are 0, even if other ending
// bits are set.
int CNiffExporter::AddMeasureStart(int x, uint8_t ending) {
  CNiffTimeSliceChunk* slice = AddTimeSlice(1, m_pClock->m_MeasureStart, x);
  if (!slice) return 0;
  if (ending & barline::kEndingNumberMask) {
    CNiffEndingNumberTag* tag = m_pForm->AddEndingNumberTag(slice);
    if (!tag) return 0;
    tag->SetEndingNumber(ending & barline::kEndingNumberMask);
  }
  return 1;
}

int CNiffExporter::ExportBarline(const uint8_t* rec, bool first) {
  CNiffForm& form = *m_pForm;
  const int x = Get16(rec, record::kXOffset) + Get16(rec, record::kLeft);
  const int measure = m_pClock->BarlineNumber(Get16(rec, barline::kMeasure));
  const uint8_t kind = rec[barline::kType];
  const uint8_t ending = rec[barline::kEnding];
  // The column before the barline is closed first, so that the slice made for the barline carries
  // the time after it.
  if (!first) {
    m_pClock->CloseColumn(measure);
    if (!AddEventSlice(x)) return 0;
  }
  // The condition covers both tests before the choice: 1 for the last staff or one whose group
  // word has bit 0x4, 2 for the others.
  const int extendsTo = m_StaffIndex == m_LastStaffIndex || (m_GroupWord & 0x4) ? 1 : 2;
  auto addRepeat = [&](int logical) {
    CNiffRepeatSignChunk* sign = form.AddRepeatSignChunk(nullptr);
    if (!sign) return false;
    sign->SetGraphicalCode(10);
    sign->SetLogicalCode(logical);
    return true;
  };
  if (NiffKindIn(kind, {0x87, 0x89, 0x8A, 0x8B, 0x8C, 0x90, 0x91}) && !addRepeat(2)) return 0;
  for (const NiffBarlineKindRow& row : kNiffBarlineKinds) {
    if (row.kind != kind) continue;
    for (uint8_t type : row.types) {
      if (type == 0) break;
      CNiffBarlineChunk* bar = form.AddBarlineChunk(nullptr);
      if (!bar) return 0;
      bar->SetType(type);
      bar->SetExtendsTo(extendsTo);
      bar->SetStaffCount(1);
    }
  }
  if (NiffKindIn(kind, {0x86, 0x88, 0x8A, 0x8B, 0x8C, 0x8F, 0x91}) && !addRepeat(1)) return 0;

  // Written for the top staff only, otherwise each staff of the system would repeat it. Without a
  // number the ending gets shape 2 and no text.
  if (m_StaffIndex == 0 && ending != 0) {
    const int number = ending & barline::kEndingNumberMask;
    int offset = -1;
    int shape = 2;
    if (number != 0) {
      // A stored count of 0 is taken as 1. Number 1 with count 2 gives "1. 2.", number 3 with
      // count 1 gives "3.".
      const int count = std::max<int>(1, rec[barline::kEndingCount]);
      std::string text = std::to_string(number) + ".";
      for (int i = 1; i < count; ++i) text += " " + std::to_string(number + i) + ".";
      offset = AddString(text);
      if (offset < 0) return 0;
      // Below 16 no bit above the low four is set, which gives shape 1; with any higher bit and a
      // number it is shape 3.
      shape = ending < 16 ? 1 : 3;
    }
    const bool added = AddLayoutChunk<CNiffAlternateEndingChunk, CNiffAlternateEndingChunk6b>(nullptr, [&](auto& alt) {
      alt.SetKind(shape);
      alt.SetText(offset);
    });
    if (!added) return 0;
  }

  // The clock passes the barline before the measure slice reads its start time, and the references
  // move only after that slice, so its position still counts from the previous barline.
  m_pClock->PassBarline(measure, ending);
  if (!AddMeasureStart(x, ending)) return 0;
  m_MeasureRef.x = x;
  m_EventRef.x = x;
  return 1;
}

int CNiffExporter::ExportChordColumn(int offset) {
  const uint8_t* rec = m_Records + offset;
  // A column after grace notes shares their time-slice.
  if (m_Grace.columns == 0) {
    // Closing the previous column comes before the slice, because AddEventSlice takes its time
    // from the clock as it stands.
    m_pClock->CloseColumn(0);
    const int left = Get16(rec, record::kLeft);
    if (!AddEventSlice(left)) return 0;
    m_EventRef.x = left;
  }
  // The group is used up by this column; left in place, it would make the next column share the
  // slice as well.
  m_Grace = {};
  if (!ExportLyrics(offset)) return 0;
  MarkArpeggioStems(offset);
  return FlushPendingAfterColumn();
}

int CNiffExporter::ExportGraceColumn(int offset) {
  // Only the first column of a grace group opens the slice; the others and the main column after
  // them share it.
  if (m_Grace.columns > 0) return 1;
  if (!MeasureGraceGroup(offset)) return 0;
  m_pClock->CloseColumn(0);
  // The group's slice stands at its main chord column, or at the first grace column when no main
  // column follows before the next barline.
  m_EventRef.x = m_Grace.mainX;
  return AddEventSlice(m_EventRef.x);
}

// The empty staff copies the sides and height of the present one and takes a new id and top. The
// cursor must already be on the present staff, as its records supply the barlines.
int CNiffExporter::ExportEmptyStaff(int row, const StaffPlace& present, int templateIndex, int top) {
  StaffPlace empty = present;
  empty.id = templateIndex;
  empty.top = top;
  empty.bottom = top + (present.bottom - present.top);
  if (!ExportStaffHeader(row, empty, m_StaffInstrument[static_cast<size_t>(templateIndex)], true)) return 0;
  return ExportEmptyStaffBarlines(row, templateIndex);
}

int CNiffExporter::ExportEmptyStaffBarlines(int row, int templateIndex) {
  const uint8_t* stream = m_pHeader->rows[row].staffBlock;
  if (!stream) return 1;
  // Only the clock is put back at the end. The index, group word and reference points stay
  // changed, and the export of the next staff sets them anew.
  CNiffMeasureClock* saved = m_pClock;
  // The empty staff runs its own clock, so its measures keep their count when the staff is present
  // in one system and missing in another.
  m_pClock = &m_StaffClocks[static_cast<size_t>(templateIndex)];
  m_StaffIndex = templateIndex;
  m_LastStaffIndex = static_cast<int>(m_StaffInstrument.size()) - 1;
  // Without group bits the barlines of an empty staff extend to the next one, except on the last
  // template staff.
  m_GroupWord = 0;
  const ShortRect* r = CursorGetStaffRect(m_pHeader, row);
  const int height = r ? r->bottom - r->top : 0;
  m_MeasureRef = {0, height};
  m_EventRef = {0, height};
  const uint8_t* records = stream + stream::kRecords;
  const int end = GetU16(stream, stream::kRecordsEnd);
  bool first = true;
  int ok = 1;
  for (int offset = 0; ok && offset + kNiffMinRecordLength <= end;) {
    const uint8_t* rec = records + offset;
    const int length = rec[record::kLength];
    if (length < kNiffMinRecordLength || offset + length > end) break;
    if (!NiffIsTag(rec, "sbeg")) {
      // Barlines are the only records taken over, and those too short for their fields are
      // skipped. Any record other than "sbeg" clears the flag, so the opening barline is
      // recognised as in the full walk.
      if (NiffIsTag(rec, "barl") && length >= static_cast<int>(barline::kSize)) ok = ExportBarline(rec, first);
      first = false;
    }
    offset += length;
  }
  m_pClock = saved;
  return ok;
}
