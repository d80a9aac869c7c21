// Texts in an exported file: free texts, lyrics, tempo marks and words, accelerando, decelerando
// and ritardando words, and guitar chords with their grids.
#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "interchange/niff/niff_exporter.h"
#include "score/model/record_fields.h"
#include "score/model/record_kind_cursors.h"

namespace {

// The tag is the first four bytes of the record itself, with no closing zero, hence memcmp.
bool NiffTextIsTag(const uint8_t* rec, const char* tag) { return std::memcmp(rec, tag, 4) == 0; }

// Indexed directly by the kind byte of the tempo record, so the order is fixed and new words can
// only go at the end.
constexpr const char* kNiffTempoWords[] = {"",        "Lento",   "Largo",      "Adagio", "Andante",
                                           "Allegro", "Allegretto", "Presto", "Prestissimo"};

// A line of a stored styled text: its style byte and its characters.
struct NiffTextLine {
  uint8_t style = 0;
  std::string text;
};

// The lines of a stored text. A line opens with the byte 4 and its style byte; a text in the old
// short form opens its lines with a marker 1, 2 or 3 (styles 13, 14 and 15).
std::vector<NiffTextLine> NiffTextLines(const char* s) {
  std::vector<NiffTextLine> lines;
  if (!s) return lines;
  // The first byte decides for the whole text: in a text that opens with 4, later bytes 1 to 3 are
  // ordinary characters.
  const bool markers = s[0] >= 1 && s[0] <= 3;
  for (const char* p = s; *p;) {
    NiffTextLine line;
    if (*p == 4) {
      // A 4 at the very end has no style byte; going on would step past the closing zero.
      if (!p[1]) break;
      line.style = static_cast<uint8_t>(p[1]);
      p += 2;
    } else if (markers && *p >= 1 && *p <= 3) {
      line.style = static_cast<uint8_t>(12 + *p);
      ++p;
    }
    while (*p && *p != 4 && !(markers && *p >= 1 && *p <= 3)) line.text += *p++;
    // Empty lines are kept as well, because the lyrics take a line's index as its verse.
    lines.push_back(line);
  }
  return lines;
}

// Both dash links join a syllable to the next: dashes up to it (12) and one centred dash (14).
bool NiffHyphenated(uint8_t style) { return (style & 0x0F) == 0x0E || (style & 0x0F) == 0x0C; }
// These are the styles with 16 added to the low four bits, so the link tests still work on them:
// 28 is both hyphenated (12) and an override.
bool NiffReferenceOverride(uint8_t style) { return style >= 16 && style <= 31; }
// The empty line of a note that a syllable's extender runs under.
bool NiffExtendedNote(const NiffTextLine& line) { return line.text.empty() && (line.style & 0x0F) == 15; }

}  // namespace

// Writes the first line of a free text with its place and font. As in the other exports here, 0
// stops the whole export and 1 goes on, so a record of another length is passed over without an
// error.
int CNiffExporter::ExportText(int offset) {
  const uint8_t* rec = m_Records + offset;
  if (rec[record::kLength] != text_record::kSize) return 1;
  int style = -1;
  const char* stored = StreamTextAt(m_Stream, Get16(rec, text_record::kTextId), &style);
  const std::vector<NiffTextLine> lines = NiffTextLines(stored);
  // A text without markers is one line, kept up to its first line break.
  std::string first = lines.empty() ? std::string(stored ? stored : "") : lines.front().text;
  const size_t lineEnd = first.find_first_of("\r\n");
  // "Coda\r\nfine" is written as "Coda".
  if (lineEnd != std::string::npos) first.resize(lineEnd);
  const int text = AddString(first);
  CNiffTypedChunk* chunk = AddLayoutChunk<CNiffTextChunk, CNiffTextChunk6b>(nullptr, [&](auto& t) { t.SetText(text); });
  if (!chunk || !TagPlaced(chunk, Get16(rec, record::kLeft), Get16(rec, record::kBottom)) || !TagHidden(chunk, rec))
    return 0;
  // Without a usable style number the text still goes out, just without a font tag.
  if (style < 0 || (style & 0x8000)) return 1;
  CNiffFontIdTag* font = m_pForm->AddFontIdTag(chunk);
  if (font) font->SetFontId(style);
  return font != nullptr;
}

int CNiffExporter::ExportTempoMark(int offset) {
  const uint8_t* rec = m_Records + offset;
  int code = rec[tempo_mark::kBeatDuration];
  // Code 2 is the whole note and each step up halves it, so 4 is the quarter (1 << 2) and 5 the
  // eighth. Without this default, 0 would fall into the branch below 2 and go out as a breve.
  if (code == 0) code = 4;
  // Only the low four bits hold the dots. Two dots on a quarter give (1 << 3) - 1 = 7 over 4 << 2
  // = 16, that is 7/16.
  const int dots = rec[tempo_mark::kBeatDots] & 0x0F;
  // The beat note with its dots: a dotted quarter is 3/8, a breve 2/1.
  const NiffTime beat =
      NiffTime{((1 << (dots + 1)) - 1) * (code < 2 ? 2 : 1), (code >= 2 ? 1 << (code - 2) : 1) << dots}.Reduced();
  const int bpm = Get16(rec, tempo_mark::kBpm);
  CNiffTypedChunk* chunk = AddLayoutChunk<CNiffTempoMarkingChunk, CNiffTempoMarkingChunk6b>(nullptr, [&](auto& t) {
    // String offsets are not negative, so -1 marks a tempo given by its numbers alone;
    // AddTempoText does the reverse, with a text and zeros for the numbers.
    t.SetText(-1);
    t.SetBeatNumerator(beat.num);
    t.SetBeatDenominator(beat.den);
    t.SetBeatsPerMinute(bpm);
  });
  return chunk && TagPlaced(chunk, Get16(rec, record::kLeft), Get16(rec, record::kBottom)) && TagHidden(chunk, rec);
}

// Shared by the tempo words and the tempo changes; the record supplies only the place and the
// hidden state, so records of different kinds can be passed.
int CNiffExporter::AddTempoText(const std::string& word, const uint8_t* rec) {
  const int text = AddString(word);
  CNiffTypedChunk* chunk = AddLayoutChunk<CNiffTempoMarkingChunk, CNiffTempoMarkingChunk6b>(nullptr, [&](auto& t) {
    t.SetText(text);
    t.SetBeatNumerator(0);
    t.SetBeatDenominator(0);
    t.SetBeatsPerMinute(0);
  });
  return chunk && TagPlaced(chunk, Get16(rec, record::kLeft), Get16(rec, record::kBottom)) && TagHidden(chunk, rec);
}

int CNiffExporter::ExportTempoWord(int offset) {
  const uint8_t* rec = m_Records + offset;
  // Taken from a byte, so it can't be negative and the upper bound is the only check needed.
  const int index = rec[tempo::kKind];
  if (index >= static_cast<int>(std::size(kNiffTempoWords))) return 1;  // no word of the table
  return AddTempoText(kNiffTempoWords[index], rec);
}

// A change that stands nearer to the next column is held back as a record offset until
// FlushPendingAfterColumn writes it; any other is written at once.
int CNiffExporter::ExportTempoChange(int offset) {
  if (NearerToNextColumn(offset)) {
    (NiffTextIsTag(m_Records + offset, "ritt") ? m_PendingRitardandos : m_PendingTempoChanges).push_back(offset);
    return 1;
  }
  return WriteTempoChange(m_Records + offset);
}

int CNiffExporter::WriteTempoChange(const uint8_t* rec) {
  // The tag is tested first: the kind field is consulted only for records that are not "ritt".
  const char* word = NiffTextIsTag(rec, "ritt") ? "rit." : GetU16(rec, line_mark::kKind) == 4 ? "accel." : "decel.";
  return AddTempoText(word, rec);
}

// Writes what was held back: tempo changes, then ritardandos, then sforzandos, each in the order
// it was queued. An entry leaves its queue before it is written, so a failure doesn't leave it
// there to be written again.
int CNiffExporter::FlushPendingAfterColumn() {
  for (auto* queue : {&m_PendingTempoChanges, &m_PendingRitardandos}) {
    while (!queue->empty()) {
      const int offset = queue->front();
      queue->pop_front();
      if (!WriteTempoChange(m_Records + offset)) return 0;
    }
  }
  while (!m_PendingSforzandos.empty()) {
    const int offset = m_PendingSforzandos.front();
    m_PendingSforzandos.pop_front();
    if (!WriteSforzando(m_Records + offset)) return 0;
  }
  return 1;
}

// ---- Lyrics ----

int CNiffExporter::ExportLyrics(int offset) {
  const uint8_t* column = m_Records + offset;
  int style = -1;
  const std::vector<NiffTextLine> lines =
      NiffTextLines(StreamTextAt(m_Stream, Get16(column, column::kLyric), &style));
  // The per-verse ids and joined flags are used for indexes 0 to 7, so further lines are dropped.
  const int count = std::min(static_cast<int>(lines.size()), 8);
  // Reads the same verse line at another column. A verse missing there comes back as an empty
  // line, which ends a chain of syllables.
  auto lineOf = [this](int columnOffset, int i) -> NiffTextLine {
    int unused = 0;
    const std::vector<NiffTextLine> l =
        NiffTextLines(StreamTextAt(m_Stream, Get16(m_Records + columnOffset, column::kLyric), &unused));
    return i < static_cast<int>(l.size()) ? l[static_cast<size_t>(i)] : NiffTextLine{};
  };
  const int nextColumn = FindNext(offset, {"vrte"});
  const int lyricTop = Get16(m_Stream, stream::kKeptValue);
  for (int i = 0; i < count; ++i) {
    const NiffTextLine& line = lines[static_cast<size_t>(i)];
    // Set when the text written at an earlier column already holds this column's syllable; it
    // lasts from one call to the next, so columns have to be exported in score order.
    uint8_t& joined = m_LyricJoined[static_cast<size_t>(i)];
    const int verse = m_Ffin ? i : i + 1;
    const bool override = NiffReferenceOverride(line.style);
    // A reference, because the id given at the first syllable is needed again by the continuations
    // at later columns.
    int16_t& lineId = m_LyricIds[static_cast<size_t>(i)];
    if (line.text.empty()) {
      // An empty line ends the chain, even if the syllable before it was hyphenated.
      joined = 0;
      // A note under a syllable's extender: in NIFF, the lyric's continuation.
      if (!m_Ffin && NiffExtendedNote(line) && !AddLyricContinuation(verse, override, lineId)) return 0;
      continue;
    }
    if (joined) {
      if (!AddLyricContinuation(verse, override, lineId)) return 0;
    } else {
      std::string text = line.text;
      int syllables = 1;
      if (!m_SimpleLyrics) {
        uint8_t at = line.style;
        // Gathers the whole word at its first syllable. "Al", "le" and "lu" with styles 12, 12 and
        // 0 become one text, Al\-le\-lu, with three syllables; the columns of "le" and "lu" then
        // write only continuations.
        for (int next = nextColumn; NiffHyphenated(at) && next >= 0; next = FindNext(next, {"vrte"})) {
          const NiffTextLine following = lineOf(next, i);
          if (following.text.empty()) break;
          text += "\\-" + following.text;
          ++syllables;
          at = following.style;
        }
      }
      if (m_Ffin && syllables > 1) lineId = NewId();
      // Outside Ffin the count is dropped after the text is joined, so the chunk holds the whole
      // word but gets no node count.
      if (!m_Ffin) syllables = 1;
      const int offsetOfText = AddString(text);
      CNiffTypedChunk* chunk = AddLayoutChunk<CNiffLyricChunk, CNiffLyricChunk6b>(nullptr, [&](auto& l) {
        l.SetText(offsetOfText);
        l.SetVerse(verse);
      });
      if (!chunk || !TagAnchor(chunk, NiffId("tmsl"))) return 0;
      // The first verse line where the staff keeps it moved: its top, at the column.
      if (i == 0 && lyricTop >= 1 && !TagPlaced(chunk, Get16(column, record::kLeft), lyricTop)) return 0;
      if (syllables > 1) {
        if (!TagId(chunk, lineId) || !TagNodes(chunk, syllables)) return 0;
      } else if (m_SimpleLyrics && !TagId(chunk, lineId)) {
        return 0;
      }
      if (override && !TagReferenceOverride(chunk)) return 0;
      if (style >= 0 && !(style & 0x8000)) {
        CNiffFontIdTag* font = m_pForm->AddFontIdTag(chunk);
        if (!font) return 0;
        font->SetFontId(style);
      }
    }
    // Uses the same link test as the gathering loop, so flag and text agree. If the next column's
    // line is empty, the loop stopped there too, and the next call clears the flag.
    joined = NiffHyphenated(line.style) && !m_SimpleLyrics && nextColumn >= 0 ? 1 : 0;
  }
  // A verse that this column lacks ends its chain as well; otherwise its next syllable would be
  // taken for a continuation and its text lost.
  for (int i = count; i < 8; ++i) m_LyricJoined[static_cast<size_t>(i)] = 0;
  return 1;
}

// Stands for a syllable whose text is already written: no text of its own, only the verse and the
// id of the lyric it continues.
int CNiffExporter::AddLyricContinuation(int verse, bool override, int16_t lineId) {
  CNiffTypedChunk* chunk = AddLayoutChunk<CNiffLyricChunk, CNiffLyricChunk6b>(nullptr, [&](auto& l) {
    l.SetText(-1);
    l.SetVerse(verse);
  });
  return chunk && TagAnchor(chunk, NiffId("tmsl")) && TagId(chunk, lineId) && (!override || TagReferenceOverride(chunk));
}

bool CNiffExporter::TagReferenceOverride(CNiffChunk* chunk) {
  auto* reference = m_pForm->AddTypedTag<CNiffReferencePointOverrideTag>(chunk);
  if (!reference) return false;
  reference->SetAnchorHorizontal(0);
  reference->SetDependentHorizontal(1);
  reference->SetAnchorVertical(0);
  reference->SetDependentVertical(0);
  return true;
}

// ---- Guitar chords ----

int CNiffExporter::ExportGuitarChord(int offset) {
  const uint8_t* rec = m_Records + offset;
  // The name cursor takes writable bytes, so it works on a copy and the score's record stays
  // untouched.
  std::array<uint8_t, guitar_chord::kSize> copy{};
  std::memcpy(copy.data(), rec, copy.size());
  std::string name;
  CGuitarChordCursor(copy.data(), 3, 90).GetChordName(&name);
  // Each lower-case b is replaced, so "Bb" goes out as "B@"; the capital B stays.
  for (char& c : name)
    if (c == 'b') c = '@';
  const int nameText = AddString(name);
  const int left = Get16(rec, record::kLeft), bottom = Get16(rec, record::kBottom);
  const uint8_t grid = rec[guitar_chord::kDiagramSize];
  // Without a diagram the chord symbol stands alone and takes the record's place itself.
  if (grid == 0) {
    CNiffTypedChunk* chunk =
        AddLayoutChunk<CNiffChordSymbolChunk, CNiffChordSymbolChunk6b>(nullptr, [&](auto& c) { c.SetText(nameText); });
    return chunk && TagAnchor(chunk, NiffId("tmsl")) && TagPlaced(chunk, left, bottom) && TagHidden(chunk, rec);
  }
  const int strings = grid >> guitar_chord::kStringCountShift;
  std::string frets, fingers;
  // The grid byte could name more strings than the record has words for, so both limits apply.
  for (int s = 0; s < strings && s < static_cast<int>(guitar_chord::kMaxStrings); ++s) {
    const int word = GetU16(rec, guitar_chord::kStrings + 2 * s);
    // Word 0x13 gives 3, word 0x10 gives 9 and word 0 gives 0; outside Ffin, a word with bit 0x20
    // also gives 0.
    int value = 0;
    if (m_Ffin && (word & 0x20))
      value = 10;
    else if ((word & 0x30) == 0x10)
      value = (word & 0x0F) != 0 ? word & 0x0F : 9;
    frets += std::to_string(value);
    if (m_Ffin && (word & 0x80)) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      // Word 0x3180 on string 2 adds \231: the string's index, then the two top hex digits of the
      // word.
      fingers += "\\" + std::to_string(s);
      fingers += kHex[(word >> 12) & 0x0F];
      fingers += kHex[(word >> 8) & 0x0F];
    }
  }
  std::string text = frets;
  if (m_Ffin) {
    text += fingers;
    const int start = rec[guitar_chord::kBaseFret] & guitar_chord::kBaseFretMask;
    // The order is frets, fingers, then the base fret; a base fret of 5 ends the text with "/5",
    // and 1 is left out.
    if (start > 1) text += "/" + std::to_string(start);
  }
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const int gridText = AddString(text);
  CNiffTypedChunk* gridChunk = AddLayoutChunk<CNiffGuitarGridChunk, CNiffGuitarGridChunk6b>(nullptr, [&](auto& g) {
    g.SetFretCount(grid & guitar_chord::kFretCountMask);
    g.SetStringCount(strings);
    // The field for the chord's name receives the fret text here; the name itself goes into the
    // chord symbol below.
    g.SetChordName(gridText);
  });
  if (!gridChunk || !TagPlaced(gridChunk, left, bottom) || !TagHidden(gridChunk, rec)) return 0;
  CNiffTypedChunk* chunk =
      AddLayoutChunk<CNiffChordSymbolChunk, CNiffChordSymbolChunk6b>(nullptr, [&](auto& c) { c.SetText(nameText); });
  // The symbol is anchored to the grid and gets no place of its own, which is why the grid is
  // written first.
  return chunk && TagAnchor(chunk, NiffId("gtgr")) && TagHidden(chunk, rec);
}
