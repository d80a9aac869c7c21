/*
 * Walks the score's page cursor through systems and staves and prints the records of each staff
 * stream as JSON objects. Most records are complete in one step, but a chord stays open while its
 * notes arrive as separate records after it, and the next printed record or the end of the stream
 * closes it. Clef, key and the measure's accidentals are carried along the stream because a note's
 * pitch depends on what came before it. Texts and verses are looked up through ids in their
 * records.
 */
#include "symbols_json.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/text.h"
#include "playback/note_pitch.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/score_blocks.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/staff_stream.h"
#include "score/model/text_style_list.h"
#include "score/document/styled_text.h"
#include "text_lines_json.h"

namespace {

// Indexed by the direction bits of the stem flags after a shift by 2, so the order of the words
// follows the values 0 to 3.
const char* const kSjDirection[4] = {"none", "down", "up", "both"};

// The string of a text-area entry, empty when none.
std::string SjText(uint8_t* stream, int id, int* style) {
  // An id of zero or below means no text. The stream is not asked then, and the caller's style
  // keeps its value.
  const char* text = id > 0 ? StreamTextAt(stream, id, style) : nullptr;
  return text ? text : "";
}

// A text record: its first line, style index, the style's name and font.
void SjPrintText(uint8_t* stream, const uint8_t* rec, const CTextStyleList* styles) {
  // Stays 0 for a record without text, so such a record is described with style 0 if the list has
  // one.
  int style = 0;
  CStyledText text;
  text.Assign(SjText(stream, GetU16(rec, text_record::kTextId), &style).c_str());
  std::printf(", \"text\": %s, \"style\": %d", Quoted(text.GetLine(0)).c_str(), style);
  // Without a usable style the object ends after the index. Both ways out print the brace that
  // closes the object begun by the caller.
  if (!styles || style < 0 || style >= styles->GetSize()) {
    std::printf("}");
    return;
  }
  LOGFONT f;
  // The style is stored as raw bytes, so the font is copied out rather than read in place, where
  // it might not be aligned.
  std::memcpy(&f, (*styles)[style].data() + text_style::kFont, sizeof f);
  std::printf(", \"style_name\": %s, \"font\": {\"face\": %s, \"height\": %d, \"width\": %d, \"weight\": %d, "
              "\"italic\": %d, \"underline\": %d}}",
              Quoted(styles->GetName(style)).c_str(), Quoted(std::string(FieldText(f.lfFaceName, sizeof f.lfFaceName))).c_str(),
              f.lfHeight, f.lfWidth, f.lfWeight, f.lfItalic, f.lfUnderline);
}

// The verse lines of a chord column: [text, style byte] each.
void SjPrintVerses(uint8_t* stream, const uint8_t* rec) {
  CStyledText text;
  text.Assign(SjText(stream, Get16(rec, column::kLyric), nullptr).c_str());
  std::printf(", \"verses\": [");
  for (int i = 0; i < text.GetLineCount(); ++i)
    std::printf("%s[%s, %d]", i ? ", " : "", Quoted(text.GetLine(i)).c_str(), text.GetLineStyle(i));
  std::printf("]}");
}

// One staff's records; clef, key and the measure's accidentals carried along for the pitches.
void SjPrintStaff(uint8_t* stream, const ShortRect& staff, const CTextStyleList* styles) {
  // Notes that come before the first clef or key record are pitched with clef 1 and no key
  // signature.
  int clef = 1, key = 0;
  AccidentalMemory memory{};
  const char* sep = "";
  bool inChord = false;
  const char* noteSep = "";
  std::string beam;  // the beam record met inside the chord
  // Ends the pending chord: first its notes array, then the beam members held back, then the
  // object. With no chord open it prints nothing.
  const auto close = [&] {
    if (inChord) std::printf("]%s}", beam.c_str());
    inChord = false;
    beam.clear();
  };
  // Starts an object and leaves its closing brace to the case that called it. Extents are relative
  // to the staff, so the staff's corner is added: a left of 30 on a staff at 200 prints 230.
  // Closing the pending chord first keeps the new object out of its notes array.
  const auto open = [&](const char* what, const uint8_t* rec) {
    close();
    const ShortRect& e = *record::Extent(rec);
    std::printf("%s\n        {\"kind\": \"%s\", \"rect\": [%d, %d, %d, %d]", sep, what, e.left + staff.left,
                e.top + staff.top, e.right + staff.left, e.bottom + staff.top);
    sep = ",";
  };
  int at = 0;
  // A null stream skips the loop and leaves the staff's symbols empty.
  for (uint8_t* rec = stream ? StreamRecordAt(stream, 0) : nullptr; rec; rec = StreamStepRecord(stream, &at)) {
    switch (RecordGetKind(rec)) {
      case kKindClef:
        clef = rec[clef::kValue] & clef::kKindMask;
        open("clef", rec);
        std::printf(", \"value\": %d, \"change\": %s}", clef, rec[clef::kValue] & clef::kChange ? "true" : "false");
        break;
      case kKindKysg: {
        const int n = rec[key_sig::kCount];
        // Flats count as negative: three flats give -3, two sharps give 2, and a record of another
        // type gives 0.
        key = rec[key_sig::kType] == key_sig::kFlats ? -n : rec[key_sig::kType] == key_sig::kSharps ? n : 0;
        open("key", rec);
        std::printf(", \"key\": %d, \"naturals\": %d}", key, rec[key_sig::kNaturals]);
        break;
      }
      case kKindTmsg:
        open("time", rec);
        std::printf(", \"time\": [%d, %d]}", rec[time_sig::kNumerator], rec[time_sig::kDenominator]);
        break;
      case kKindBarl:
        // Accidentals hold until the end of the measure, so the memory is emptied here. Otherwise
        // a sharp would carry over to the same step in the next measure.
        memory.fill(0);
        open("barline", rec);
        std::printf(", \"type\": %d, \"ending\": %d}", rec[barline::kType], rec[barline::kEnding]);
        break;
      case kKindStem: {
        // Chords and rests share one record kind; a note count of zero makes it a rest. The rest's
        // object is finished at once, the chord's is left open for its notes.
        const int notes = (rec[stem::kFlags] & stem::kNoteCountMask) >> stem::kNoteCountShift;
        open(notes ? "chord" : "rest", rec);
        std::printf(", \"duration\": %d, \"dots\": %d, \"direction\": \"%s\", \"flag\": %d, \"beams\": %d, \"voice\": %d",
                    rec[stem::kDuration] & stem::kDurationMask, rec[stem::kDots] & stem::kDotMask,
                    kSjDirection[(rec[stem::kFlags] & stem::kDirectionMask) >> 2],
                    rec[stem::kFlags] & stem::kFlagsDrawn, rec[stem::kBeamLines], rec[stem::kVoice]);
        if (notes) {
          std::printf(", \"notes\": [");
          inChord = true;
          noteSep = "";
        } else {
          std::printf("}");
        }
        break;
      }
      case kKindNote:
        // A note is printed only inside an open chord, since there is no array to hold it
        // otherwise.
        if (inChord) {
          const int pitch = ComputeNotePitch(rec[note::kStep], clef, rec[note::kAccidental], key, memory);
          std::printf("%s{\"step\": %d, \"pitch\": %d, \"accidental\": %d, \"tie\": %d}", noteSep,
                      rec[note::kStep], pitch, rec[note::kAccidental], rec[note::kTie]);
          noteSep = ", ";
        }
        break;
      case kKindBeam:
      case kKindBeamCont: {
        // The beam group of the chord it follows (its notes may come after it).
        const bool start = RecordGetKind(rec) == kKindBeam;
        char text[64];
        std::snprintf(text, sizeof text, ", \"beam_group\": %d, \"beam_index\": %d",
                      GetU16(rec, start ? beam::kId : beam_cont::kId), start ? 0 : rec[beam_cont::kIndex]);
        // The members cannot be printed yet because the notes array is still open, so close() adds
        // them after it. A second beam record for the same chord replaces the first.
        if (inChord) beam = text;
        break;
      }
      case kKindTieb:
        open("tie", rec);
        std::printf(", \"voice\": %d}", rec[tie::kVoice]);
        break;
      case kKindSlur:
        open("slur", rec);
        // The byte is read as signed, so a stored 255 prints as -1.
        std::printf(", \"voice\": %d}", static_cast<int8_t>(rec[slur::kVoice]));
        break;
      case kKindDyns:
        open("dynamic", rec);
        std::printf(", \"value\": %d}", rec[dynamic::kKind]);
        break;
      case kKindDyna:
        open("hairpin", rec);
        std::printf(", \"value\": %d}", rec[hairpin::kKind]);
        break;
      case kKindTupl:
        open("tuplet", rec);
        std::printf(", \"number\": %d, \"stems\": %d}", rec[tuplet::kNumber], rec[tuplet::kStemCount]);
        break;
      case kKindArpg:
        open("arpeggio", rec);
        std::printf(", \"staves\": [%d, %d]}", rec[arpeggio::kFirstStaff], rec[arpeggio::kLastStaff]);
        break;
      case kKindGuch:
        open("chord_diagram", rec);
        std::printf(", \"root\": %d}", rec[guitar_chord::kRoot]);
        break;
      case kKindVrte:
        open("column", rec);
        SjPrintVerses(stream, rec);
        break;
      case kKindTemp:
        open("tempo", rec);
        std::printf(", \"word\": %d, \"value\": %d}", rec[tempo::kKind], Get16(rec, record::kXOffset));
        break;
      case kKindRepe:
        open("repeat", rec);
        std::printf(", \"value\": %d, \"x_offset\": %d}", rec[repeat_sign::kValue], Get16(rec, record::kXOffset));
        break;
      case kKindText:
        open("text", rec);
        SjPrintText(stream, rec, styles);
        break;
      // Other kinds print nothing and do not close the chord, so notes that follow them still join
      // it.
      default:
        break;
    }
  }
  // The last chord has no later record to close it.
  close();
}

}  // namespace

void PrintSymbolsJson(ScoreHeader* header, int row, const CTextStyleList* styles) {
  std::printf("{\n  \"systems\": [");
  for (int sys = 0; sys < CursorGetSystemCount(header, row); ++sys) {
    if (!CursorEnterSystem(header, row, sys)) continue;
    std::printf("%s\n    {\"staves\": [", sys ? "," : "");
    for (int st = 0; st < CursorGetStaffCount(header, row); ++st) {
      if (!CursorEnterStaff(header, row, st)) continue;
      const ShortRect staff = *CursorGetStaffRect(header, row);
      std::printf("%s\n      {\"rect\": [%d, %d, %d, %d], \"symbols\": [", st ? "," : "", staff.left, staff.top,
                  staff.right, staff.bottom);
      SjPrintStaff(CursorStream(header, row), staff, styles);
      std::printf("]}");
      // Each staff or system that was entered is left again before the loop tries the next one.
      CursorLeaveStaff(header, row);
    }
    std::printf("]}");
    CursorLeaveSystem(header, row);
  }
  std::printf("\n  ]\n}\n");
}
