// The setup section of an exported file: chunk lengths, information, parts, strings, fonts and
// INFO entries; and the instrument counts of the variant that makes every staff a part.
#include <algorithm>
#include <cstring>
#include <string>

#include "interchange/niff/niff_exporter.h"
#include "interchange/niff/niff_file_kind.h"
#include "platform/resources.h"
#include "platform/text.h"
#include "platform/win_types.h"
#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/score.h"
#include "score/model/staff_definitions.h"

namespace {

// A zero-terminated text field of at most `size` bytes.
std::string NiffFieldText(const void* field, size_t size) {
  const char* text = static_cast<const char*>(field);
  // strnlen stops at the field's end, so a name that fills its field without a closing zero is
  // taken whole and nothing after it is read.
  return std::string(text, strnlen(text, size));
}

}  // namespace

int CNiffExporter::AddString(const std::string& text) {
  // The table exists only from the middle of BuildSetup on; before that, every text gets -1, which
  // BuildSetup treats as a failure.
  if (!m_pStrings) return -1;
  return m_pStrings->AddString(text, m_Version6b);
}

// Finds a staff's instrument number in two steps: the part's staff definition, looked up by staff
// id, then the active staff table, looked up by the staff's position in the system. A negative
// number in the definition hands over to the table, and -1 means neither source could answer.
int CNiffExporter::StaffInstrument(int row, int position, int id) {
  ScoreHeader* h = m_pHeader;
  uint8_t* part = h->rows[row].partBlock;
  if (part && id >= 0 && id < kMaxStaves) {
    const int number = Get16(PartStaffDefinition(part, id), staff_definition::kInstrument);
    if (number >= 0) return number;
  }
  // A staff with names of its own: the instrument byte of its staff-table entry.
  uint8_t* table = CursorGetActiveStaffTable(h, row);
  if (!table || position < 0 || position >= kMaxStaves) return -1;
  return staff_table::Entry(table, position)[0];
}

// Finds, for each instrument, the largest number of staves it has in any one system of the part.
// Systems with instruments 1 2 2 and then 2 2 2 give a maximum of 1 for instrument 1 and 3 for
// instrument 2. MapPartId and BuildSetup number and describe the parts from these maxima, so this
// has to run before them. A part that can't be entered leaves the lists empty and still returns 1.
int CNiffExporter::CountInstrumentStaves(int row, int part) {
  m_Instruments.clear();
  m_StaffInstrument.clear();
  ScoreHeader* h = m_pHeader;
  m_InstrumentCapacity = instrument_table::Count(h->instruments);
  m_Instruments.reserve(static_cast<size_t>(m_InstrumentCapacity));
  // The export of all parts passes -1, which is counted as part 0.
  if (CursorEnterPart(h, row, std::max(part, 0)) <= 0) return 1;
  const uint8_t* partTable = CursorGetStaffTable(h, row);
  const int templateCount = partTable ? std::min(staff_table::Count(partTable), kMaxStaves) : 0;
  // Indexed by staff id, not by position; -1 stays for a staff that no system shows, and the last
  // system that shows a staff decides its number.
  m_StaffInstrument.assign(static_cast<size_t>(templateCount), -1);

  for (int page = 0; CursorEnterPage(h, row, page) > 0; ++page) {
    for (int system = 0; CursorEnterSystem(h, row, system) > 0; ++system) {
      // The running counts cover one system only; without the reset they would add up over the
      // systems and the maxima would be too large.
      ResetRunningCounts();
      const int staves = std::min(CursorGetStaffCount(h, row), kMaxStaves);
      for (int s = 0; s < staves; ++s) {
        const int id = m_pScore->GetStaffId(row, s);
        const int number = StaffInstrument(row, s, id);
        if (id >= 0 && id < templateCount) m_StaffInstrument[static_cast<size_t>(id)] = number;
        // The list stays sorted by number, so the first entry not below the number is either the
        // match or the place to insert it.
        auto at = std::find_if(m_Instruments.begin(), m_Instruments.end(),
                               [number](const InstrumentStaves& e) { return e.number >= number; });
        if (at == m_Instruments.end() || at->number != number) {
          // A number that finds the table full is left out, and nothing else is counted for it.
          if (static_cast<int>(m_Instruments.size()) >= m_InstrumentCapacity) continue;
          at = m_Instruments.insert(at, InstrumentStaves{number, 1, 0});
        }
        ++at->running;
      }
      for (InstrumentStaves& e : m_Instruments) e.maxStaves = std::max(e.maxStaves, e.running);
    }
  }
  if (std::any_of(m_Instruments.begin(), m_Instruments.end(), [](const InstrumentStaves& e) { return e.maxStaves > 1; }))
    ShowProgramMessage(LoadResString(kMsgNiffSplitInstruments), ScoreMessageService::kOk);
  return 1;
}

// Gives each instrument a block of maxStaves consecutive ids, in order of instrument number. With
// maxima 1 and 3, the first instrument gets id 0 and the second gets 1, 2 and 3 on successive
// calls. Each call moves the running count on, so reset the counts before a new round and ask no
// more than maxStaves times per instrument, or the ids run into the next block. An instrument that
// was not counted gives -1.
int CNiffExporter::MapPartId(int instrument) {
  if (!m_PartPerStaff) return instrument;
  int id = 0;
  for (InstrumentStaves& e : m_Instruments) {
    if (e.number == instrument) return id + e.running++;
    id += e.maxStaves;
  }
  return -1;
}

void CNiffExporter::ResetRunningCounts() {
  for (InstrumentStaves& e : m_Instruments) e.running = 0;
}

// Builds the setup in a fixed order and returns 0 at the first piece that can't be made. With a
// part per staff it relies on the counts CountInstrumentStaves left behind.
int CNiffExporter::BuildSetup(const char* version, bool allParts) {
  CNiffForm& form = *m_pForm;
  ScoreHeader* h = m_pHeader;
  if (!(m_Version6b ? form.AddChunkLengthTable6b() : form.AddChunkLengthTable6a())) return 0;

  CNiffInformationChunk* info = form.AddInformationChunk(form.Setup());
  if (!info) return 0;
  info->SetVersion(version);
  info->SetProgramType(2);
  const int unitKind = Get16(h->pageFormat, page_format::kSetup);
  const int unitCount = Get16(h->pageFormat, page_format::kSetup6);
  info->SetStandardUnits(unitKind == 1 || unitKind == 2 ? 2 : 1);
  // Kinds 1 and 2 share one standard unit, so kind 1 is scaled here to match: a count of 24 goes
  // out as 240.
  info->SetAbsoluteUnits(unitKind == 1 ? unitCount * 10 : unitCount);
  info->SetMidiClocksPerQuarter(-1);
  const int parts = ScoreGetPartCount(h);
  if (allParts && parts > 1) {
    CNiffPartCountTag* count = form.AddPartCountTag(info);
    if (!count) return 0;
    count->SetPartCount(parts);
  }

  CNiffListChunk* partsList = form.AddPartsList();
  if (!partsList) return 0;
  // Has to come before the first AddString, since names, font faces and later the texts all refer
  // into this table.
  m_pStrings = form.AddStringTable();
  if (!m_pStrings) return 0;

  const int instruments = instrument_table::Count(h->instruments);
  for (int i = 0; i < instruments; ++i) {
    const uint8_t* entry = instrument_table::Entry(h->instruments, i);
    const int number = Get16(entry, instrument_table::kNumber);
    int chunks = 1, staves = 1;
    if (m_PartPerStaff) {
      auto found = std::find_if(m_Instruments.begin(), m_Instruments.end(),
                                [number](const InstrumentStaves& e) { return e.number == number; });
      // An instrument that the counted part never uses gets no description.
      if (found == m_Instruments.end()) continue;
      // With a maximum of 2, complete staves give two descriptions of one staff each; otherwise
      // one description claims both staves.
      if (m_CompleteStaves)
        chunks = found->maxStaves;
      else
        staves = found->maxStaves;
    }
    const int name = AddString(m_Ffin ? std::string() : NiffFieldText(entry + instrument_table::kName, instrument_table::kNameSize));
    const int shortName =
        AddString(m_Ffin ? std::string() : NiffFieldText(entry + instrument_table::kShortName, instrument_table::kShortNameSize));
    if (name < 0 || shortName < 0) return 0;
    // The last byte carries the part's transposition, which is what readers take it for.
    const int transposition = static_cast<int8_t>(entry[instrument_table::kTranspose]);
    // MapPartId counts on from these values, and the count of staves leaves those of the last
    // system behind; without the reset the first id would be too high.
    ResetRunningCounts();
    for (int c = 0; c < chunks; ++c) {
      const int partId = MapPartId(number);
      CNiffTypedChunk* chunk = AddLayoutChunk<CNiffPartDescriptionChunk, CNiffPartDescriptionChunk6b>(partsList, [&](auto& p) {
        p.SetPartId(partId);
        p.SetName(name);
        p.SetAbbreviation(shortName);
        p.SetStaffCount(staves);
        p.SetMidiChannel(-1);
        p.SetMidiCable(-1);
        p.SetMidiProgram(transposition);
      });
      if (!chunk) return 0;
      if (!allParts) {
        for (int verse = 1; verse <= 4; ++verse) {
          CNiffLyricVerseOffsetTag* tag = form.AddLyricVerseOffsetTag(chunk);
          if (!tag) return 0;
          tag->SetVerse(verse);
          // The four verses get the offsets 0, 10, 20 and 30.
          tag->SetOffset((verse - 1) * 10);
        }
      }
    }
  }

  CNiffListChunk* fonts = form.AddFontsList();
  if (!fonts) return 0;
  const CTextStyleList& styles = m_pScore->TextStyles();
  // The descriptions carry no id of their own, and the text and lyric exports write the style
  // number as font id, so there must be one description per style, in list order.
  for (int i = 0; i < styles.GetSize(); ++i) {
    LOGFONT font;
    std::memcpy(&font, styles[i].data() + text_style::kFont, sizeof font);
    const int face = AddString(NiffFieldText(font.lfFaceName, sizeof font.lfFaceName));
    if (face < 0) return 0;
    // A height of -12 becomes 240; the low word is read as signed so that the minus sign survives.
    const int size = static_cast<int16_t>(font.lfHeight & 0xFFFF) * -20;
    // The bits add up, so bold italic is 3; only the exact weight FW_BOLD counts as bold.
    const int style = (font.lfWeight == FW_BOLD ? 1 : 0) | (font.lfItalic ? 2 : 0) | (font.lfUnderline ? 4 : 0);
    const bool added = AddLayoutChunk<CNiffFontDescriptionChunk, CNiffFontDescriptionChunk6b>(fonts, [&](auto& f) {
      f.SetFontName(face);
      f.SetSize(size);
      f.SetSpaceHeight(0);
      f.SetWhere(-1);
      f.SetStyle(style);
    });
    if (!added) return 0;
  }

  CNiffListChunk* infoList = form.AddInfoList();
  if (!infoList) return 0;
  // Ffin is tested first because it runs with the 6b flag off and would otherwise pass for 6a.
  const NiffFileKindInfo& kind = NiffFileKindOf(m_Ffin ? NiffFileKind::Ffin : m_Version6b ? NiffFileKind::Niff6b : NiffFileKind::Niff6a);
  const std::string composer = NiffFieldText(h->composer, sizeof h->composer);
  const std::string title = NiffFieldText(h->title, sizeof h->title);
  // An entry that couldn't be made and a text that couldn't be set count as the same failure.
  auto setText = [](CNiffInfoEntry* entry, const std::string& text) { return entry && entry->SetText(text); };
  if (!setText(form.AddICOPEntry(infoList), std::string(kind.icopPrefix) + kNiffConverterCredit)) return 0;
  if (!setText(form.AddIENGEntry(infoList), kNiffEngineeringCredit)) return 0;
  if (!setText(form.AddISFTEntry(infoList), kNiffSoftwareName)) return 0;
  // Composer and title are optional: an empty one writes no entry and is not a failure.
  if (!composer.empty() && !setText(form.AddIARTEntry(infoList), composer)) return 0;
  if (!title.empty() && !setText(form.AddINAMEntry(infoList), title)) return 0;
  return 1;
}
