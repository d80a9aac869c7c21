// Chord columns in an exported file: stems and rests with their marks, note heads with their
// accidentals and dots, beams, tuplets, ties, slurs, grace groups, arpeggios and glissandos.
#include <algorithm>
#include <cstring>

#include "interchange/niff/niff_exporter.h"
#include "score/model/record_fields.h"

namespace {

bool NiffNoteIsTag(const uint8_t* rec, const char* tag) { return std::memcmp(rec, tag, 4) == 0; }

// Masks off the upper bits, which carry other information such as the measure rest flag that
// ExportRest tests.
int NiffDurationCode(const uint8_t* stemRec) { return stemRec[stem::kDuration] & 0x0F; }

// The written value of a duration code: 1/2^(code - 2) whole notes.
NiffTime NiffWrittenValue(int code) { return code >= 2 ? NiffTime{1, 1 << (code - 2)} : NiffTime{1 << (2 - code), 1}; }

// Reducing after each product keeps the integers small when durations are scaled repeatedly.
NiffTime NiffProduct(const NiffTime& a, const NiffTime& b) { return NiffTime{a.num * b.num, a.den * b.den}.Reduced(); }

// Vertical logical placement of an articulation field: 1 above for the value 2, else 2 below.
int NiffFieldPlacement(int field) { return field == 2 ? 1 : 2; }

// An ornament byte: bit 7 without bit 6 is above (1), anything else below (2).
int NiffOrnamentPlacement(uint8_t value) { return (value & 0xC0) == 0x80 ? 1 : 2; }

// Points 0 and 3 are the ends of the curve, points 1 and 2 the control points next to them.
struct NiffCurvePoints {
  int x[4];
  int y[4];
};

NiffCurvePoints NiffCurve(const uint8_t* rec) {
  NiffCurvePoints p{};
  for (int i = 0; i < 4; ++i) {
    p.x[i] = Get16(rec, curve::kP0X + i * curve::kPointSize);
    p.y[i] = Get16(rec, curve::kP0Y + i * curve::kPointSize);
  }
  return p;
}

}  // namespace

// ---- Tags ----

bool CNiffExporter::TagPoint(CNiffChunk* chunk, int x, int y) {
  CNiffAbsolutePlacementTag* tag = m_pForm->AddAbsolutePlacementTag(chunk);
  if (!tag) return false;
  tag->SetHorizontal(x);
  tag->SetVertical(y);
  return true;
}

// Takes a position in the records' coordinates and stores it relative to the current event.
// Callers that have already subtracted another origin, such as a note centre or stem anchor, must
// use TagPoint instead, or the event position would be subtracted as well.
bool CNiffExporter::TagPlaced(CNiffChunk* chunk, int x, int y) { return TagPoint(chunk, x - m_EventRef.x, y - m_EventRef.y); }

bool CNiffExporter::TagId(CNiffChunk* chunk, int id) {
  CNiffIdTag* tag = m_pForm->AddIdTag(chunk);
  if (tag) tag->SetIdValue(id);
  return tag != nullptr;
}

bool CNiffExporter::TagNodes(CNiffChunk* chunk, int nodes) {
  CNiffNumberOfNodesTag* tag = m_pForm->AddNumberOfNodesTag(chunk);
  if (tag) tag->SetNumberOfNodes(nodes);
  return tag != nullptr;
}

bool CNiffExporter::TagWidth(CNiffChunk* chunk, int width) {
  CNiffWidthTag* tag = m_pForm->AddWidthTag(chunk);
  if (tag) tag->SetWidth(width);
  return tag != nullptr;
}

bool CNiffExporter::TagHeight(CNiffChunk* chunk, int height) {
  CNiffHeightTag* tag = m_pForm->AddHeightTag(chunk);
  if (tag) tag->SetHeight(height);
  return tag != nullptr;
}

bool CNiffExporter::TagLogical(CNiffChunk* chunk, int horizontal, int vertical, int proximity) {
  CNiffLogicalPlacementTag* tag = m_pForm->AddLogicalPlacementTag(chunk);
  if (!tag) return false;
  tag->SetHorizontal(horizontal);
  tag->SetVertical(vertical);
  tag->SetProximity(proximity);
  return true;
}

bool CNiffExporter::TagAnchor(CNiffChunk* chunk, NiffChunkId anchor) {
  CNiffAnchorOverrideTag* tag = m_pForm->AddAnchorOverrideTag(chunk);
  if (tag) tag->SetAnchor(anchor);
  return tag != nullptr;
}

// A visible record succeeds without a tag, so a false result means that the invisible tag could
// not be added.
bool CNiffExporter::TagHidden(CNiffChunk* chunk, const uint8_t* rec) {
  return !(rec[record::kFlags] & record::kHidden) || TagFlag<CNiffInvisibleTag>(chunk);
}

// Gives -1 when no start was stored under the key. Closing records pass erase as true so that a
// later mark can reuse the key; beams and tuplets keep the link until their last stem.
int16_t CNiffExporter::FindLink(std::map<uint16_t, Link>& links, uint16_t key, bool erase) {
  const auto it = links.find(key);
  if (it == links.end()) return -1;
  const int16_t id = it->second.id;
  if (erase) links.erase(it);
  return id;
}

// ---- Anchors ----

CNiffExporter::RefPoint CNiffExporter::GetStemAnchor(const uint8_t* rec) const {
  // The point is the stem's free end: the top of the box for an up stem, the bottom otherwise.
  // With left 100 and right 120, a down stem or a whole note gives x 100, an up quarter 120, and
  // an up eighth with drawn flags the middle, 110.
  const uint8_t flags = rec[stem::kFlags];
  const int code = NiffDurationCode(rec);
  RefPoint p;
  p.y = (flags & stem::kUp) ? Get16(rec, record::kTop) : Get16(rec, record::kBottom);
  if ((flags & stem::kDown) || code < 3)
    p.x = Get16(rec, record::kLeft);
  else if ((flags & stem::kFlagsDrawn) && code > 4)
    p.x = (Get16(rec, record::kLeft) + Get16(rec, record::kRight)) / 2;
  else
    p.x = Get16(rec, record::kRight);
  return p;
}

// Takes x halfway between the stem anchor and the side of the box where the head sits. Step 0 lies
// at the staff height and each step rises an eighth of it, so with height 80, step 4 gives y 40.
CNiffExporter::RefPoint CNiffExporter::GetNoteCentre(const uint8_t* stemRec, const uint8_t* noteRec) const {
  const RefPoint anchor = GetStemAnchor(stemRec);
  const int side = (noteRec[note::kFlags] & note::kHeadRight) ? Get16(stemRec, record::kRight) : Get16(stemRec, record::kLeft);
  const int step = noteRec[note::kStep] - note::kBottomLineStep;
  return {(anchor.x + side) / 2, m_StaffHeight - step * m_StaffHeight / 8};
}

// ---- Stems and rests ----

int CNiffExporter::AddArticulation(int shape, int vertical) {
  CNiffArticulationChunk* chunk = m_pForm->AddArticulationChunk(nullptr);
  if (!chunk) return 0;
  chunk->SetShape(shape);
  return TagLogical(chunk, 0, vertical, 0);
}

int CNiffExporter::AddOrnament(int shape, int vertical) {
  CNiffOrnamentChunk* chunk = m_pForm->AddOrnamentChunk(nullptr);
  if (!chunk) return 0;
  chunk->SetShape(shape);
  return TagLogical(chunk, 0, vertical, 0);
}

int CNiffExporter::ExportStem(int offset) {
  const uint8_t* rec = m_Records + offset;
  const bool grace = m_Grace.columns > 0;
  // The clock must take the stem before ExportRest and ExportNote read its duration. Grace stems
  // are left out, because their time comes from the scale in m_Grace.
  if (!grace) m_pClock->AddStem(rec);
  // A stem record without notes is a rest. It leaves m_CurrentStem as it was and does not release
  // waiting slurs or trills, which need a stem with notes.
  if ((rec[stem::kFlags] & stem::kNoteCountMask) == 0) return ExportRest(rec);

  const uint8_t flags = rec[stem::kFlags];
  const int code = NiffDurationCode(rec);
  CNiffStemChunk* chunk = m_pForm->AddStemChunk(nullptr);
  if (!chunk) return 0;
  const RefPoint anchor = GetStemAnchor(rec);
  if (!TagPoint(chunk, anchor.x - m_EventRef.x, anchor.y - m_EventRef.y)) return 0;
  // Codes up to 2 are whole notes and longer, which have no stem, so their height is 0.
  if (!TagHeight(chunk, code > 2 ? Get16(rec, record::kBottom) - Get16(rec, record::kTop) : 0)) return 0;
  if (!TagLogical(chunk, 0, (flags & stem::kUp) ? 1 : 2, 0)) return 0;
  if ((flags & stem::kFlagsDrawn) && code > 4) {
    CNiffNumberOfFlagsTag* tag = m_pForm->AddNumberOfFlagsTag(chunk);
    if (!tag) return 0;
    // Code 4 is a quarter, so an eighth (5) gets one flag and a sixteenth (6) gets two.
    tag->SetNumberOfFlags(code - 4);
  }
  CNiffVoiceIdTag* voice = m_pForm->AddVoiceIdTag(chunk);
  if (!voice) return 0;
  voice->SetVoice(rec[stem::kVoice] & 0x3F);
  if (!TagHidden(chunk, rec)) return 0;

  if (rec[stem::kArticulations] || rec[stem::kMordent] || rec[stem::kInvertedMordent] || rec[stem::kTurn] ||
      rec[stem::kFermataBowing]) {
    const uint8_t marks = rec[stem::kArticulations];
    // Each articulation has a two-bit field: 0 is absent, 2 is above, other values are below.
    // Marks of 0x06 hold 2 in the lowest field, shape 1 above, and 1 in the next, shape 2 below.
    // The row order is the order in which the chunks are written.
    const struct {
      int shape;
      int field;
    } articulations[] = {
        {8, rec[stem::kFermataBowing] & 0x03}, {2, (marks >> 2) & 0x03}, {1, marks & 0x03},
        {4, (marks >> 6) & 0x03},              {3, (marks >> 4) & 0x03},
    };
    for (const auto& a : articulations)
      if (a.field && !AddArticulation(a.shape, NiffFieldPlacement(a.field))) return 0;
    const struct {
      int shape;
      uint8_t value;
    } ornaments[] = {{5, rec[stem::kTurn]}, {1, rec[stem::kMordent]}, {2, rec[stem::kInvertedMordent]}};
    for (const auto& o : ornaments) {
      if (!o.value) continue;
      const int placement = NiffOrnamentPlacement(o.value);
      if (!AddOrnament(o.shape, placement)) return 0;
      // The bits are tested in this order and the first one set wins. A value of 0x82 puts the
      // ornament above with an accidental of shape 4.
      const int accidental = (o.value & 0x02) ? 4 : (o.value & 0x04) ? 2 : (o.value & 0x08) ? 3 : 0;
      if (!accidental) continue;
      CNiffAccidentalChunk* acdl = m_pForm->AddAccidentalChunk(nullptr);
      if (!acdl) return 0;
      acdl->SetShape(accidental);
      if (!TagFlag<CNiffSmallSizeTag>(acdl) || !TagAnchor(acdl, NiffId("ornm")) || !TagLogical(acdl, 0, placement, 0))
        return 0;
    }
  }
  if (const int strokes = rec[stem::kTremolo] & 0x07) {
    CNiffTmloChunk* tremolo = m_pForm->AddTmloChunk(nullptr);
    if (!tremolo) return 0;
    tremolo->SetStrokeCount(strokes);
    tremolo->SetReserved(0);
  }
  if (grace) {
    if (!TagFlag<CNiffGraceStemTag>(chunk) || !TagFlag<CNiffSmallSizeTag>(chunk)) return 0;
    CNiffGraceNoteTag* tag = m_pForm->AddGraceNoteTag(chunk);
    if (!tag) return 0;
    // The offset is written before this stem's own length is added, so the first grace stem stands
    // at 0. With eighths and a scale of 1/4, the following stems stand at 1/32 and 1/16.
    const NiffTime at = m_Grace.offset.Reduced();
    tag->SetNumerator(at.num);
    tag->SetDenominator(at.den);
    m_Grace.offset = m_Grace.offset + NiffProduct(NiffWrittenValue(code), m_Grace.scale);
  }
  // The current stem must be set before waiting slurs are attached, because WriteSlurStart anchors
  // them to it. The note index restarts so that AddNoteArpeggio can recognise the first and last
  // note of this stem.
  m_CurrentStem = rec;
  m_NoteIndex = 0;
  if (!AttachPendingSlurs()) return 0;
  return FlushPendingTrills(rec);
}

int CNiffExporter::ExportRest(const uint8_t* rec) {
  CNiffRestChunk* chunk = m_pForm->AddRestChunk(nullptr);
  if (!chunk) return 0;
  const int left = Get16(rec, record::kLeft), right = Get16(rec, record::kRight);
  const int top = Get16(rec, record::kTop), bottom = Get16(rec, record::kBottom);
  const uint8_t value = rec[stem::kDuration];
  if (value & stem::kMeasureRest) {
    chunk->SetShape(12);
    chunk->SetStaffStep(4);
    CNiffRestNumeralTag* numeral = m_pForm->AddRestNumeralTag(chunk);
    if (!numeral) return 0;
    // For a measure rest the duration bits hold a count of measures, not a duration code.
    numeral->SetMeasureCount(value & stem::kDurationMask);
  } else {
    const int code = value & 0x0F;
    const int h = m_StaffHeight;
    // A whole rest hangs from its line and a half rest sits on it, so their top or bottom edge
    // decides the step; other rests use their centre. With staff height 80 and a whole rest's top
    // at 20, the step is (85 - 20) / 10 = 6, the fourth line.
    const int d = code == 2 ? top : code == 3 ? bottom : (top + bottom) / 2;
    chunk->SetShape(code);
    // A staff too small for eight steps puts the rest on its middle line.
    chunk->SetStaffStep(h / 8 != 0 ? (h + h / 16 - d) / (h / 8) : 4);
  }
  chunk->SetDurationNumerator(m_pClock->m_StemDuration.num);
  chunk->SetDurationDenominator(m_pClock->m_StemDuration.den);
  if (!TagPlaced(chunk, (left + right) / 2, (top + bottom) / 2)) return 0;
  for (int i = 0; i < (rec[stem::kDots] & stem::kDotMask); ++i)
    if (!m_pForm->AddAugmentationDotChunk(nullptr)) return 0;
  // The fermata is the one articulation field read for a rest.
  if (const int fermata = rec[stem::kFermataBowing] & 0x03)
    if (!AddArticulation(8, NiffFieldPlacement(fermata))) return 0;
  CNiffVoiceIdTag* voice = m_pForm->AddVoiceIdTag(chunk);
  if (!voice) return 0;
  voice->SetVoice(rec[stem::kVoice] & 0x3F);
  return TagHidden(chunk, rec);
}

// ---- Notes ----

int CNiffExporter::ExportNote(int offset) {
  const uint8_t* stemRec = m_CurrentStem;
  if (!stemRec) return 1;  // a note before any stem belongs to nothing
  const uint8_t* rec = m_Records + offset;
  const int code = NiffDurationCode(stemRec);
  CNiffNoteheadChunk* chunk = m_pForm->AddNoteheadChunk(nullptr);
  if (!chunk) return 0;
  // Codes 1 to 3 have their own head shapes; quarters and shorter values share shape 4, as does
  // code 0.
  chunk->SetShape(code >= 1 && code <= 3 ? code : 4);
  chunk->SetStaffStep(rec[note::kStep] - note::kBottomLineStep);
  // Inside a grace group the length is the stem's written value times the group's scale, since
  // ExportStem did not pass that stem to the clock.
  const NiffTime duration =
      m_Grace.columns > 0 ? NiffProduct(NiffWrittenValue(code), m_Grace.scale) : m_pClock->m_StemDuration;
  chunk->SetDurationNumerator(duration.num);
  chunk->SetDurationDenominator(duration.den);
  if (!TagLogical(chunk, (rec[note::kFlags] & note::kHeadRight) ? 2 : 1, 0, 0)) return 0;

  // Remembers the kind of the chunk last written after the head. Glissandos and arpeggios use it
  // as their anchor; 0 means that nothing followed the head and no override is needed.
  NiffChunkId last = 0;
  const uint8_t accidental = rec[note::kAccidental];
  if (accidental & 0xFC) {
    const int high = accidental & 0xF0;
    CNiffAccidentalChunk* acdl = m_pForm->AddAccidentalChunk(nullptr);
    if (!acdl) return 0;
    // The upper four bits choose the shape, and values without a case of their own get shape 3.
    acdl->SetShape(high == 0x20 ? 2 : high == 0x30 ? 1 : high == 0x80 ? 4 : high == 0xC0 ? 5 : 3);
    last = NiffId("acdl");
    if (accidental & note::kParentheses) {
      CNiffParenthesisChunk* pren = m_pForm->AddParenthesisChunk(nullptr);
      if (!pren) return 0;
      pren->SetShape(7);
      last = NiffId("pren");
    }
  }
  // Dots are stored on the stem, so the heads of a chord get the same number of them.
  for (int i = 0; i < (stemRec[stem::kDots] & stem::kDotMask); ++i) {
    if (!m_pForm->AddAugmentationDotChunk(nullptr)) return 0;
    last = NiffId("augd");
  }

  // One glissando is open at a time, kept under the key 0.
  const uint8_t glissando = stemRec[stem::kGlissando];
  if (glissando == stem::kGlissandoStart || glissando == stem::kGlissandoEnd) {
    const int id = glissando == stem::kGlissandoStart ? NewId() : FindLink(m_GlissandoLinks, 0, true);
    if (glissando == stem::kGlissandoStart) m_GlissandoLinks[0] = Link{static_cast<int16_t>(id)};
    CNiffGlissandoChunk* glis = m_pForm->AddGlissandoChunk(nullptr);
    if (!glis || !TagId(glis, id)) return 0;
    if (last && !TagAnchor(glis, last)) return 0;
    last = NiffId("glis");
  }
  if (!AddNoteArpeggio(stemRec, last)) return 0;

  // ExportTie measures tie ends from this centre, so a tie record refers to the note exported last
  // before it.
  m_LastNoteCentre = GetNoteCentre(stemRec, rec);
  m_HaveLastNote = true;
  // Counted after AddNoteArpeggio has run, so that call sees 0 for the first note of the stem.
  ++m_NoteIndex;
  return 1;
}

// Keeps a pointer into the record buffer; AddNoteArpeggio reads staves and id from it as the notes
// are exported.
int CNiffExporter::RememberArpeggio(int offset) {
  m_PendingArpeggio = m_Records + offset;
  return 1;
}

void CNiffExporter::MarkArpeggioStems(int offset) {
  // Cleared before the early return, so a column without stems does not keep the stems of the one
  // before.
  m_ArpeggioFirstStem = -1;
  m_ArpeggioLastStems.clear();
  const int count = m_Records[offset + column::kStemCount] & column::kStemCountMask;
  if (count == 0) return;
  std::vector<int> stems;
  bool acrossStaves = false;
  for (int at = FindNext(offset, {"stem", "arpg"}, {"vrte", "grcn", "barl", "send"}); at >= 0;
       at = FindNext(at, {"stem", "arpg"}, {"vrte", "grcn", "barl", "send"})) {
    const uint8_t* rec = m_Records + at;
    if (NiffNoteIsTag(rec, "arpg"))
      acrossStaves |= rec[arpeggio::kFirstStaff] != rec[arpeggio::kLastStaff];
    else if (rec[record::kLength] >= stem::kSize)
      stems.push_back(at);
  }
  // Reads a byte inside the stem record, which is why shorter stem records were left out of the
  // list above.
  auto inArpeggio = [this](int at) { return (m_Records[at + stem::kArpeggio] & stem::kInArpeggio) != 0; };
  for (size_t i = 0; i < stems.size(); ++i) {
    if (!inArpeggio(stems[i])) continue;
    if (m_ArpeggioFirstStem < 0) m_ArpeggioFirstStem = stems[i];
    const bool byCount = static_cast<int>(i) + 1 == count;
    // On one staff, a stem followed by one outside the arpeggio ends it; across staves such a gap
    // is ignored and just the stem matching the column's count can end it. With three stems on one
    // staff of which the third is outside, the first starts the arpeggio and the second ends it.
    const bool beforeOutsider = !acrossStaves && i + 1 < stems.size() && !inArpeggio(stems[i + 1]);
    if (byCount || beforeOutsider) m_ArpeggioLastStems.push_back(stems[i]);
  }
}

int CNiffExporter::AddNoteArpeggio(const uint8_t* stemRec, NiffChunkId last) {
  const uint8_t* arpeggio = m_PendingArpeggio;
  if (!arpeggio || !(stemRec[stem::kArpeggio] & stem::kInArpeggio)) return 1;
  // The stem lists hold offsets, so the pointer is turned back into one; this needs a stem that
  // lies in m_Records.
  const int at = static_cast<int>(stemRec - m_Records);
  const int notes = (stemRec[stem::kFlags] & stem::kNoteCountMask) >> stem::kNoteCountShift;
  const int firstStaff = arpeggio[arpeggio::kFirstStaff], lastStaff = arpeggio[arpeggio::kLastStaff];
  const bool oneStaff = firstStaff == lastStaff;
  const bool isLastStem = std::find(m_ArpeggioLastStems.begin(), m_ArpeggioLastStems.end(), at) != m_ArpeggioLastStems.end();
  // An arpeggio across staves starts on its first staff and ends on its last. Notes between the
  // two ends return 1 without a chunk.
  const bool starts = at == m_ArpeggioFirstStem && m_NoteIndex == 0 && (oneStaff || m_StaffPosition == firstStaff);
  const bool ends = isLastStem && m_NoteIndex == notes - 1 && (oneStaff || m_StaffPosition == lastStaff);
  if (!starts && !ends) return 1;
  const uint16_t key = GetU16(arpeggio, arpeggio::kId);
  int id;
  // The start is tested first, so a single note that is both start and end gets one chunk with a
  // new id.
  if (starts) {
    id = NewId();
    m_ArpeggioLinks[key] = Link{static_cast<int16_t>(id)};
  } else {
    id = FindLink(m_ArpeggioLinks, key, true);
  }
  CNiffArpeggioChunk* chunk = m_pForm->AddArpeggioChunk(nullptr);
  if (!chunk) return 0;
  chunk->SetReserved(0);
  if (!TagId(chunk, id)) return 0;
  return !last || TagAnchor(chunk, last);
}

// ---- Beams and tuplets ----

int CNiffExporter::ExportBeam(int offset) {
  const uint8_t* rec = m_Records + offset;
  CNiffBeamChunk* chunk = m_pForm->AddBeamChunk(nullptr);
  if (!chunk) return 0;
  // The upper four bits count the beam parts to the left, the lower four those to the right: 0x12
  // gives 1 and 2. Without a current stem both are 0.
  const uint8_t lines = m_CurrentStem ? m_CurrentStem[stem::kBeamLines] : 0;
  chunk->SetPartsToLeft(lines >> 4);
  chunk->SetPartsToRight(lines & 0x0F);
  if (NiffNoteIsTag(rec, "beam")) {
    const int count = rec[beam::kStemCount];
    // A beam on a single stem has nothing to connect to, so it needs neither id nor link.
    if (count == 1) return 1;
    const int16_t id = NewId();
    m_BeamLinks[GetU16(rec, beam::kId)] = Link{id};
    if (!TagId(chunk, id)) return 0;
    return count == 0 || TagNodes(chunk, count);
  }
  const uint16_t key = GetU16(rec, beam_cont::kId);
  const bool lastStem = rec[10] == rec[11] + 1;
  // The link stays for further stems of the beam and is erased at the last one, for instance when
  // the two bytes are 4 and 3.
  const int id = FindLink(m_BeamLinks, key, lastStem);
  return id < 0 || TagId(chunk, id);
}

int CNiffExporter::ExportTuplet(int offset) {
  const uint8_t* rec = m_Records + offset;
  CNiffTupletChunk* chunk = m_pForm->AddTupletChunk(nullptr);
  if (!chunk) return 0;
  int actual, normal;
  if (NiffNoteIsTag(rec, "tupl")) {
    actual = rec[tuplet::kNumber];
    normal = rec[tuplet::kNormal];
    CNiffTupletDescriptionTag* description = m_pForm->AddTupletDescriptionTag(chunk);
    if (!description) return 0;
    description->SetRatioANumerator(actual);
    description->SetRatioADenominator(1);
    description->SetRatioBNumerator(normal);
    description->SetRatioBDenominator(1);
    description->SetGroupingSymbol(0);
    description->SetNumberStyle(0);
    if (!TagLogical(chunk, 0, (rec[29] & 0x80) ? 2 : 1, 0) || !TagHidden(chunk, rec)) return 0;
    const int nodes = rec[tuplet::kStemCount];
    if (nodes != 1) {
      const int16_t id = NewId();
      m_TupletLinks[GetU16(rec, tuplet::kId)] = Link{id};
      if (!TagId(chunk, id) || !TagNodes(chunk, nodes)) return 0;
    }
  } else {
    actual = rec[tuplet_cont::kNumber];
    normal = rec[tuplet_cont::kNormal];
    const bool lastStem = rec[10] == rec[11] + 1;
    if (!TagId(chunk, FindLink(m_TupletLinks, GetU16(rec, tuplet_cont::kId), lastStem))) return 0;
  }
  // The column advances by the real duration of the tuplet note; a damaged ratio changes nothing.
  if (actual > 0 && normal > 0) {
    // A reference, so the clock itself changes. An eighth in a 3:2 tuplet becomes 1/8 * 2/3 =
    // 1/12. This applies to the opening record as well as to the continuations.
    NiffTime& previous = m_pClock->m_PrevStemDuration;
    previous = NiffProduct(previous, NiffTime{normal, actual});
  }
  return 1;
}

// ---- Ties and slurs ----

int CNiffExporter::ExportTie(int offset) {
  const uint8_t* rec = m_Records + offset;
  const NiffCurvePoints p = NiffCurve(rec);
  // Without an exported note there is no centre, so the event position serves as the origin.
  const RefPoint centre = m_HaveLastNote ? m_LastNoteCentre : m_EventRef;
  const bool broken = (rec[tie::kFlags] & tie::kAcrossSystems) != 0;
  const uint16_t key = GetU16(rec, tie::kId);
  auto addTie = [&](int id, int point) -> CNiffTieChunk* {
    CNiffTieChunk* chunk = m_pForm->AddTieChunk(nullptr);
    if (!chunk || !TagPoint(chunk, p.x[point] - centre.x, p.y[point] - centre.y) || !TagId(chunk, id)) return nullptr;
    return chunk;
  };
  // Control points are stored relative to the nearer end of the curve: point 1 from point 0 when
  // outgoing, point 2 from point 3 when incoming.
  auto addBezier = [&](CNiffChunk* chunk, bool outgoing) {
    if (outgoing) {
      CNiffBezierOutgoingTag* tag = m_pForm->AddBezierOutgoingTag(chunk);
      if (!tag) return false;
      tag->SetHorizontal(p.x[1] - p.x[0]);
      tag->SetVertical(p.y[1] - p.y[0]);
      return true;
    }
    CNiffBezierIncomingTag* tag = m_pForm->AddBezierIncomingTag(chunk);
    if (!tag) return false;
    tag->SetHorizontal(p.x[2] - p.x[3]);
    tag->SetVertical(p.y[2] - p.y[3]);
    return true;
  };
  if (NiffNoteIsTag(rec, "tieb")) {
    const int16_t id = NewId();
    m_TieLinks[key] = Link{id};
    CNiffTieChunk* start = addTie(id, 0);
    // A tie across systems is drawn as two curves, each with two ends. This record writes the
    // first pair and the closing record the second, all under one id, which makes four nodes.
    if (!start || !TagNodes(start, broken ? 4 : 2)) return 0;
    CNiffTieDirectionTag* direction = m_pForm->AddTieDirectionTag(start);
    if (!direction) return 0;
    // With y growing downward, a control point at 60 after a start at 50 means the curve bends
    // down, direction 2. Equal heights give 1.
    direction->SetDirection(p.y[0] < p.y[1] ? 2 : 1);
    if (!TagHidden(start, rec) || !addBezier(start, true)) return 0;
    if (!broken) return 1;
    CNiffTieChunk* end = addTie(id, 3);
    return end && TagFlag<CNiffMultiNodeEndOfSystemTag>(end) && addBezier(end, false);
  }
  const int id = FindLink(m_TieLinks, key, true);
  if (broken) {
    CNiffTieChunk* start = addTie(id, 0);
    if (!start || !TagFlag<CNiffMultiNodeStartOfSystemTag>(start) || !addBezier(start, true)) return 0;
  }
  CNiffTieChunk* end = addTie(id, 3);
  return end && addBezier(end, false);
}

int CNiffExporter::ExportSlur(int offset) {
  const uint8_t* rec = m_Records + offset;
  if (NiffNoteIsTag(rec, "slur")) {
    // A slur starts on the stem nearest its left edge: the next one when its record stands before
    // the chord it starts on (as the slur tool inserts it), the current one when it follows it.
    const int edge = Get16(rec, record::kLeft);
    const int next = NextStemWithNotes(offset);
    if (m_CurrentStem &&
        !(next >= 0 && Get16(m_Records + next, record::kLeft) - edge < edge - Get16(m_CurrentStem, record::kLeft)))
      return WriteSlurStart(rec);
    // Waits for ExportStem, which attaches it to the next stem with notes. This also happens when
    // there is no current stem yet.
    m_PendingSlurs.push_back(offset);
    return 1;
  }
  if (!m_CurrentStem) return 1;
  const NiffCurvePoints p = NiffCurve(rec);
  // Slur ends are measured from the stem anchor, unlike ties, which use the centre of the note.
  const RefPoint anchor = GetStemAnchor(m_CurrentStem);
  CNiffSlurChunk* chunk = m_pForm->AddSlurChunk(nullptr);
  if (!chunk || !TagPoint(chunk, p.x[3] - anchor.x, p.y[3] - anchor.y)) return 0;
  if (!TagId(chunk, FindLink(m_SlurLinks, GetU16(rec, slur::kId), true))) return 0;
  CNiffBezierIncomingTag* incoming = m_pForm->AddBezierIncomingTag(chunk);
  if (!incoming) return 0;
  incoming->SetHorizontal(p.x[2] - p.x[3]);
  incoming->SetVertical(p.y[2] - p.y[3]);
  return 1;
}

int CNiffExporter::AttachPendingSlurs() {
  while (!m_PendingSlurs.empty()) {
    const uint8_t* rec = m_Records + m_PendingSlurs.front();
    m_PendingSlurs.pop_front();
    if (!WriteSlurStart(rec)) return 0;
  }
  return 1;
}

// Needs a current stem: ExportSlur checks for one, and ExportStem sets it before attaching waiting
// slurs.
int CNiffExporter::WriteSlurStart(const uint8_t* rec) {
  const RefPoint anchor = GetStemAnchor(m_CurrentStem);
  const NiffCurvePoints p = NiffCurve(rec);
  const int16_t id = NewId();
  m_SlurLinks[GetU16(rec, slur::kId)] = Link{id};
  CNiffSlurChunk* chunk = m_pForm->AddSlurChunk(nullptr);
  if (!chunk || !TagPoint(chunk, p.x[0] - anchor.x, p.y[0] - anchor.y) || !TagId(chunk, id) || !TagNodes(chunk, 2))
    return 0;
  CNiffTieDirectionTag* direction = m_pForm->AddTieDirectionTag(chunk);
  if (!direction) return 0;
  direction->SetDirection(p.y[0] < p.y[1] ? 2 : 1);
  CNiffBezierOutgoingTag* outgoing = m_pForm->AddBezierOutgoingTag(chunk);
  if (!outgoing) return 0;
  outgoing->SetHorizontal(p.x[1] - p.x[0]);
  outgoing->SetVertical(p.y[1] - p.y[0]);
  return TagHidden(chunk, rec);
}

// ---- Grace groups ----

int CNiffExporter::MeasureGraceGroup(int offset) {
  GraceGroupState g;
  NiffTime sum{0, 1};
  bool mainFound = false;
  NiffTime mainDuration;
  bool inMain = false;
  // The walk begins with the record at offset itself, so the first grace column is counted. It
  // stops at a barline or the end of the staff, leaving mainFound false if no main stem came
  // before.
  for (int at = offset; at >= 0; at = FindNext(at, {"grcn", "vrte", "stem"}, {"barl", "send"})) {
    const uint8_t* rec = m_Records + at;
    if (NiffNoteIsTag(rec, "grcn")) {
      if (!inMain) ++g.columns;
    } else if (NiffNoteIsTag(rec, "vrte")) {
      if (!inMain) g.mainX = Get16(rec, record::kLeft);
      inMain = true;
    } else if (rec[record::kLength] >= stem::kSize) {
      if (inMain) {
        // The first full-size stem record after the main chord column gives the main duration and
        // ends the search.
        mainDuration = GetNoteDuration(rec, m_pClock->m_MeasureLength);
        mainFound = true;
        break;
      }
      sum = sum + NiffWrittenValue(NiffDurationCode(rec));
    }
  }
  // Without a main chord column the group's slice stands at its first grace column.
  if (!inMain) g.mainX = Get16(m_Records + offset, record::kLeft);
  if (!mainFound) {
    g.scale = {1, 4};
    g.noMain = true;
  } else if (sum.num == 0) {
    g.scale = {1, 1};  // no grace stem to scale
  } else {
    // min(2M/S, 1) / 4
    NiffTime ratio = NiffProduct(NiffTime{mainDuration.num, mainDuration.den * 2}, NiffTime{4 * sum.den, sum.num});
    if (ratio > NiffTime{1, 1}) ratio = {1, 1};
    g.scale = NiffTime{ratio.num, ratio.den * 4}.Reduced();
  }
  g.offset = {0, 1};
  // The state is replaced as a whole, which also resets the running offset. With columns above 0,
  // ExportStem and ExportNote treat what follows as grace notes.
  m_Grace = g;
  return 1;
}
