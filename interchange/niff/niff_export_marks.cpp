// Marks in an exported file: clefs, key and time signatures, repeat signs, dynamics, hairpins,
// sforzandos, pedals, octave lines, fingerings, bowings, breath marks and trills.
#include <cstdlib>
#include <cstring>
#include <string>

#include "interchange/niff/niff_codes.h"
#include "interchange/niff/niff_exporter.h"
#include "score/model/record_fields.h"

namespace {

// Compares exactly four bytes and expects no terminating zero in the record, so the caller must
// make sure that four bytes can be read.
bool NiffMarkIsTag(const uint8_t* rec, const char* tag) { return std::memcmp(rec, tag, 4) == 0; }

struct NiffClefRow {
  int shape, step, octave;
};

// Kind 1 has no case of its own: it shares the default row with 0 and with kinds above 10, so an
// unknown kind still gets shape 1 on step 2.
NiffClefRow NiffClefOfKind(int kind) {
  switch (kind) {
    case 2: return {2, 6, 0};
    case 3: return {3, 2, 0};
    case 4: return {3, 4, 0};
    case 5: return {3, 6, 0};
    case 6: return {1, 2, 1};
    case 7: return {1, 2, 2};
    case 8: return {2, 6, 1};
    case 9: return {2, 6, 2};
    case 10: return {4, 4, 0};
    default: return {1, 2, 0};
  }
}

int NiffLeft(const uint8_t* rec) { return Get16(rec, record::kLeft); }
int NiffTop(const uint8_t* rec) { return Get16(rec, record::kTop); }
int NiffRight(const uint8_t* rec) { return Get16(rec, record::kRight); }
int NiffBottom(const uint8_t* rec) { return Get16(rec, record::kBottom); }

}  // namespace

int CNiffExporter::ExportClef(int offset) {
  const uint8_t* rec = m_Records + offset;
  const uint8_t value = rec[clef::kValue];
  const NiffClefRow row = NiffClefOfKind(value & clef::kKindMask);
  CNiffClefChunk* chunk = m_pForm->AddClefChunk(nullptr);
  if (!chunk) return 0;
  chunk->SetShape(row.shape);
  chunk->SetStaffStep(row.step);
  chunk->SetOctaveNumber(row.octave);
  // The clef's reference line, as a share of its height in thousandths.
  const int share = row.shape == 1 ? 616 : row.shape == 2 ? 313 : 500;
  const int height = NiffBottom(rec) - NiffTop(rec);
  // The product is formed before the division to keep precision in integers. With shape 1, top 100
  // and bottom 200, the point lies at 100 + 616 * 100 / 1000 = 161.
  if (!TagPlaced(chunk, (NiffLeft(rec) + NiffRight(rec)) / 2, NiffTop(rec) + share * height / 1000)) return 0;
  if ((value & clef::kChange) && !TagFlag<CNiffSmallSizeTag>(chunk)) return 0;
  // A clef not directly followed by a key signature gets one with code 0.
  const int next = offset + rec[record::kLength];
  // The bounds test comes first, so the tag comparison does not read past the end of the records
  // when the clef is the last one.
  if (next + 4 <= m_RecordsEnd && NiffMarkIsTag(m_Records + next, "kysg")) return 1;
  return AddKeySignatureAfterClef(rec);
}

int CNiffExporter::ExportTimeSignature(int offset) {
  const uint8_t* rec = m_Records + offset;
  const int n = rec[time_sig::kNumerator], d = rec[time_sig::kDenominator];
  // A numerator of 0 counts as a full measure, so 0 over 4 becomes 4/4, reduced to 1/1. A
  // denominator of 0 leaves the previous length standing. MeasureGraceGroup later reads this
  // length to find the main note's duration.
  if (d != 0) m_pClock->m_MeasureLength = NiffTime{n != 0 ? n : d, d}.Reduced();
  CNiffTimeSignatureChunk* chunk = m_pForm->AddTimeSignatureChunk(nullptr);
  if (!chunk) return 0;
  // A zero numerator selects a symbol in place of numbers: -1 for denominator 4, -2 for another
  // one, both with 0xFF as the bottom number.
  chunk->SetTopNumber(n != 0 ? n : d == 4 ? -1 : -2);
  chunk->SetBottomNumber(n != 0 ? d : 0xFF);
  return TagPlaced(chunk, (NiffLeft(rec) + NiffRight(rec)) / 2, 0);
}

int CNiffExporter::ExportKeySignature(int offset) {
  const uint8_t* rec = m_Records + offset;
  const int count = rec[key_sig::kCount];
  CNiffKeySignatureChunk* chunk = m_pForm->AddKeySignatureChunk(nullptr);
  if (!chunk) return 0;
  // Flats follow the seven codes of the other type: three flats give 10, three of the other type
  // give 3. The count is tested first because zero flats would otherwise give 7, the code of a
  // seven-accidental signature.
  chunk->SetStandardCode(count == 0 ? 0 : rec[key_sig::kType] == key_sig::kFlats ? count + 7 : count);
  return TagPlaced(chunk, NiffLeft(rec), 0);
}

int CNiffExporter::ExportRepeatSign(int offset) {
  const uint8_t* rec = m_Records + offset;
  const int code = NiffRepeatCodeOfKind(rec[repeat_sign::kValue]);
  if (code < 0) return 1;  // no sign of the table
  CNiffRepeatSignChunk* chunk = m_pForm->AddRepeatSignChunk(nullptr);
  if (!chunk) return 0;
  chunk->SetGraphicalCode(code);
  chunk->SetLogicalCode(6);
  return TagPlaced(chunk, Get16(rec, record::kXOffset) + NiffLeft(rec), NiffTop(rec));
}

// Shared by plain dynamics, crescendo words and sforzandos, which differ just in the code they
// pass. The reference point is the left bottom corner of the mark.
int CNiffExporter::AddDynamicChunk(int code, const uint8_t* rec) {
  CNiffDynamicChunk* chunk = m_pForm->AddDynamicChunk(nullptr);
  if (!chunk) return 0;
  chunk->SetCode(code);
  return TagPlaced(chunk, NiffLeft(rec), NiffBottom(rec)) && TagHidden(chunk, rec);
}

int CNiffExporter::ExportDynamic(int offset) {
  const uint8_t* rec = m_Records + offset;
  const int code = NiffDynamicCodeOfKind(rec[dynamic::kKind]);
  if (code < 0) return 1;  // no mark of the table
  return AddDynamicChunk(code, rec);
}

int CNiffExporter::ExportCrescendoWord(int offset) {
  const uint8_t* rec = m_Records + offset;
  const int value = GetU16(rec, line_mark::kKind);
  if (value != 1 && value != 2) return 0;
  return AddDynamicChunk(value == 1 ? 17 : 19, rec);
}

// Compares the mark's left edge with the next chord column and with the current event. With the
// mark at 190, the event at 150 and the next column at 200, 10 is less than 40 and the result is
// true. A tie, or no further column, keeps the mark here.
bool CNiffExporter::NearerToNextColumn(int offset) {
  const int column = FindNext(offset, {"vrte"});
  if (column < 0) return false;
  const int left = NiffLeft(m_Records + offset);
  return std::abs(left - NiffLeft(m_Records + column)) < std::abs(left - m_EventRef.x);
}

int CNiffExporter::ExportSforzando(int offset) {
  if (NearerToNextColumn(offset)) {
    // The offset is queued and 1 returned, so no chunk enters the current event for a mark that
    // belongs to the next column.
    m_PendingSforzandos.push_back(offset);
    return 1;
  }
  return WriteSforzando(m_Records + offset);
}

int CNiffExporter::WriteSforzando(const uint8_t* rec) {
  return AddDynamicChunk(GetU16(rec, line_mark::kKind) == 1 ? 12 : 13, rec);
}

int CNiffExporter::ExportHairpin(int offset) {
  const uint8_t* rec = m_Records + offset;
  CNiffHairpinChunk* chunk = m_pForm->AddHairpinChunk(nullptr);
  if (!chunk) return 0;
  const uint16_t key = GetU16(rec, hairpin::kId);
  if (NiffMarkIsTag(rec, "dyn-")) {
    chunk->SetType(0);
    // The end of a hairpin takes the id of its start and erases the link. Without a start the
    // chunk stays untagged and the export goes on.
    const int id = FindLink(m_HairpinLinks, key, true);
    return id < 0 || TagId(chunk, id);
  }
  const int16_t id = NewId();
  // The id must be stored under the record's key now, because the closing record knows its start
  // by that key alone.
  m_HairpinLinks[key] = Link{id};
  chunk->SetType((rec[hairpin::kKind] & 0x01) ? 2 : 1);
  return TagId(chunk, id) && TagWidth(chunk, NiffRight(rec) - NiffLeft(rec)) &&
         TagHeight(chunk, NiffBottom(rec) - NiffTop(rec)) && TagPlaced(chunk, NiffLeft(rec), NiffTop(rec)) &&
         TagNodes(chunk, 2) && TagHidden(chunk, rec);
}

int CNiffExporter::ExportPedalMark(int offset) {
  const uint8_t* rec = m_Records + offset;
  CNiffPianoPedalChunk* chunk = m_pForm->AddPianoPedalChunk(nullptr);
  if (!chunk) return 0;
  chunk->SetType(rec[mark::kValue] == 0 ? 2 : 1);
  return TagPlaced(chunk, NiffLeft(rec), NiffBottom(rec)) && TagHidden(chunk, rec);
}

int CNiffExporter::ExportPedalLine(int offset) {
  const uint8_t* rec = m_Records + offset;
  CNiffPianoPedalChunk* chunk = m_pForm->AddPianoPedalChunk(nullptr);
  if (!chunk) return 0;
  if (NiffMarkIsTag(rec, "pedd")) {
    const int kind = rec[pedal::kKind];
    const int sections = GetU16(rec, pedal::kPartCount);
    const int16_t id = NewId();
    // The link keeps the start's position and the number of sections still to come, since
    // continuation records are placed relative to the start. A part count of 3 stores 2.
    m_PedalLinks[GetU16(rec, pedal::kId)] = Link{id, NiffLeft(rec), NiffBottom(rec), sections - 1};
    chunk->SetType(kind == 16 ? 5 : kind == 32 ? 7 : 0);
    return TagId(chunk, id) && TagNodes(chunk, sections) && TagPlaced(chunk, NiffLeft(rec), NiffBottom(rec)) &&
           TagWidth(chunk, NiffRight(rec) - NiffLeft(rec)) && TagHeight(chunk, NiffBottom(rec) - NiffTop(rec)) &&
           TagHidden(chunk, rec);
  }
  const uint16_t key = GetU16(rec, pedal_cont::kStartId);
  const auto it = m_PedalLinks.find(key);
  // Taken as a copy, so the type and position below use the count as it was before this section is
  // subtracted.
  const Link start = it != m_PedalLinks.end() ? it->second : Link{};
  const int kind = rec[pedal_cont::kKind];
  // For kind 16 the remaining count tells the last section from the earlier ones. After a part
  // count of 3, the first continuation sees 2 and gets type 8, the second sees 1 and gets type 4.
  chunk->SetType(kind == 16 ? (start.sections == 1 ? 4 : 8) : kind == 32 ? 6 : 0);
  if (!TagId(chunk, start.id) || !TagPlaced(chunk, Get16(rec, pedal_cont::kX) + start.x, start.y)) return 0;
  if (it != m_PedalLinks.end()) {
    // The last section erases the link, which frees the key for a later pedal line.
    if (it->second.sections <= 1)
      m_PedalLinks.erase(it);
    else
      --it->second.sections;
  }
  return 1;
}

int CNiffExporter::ExportOctaveLine(int offset) {
  const uint8_t* rec = m_Records + offset;
  if (NiffMarkIsTag(rec, "all^")) {
    const int id = FindLink(m_OctaveLinks, GetU16(rec, line_mark_cont::kStartId), true);
    // The lambda is generic because the same settings must compile for both chunk layouts.
    CNiffTypedChunk* chunk = AddLayoutChunk<CNiffOctaveSignChunk, CNiffOctaveSignChunk6b>(nullptr, [](auto& c) {
      c.SetOctaveCount(0);
      c.SetAboveBelow(0);
      c.SetType(0);
      c.SetText(-1);
    });
    return chunk && TagId(chunk, id);
  }
  const int16_t id = NewId();
  m_OctaveLinks[GetU16(rec, line_mark::kId)] = Link{id};
  // The kind 0x1000 means above, and other kinds mean below. The value also picks the text, so
  // sign and wording agree.
  const int aboveBelow = GetU16(rec, line_mark::kKind) == 0x1000 ? 1 : 2;
  const int text = AddString(aboveBelow == 1 ? "8va" : "8vb");
  CNiffTypedChunk* chunk = AddLayoutChunk<CNiffOctaveSignChunk, CNiffOctaveSignChunk6b>(nullptr, [&](auto& c) {
    c.SetOctaveCount(1);
    c.SetAboveBelow(aboveBelow);
    c.SetType(1);
    c.SetText(text);
  });
  return chunk && TagId(chunk, id) && TagPlaced(chunk, NiffLeft(rec), NiffBottom(rec)) &&
         TagWidth(chunk, NiffRight(rec) - NiffLeft(rec)) && TagNodes(chunk, 2) && TagHidden(chunk, rec);
}

int CNiffExporter::ExportFingering(int offset) {
  const uint8_t* rec = m_Records + offset;
  CNiffFingeringChunk* chunk = m_pForm->AddFingeringChunk(nullptr);
  if (!chunk) return 0;
  chunk->SetShape(rec[mark::kValue]);
  return TagAnchor(chunk, NiffId("tmsl")) && TagPlaced(chunk, NiffLeft(rec), NiffBottom(rec)) && TagHidden(chunk, rec);
}

int CNiffExporter::ExportBowing(int offset) {
  const uint8_t* rec = m_Records + offset;
  CNiffArticulationChunk* chunk = m_pForm->AddArticulationChunk(nullptr);
  if (!chunk) return 0;
  chunk->SetShape(rec[mark::kValue] == 0 ? 6 : 5);
  return TagAnchor(chunk, NiffId("tmsl")) &&
         TagPlaced(chunk, (NiffLeft(rec) + NiffRight(rec)) / 2, (NiffTop(rec) + NiffBottom(rec)) / 2) &&
         TagHidden(chunk, rec);
}

int CNiffExporter::ExportBreathMark(int offset) {
  const uint8_t* rec = m_Records + offset;
  CNiffRestChunk* chunk = m_pForm->AddRestChunk(nullptr);
  if (!chunk) return 0;
  // Steps count upward from the bottom line while y grows downward. With height 80 and centre 40,
  // the step is (80 + 5 - 40) / 10 = 4. The sixteenth of the height is half a step and makes the
  // division round to the nearest step.
  const int h = m_StaffHeight;
  const int c = (NiffTop(rec) + NiffBottom(rec)) / 2;
  chunk->SetShape(14);
  // A staff too small for eight steps puts the mark on its middle line.
  chunk->SetStaffStep(h / 8 != 0 ? (h + h / 16 - c) / (h / 8) : 4);
  // A numerator of 0 keeps the breath mark from taking time, although it is written as a rest.
  chunk->SetDurationNumerator(0);
  chunk->SetDurationDenominator(1);
  return TagPlaced(chunk, (NiffLeft(rec) + NiffRight(rec)) / 2, c) && TagHidden(chunk, rec);
}

// ---- Trills ----

int CNiffExporter::ExportTrill(int offset) {
  const uint8_t* rec = m_Records + offset;
  const bool end = NiffMarkIsTag(rec, "tri-");
  // WriteTrill stores a link just for trills with a line, so the end record of a plain trill finds
  // none and is dropped.
  if (end && m_TrillLinks.find(GetU16(rec, trill::kId)) == m_TrillLinks.end()) return 1;
  const int edge = end ? NiffRight(rec) : NiffLeft(rec);
  const int next = NextStemWithNotes(offset);
  // With no stem yet, the trill waits for the next stem with notes. If none follows, it is dropped
  // without an error.
  if (!m_CurrentStem) {
    if (next >= 0) m_PendingTrills.push_back(offset);
    return 1;
  }
  // With the current stem at 100, the next at 200 and the edge at 160, 40 is less than 60 and the
  // trill waits. Equal distances stay with the current stem.
  if (next >= 0 && NiffLeft(m_Records + next) - edge < edge - NiffLeft(m_CurrentStem)) {
    m_PendingTrills.push_back(offset);
    return 1;
  }
  return WriteTrill(offset, m_CurrentStem);
}

// ExportStem calls this once the new stem is written. Trills leave the front of the queue in
// record order, which keeps a start ahead of its end.
int CNiffExporter::FlushPendingTrills(const uint8_t* stem) {
  while (!m_PendingTrills.empty()) {
    const int offset = m_PendingTrills.front();
    m_PendingTrills.pop_front();
    if (!WriteTrill(offset, stem)) return 0;
  }
  return 1;
}

int CNiffExporter::WriteTrill(int offset, const uint8_t* stem) {
  const uint8_t* rec = m_Records + offset;
  CNiffOrnamentChunk* chunk = m_pForm->AddOrnamentChunk(nullptr);
  if (!chunk) return 0;
  const uint16_t key = GetU16(rec, trill::kId);
  if (NiffMarkIsTag(rec, "tri-")) {
    chunk->SetShape(10);
    return TagId(chunk, FindLink(m_TrillLinks, key, true));
  }
  // A trill whose right edge reaches past the first stem of the next chord column has a line.
  const int column = FindNext(offset, {"vrte"});
  const int lineStem = column >= 0 ? NextStemWithNotes(column) : -1;
  const bool line = lineStem >= 0 && NiffLeft(m_Records + lineStem) < NiffRight(rec);
  chunk->SetShape(line ? 10 : 7);
  if (line) {
    const int16_t id = NewId();
    m_TrillLinks[key] = Link{id};
    if (!TagWidth(chunk, NiffRight(rec) - NiffLeft(rec)) || !TagNodes(chunk, 2) || !TagId(chunk, id)) return 0;
  }
  if (!TagHidden(chunk, rec)) return 0;
  // Since y grows downward, a stem box ending higher than the trill's bottom means the trill is
  // below (2); otherwise it is above (1).
  if (!TagLogical(chunk, 0, NiffBottom(stem) < NiffBottom(rec) ? 2 : 1, 0)) return 0;
  const int kind = rec[trill::kKind];
  if (kind == 1) return 1;
  CNiffAccidentalChunk* acdl = m_pForm->AddAccidentalChunk(nullptr);
  if (!acdl) return 0;
  acdl->SetShape(kind == 2 ? 4 : kind == 4 ? 2 : kind == 6 ? 3 : 0);
  // The anchor override ties the small accidental to the ornament just written.
  return TagFlag<CNiffSmallSizeTag>(acdl) && TagAnchor(acdl, NiffId("ornm")) && TagLogical(acdl, 0, 1, 0);
}
