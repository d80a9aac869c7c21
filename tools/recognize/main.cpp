// recognize: runs the recognition stages built so far on a page image and prints what they found.
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/services.h"
#include "score/engine/current_store.h"
#include "settings/settings_records.h"
#include "recognition/page/barline_assembly.h"
#include "recognition/page/score_systems.h"
#include "playback/score_rendering.h"
#include "score/document/document_services.h"
#include "score/document/emf_doc.h"
#include "image/document/recognition_page_list.h"
#include "image/document/recognition_options.h"
#include "score/document/emf_score.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/score_store.h"
#include "score/model/staff_stream.h"
#include "recognition/page/barlines.h"
#include "recognition/page/page_job.h"
#include "recognition/page/page_setup.h"
#include "recognition/page/recognition_page.h"
#include "recognition/page/run_length_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/beam_list.h"
#include "recognition/symbols/bar_scans.h"
#include "key_json.h"
#include "claim_json.h"
#include "line_json.h"
#include "app/line_output_engine.h"
#include "start_signs_json.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/page_driver.h"
#include "recognition/symbols/recognition_context.h"
#include "recognition/symbols/slur_voices.h"
#include "recognition/symbols/symbol_driver.h"
#include "recognition/symbols/time_digit_shapes.h"
#include "recognition/symbols/recognition_stages.h"
#include "image/import/pdf_import.h"
#include "image/packed_dib.h"
#include "image/tiff_page.h"
#include "image/image_api.h"
#include "image/page/page_image.h"
#include "region_json.h"
#include "rest_json.h"
#include "recognition/symbols/rest_classifier.h"
#include "scan_advice_json.h"
#include "stem_candidates_json.h"
#include "text_json.h"
#include "batch_tool.h"
#include "document_tool.h"
#include "symbols_json.h"
#include "text_lines_json.h"
#include "text_placement_tool.h"

namespace {

// Goes to standard output for --help, and to standard error when the arguments are refused. It is
// one raw string literal: line breaks and quotes appear as typed, and a closing parenthesis
// directly followed by a double quote would end it early.
constexpr char kHelp[] = R"(usage: recognize --score OUT.enf PAGE.tif [--page N] [--flags HEX] [--language L] [--no-text-placement]
       recognize --symbols-json PAGE.tif [--page N] [--flags HEX] [--language L] [--no-text-placement]
       recognize --batch OUT.enf FILE... [--part NAME FILE...]...
       recognize --document OUT.enf FILE... [--part NAME FILE...]...
       recognize --staves-json PAGE.tif [--page N]
       recognize --systems-json PAGE.tif [--page N] [--endings] [--enf OUT.enf]
       recognize --localizer-json PAGE.tif [--page N] [--flags HEX] [--heavy-beams] [--boxes] [--region-pass]
                 [--fretboard-strings N] [--stem-candidates FILE] [--clef VALUE] [--enf OUT.enf]
                 [--time-digit-samples FILE]
       recognize --text-lines-json ZONE.tif [--page N] [--language english|french|dutch]
       recognize --text-json PAGE.tif [--page N] [--language english|french|dutch] [--area X,Y,W,H] [--events]
                 [--dump-zones DIR]
       recognize --scan-advice PAGE.tif [--page N] [--dpi R]
       recognize --deskewed OUT.tif PAGE.tif SKEW
       recognize --despeckled OUT.pbm PAGE.tif [--page N]

--score recognises the page through the program's own road on a score document without windows (the
page list as Begin Recognition makes it, page set-up, systems, barlines, every symbol pass, voices
and parts, playback set-up, the program's clean-up passes) and writes it as an ENF file, the same
score as File/Recognize... gives; a page that fails exits 1
with "Recognition failed for this page". With the text flag (0x10) of the recognition flags the
page's words are read in the --language given (english, french or dutch; english unless given) and
placed as lyrics, tempo words, repeat signs and texts; --no-text-placement reads and marks them
without placing them. The texts are measured before the file is written.
--batch recognises every page of the files (PDFs converted) into one score through the batch
recognition and saves it as ENF: files before the first --part form one part named by the first
file (up to its last '.'), each --part NAME starts a part of the files after it. It prints per part
the pages recognised, failed and retried for skew, and exits 1 when the run gives no score.
--document recognises the files and parts as --batch lists them through the same road as --score
(Continue when voices were dropped, key and time unified as the settings say, the System Report
closed), prints the clean-up passes with their times, the unify result and the System Report's
numbers, and saves the score as ENF; it exits 1 when the road gives no score.
--symbols-json recognises the page the same way and prints what was written, per system and staff
(page coordinates): clefs, keys, times, barlines (type, ending), chords (duration, dots, direction,
flag drawn, beam lines, voice, beam group and index) with their notes (staff position, pitch,
accidental, tie bits), rests, ties, slurs with voices, dynamics, hairpins, tuplets, arpeggios and
chord diagrams; the chord columns with their verse lines ("column": "verses" [text, style byte]),
tempo words ("tempo": word, value), repeat signs ("repeat": value, x_offset) and texts ("text":
text, style index, style_name, font). Both render the recognised score into a song first, as the program does when it
opens it.

Loads page N (1-based, default 1) of a TIFF file (or of a PDF file, converted into a temporary
TIFF file first), finds its staves, systems and barlines and prints JSON:

{
  "resolution": dpi used (300 when the file gives none),
  "width": page width, "height": page height,
  "skew": page skew measure (horizontal run per pixel of drift, 0 when level),
  "staves": [ one object per staff, top first:
    { "system": 1-based system the staff belongs to (staves joined at their left ends),
      "left": left x, "right": right x,
      "left_lines": the y of its five lines (top first) at its left end,
      "right_lines": the same at its right end,
      "spacing": line spacing, "thickness": median staff-line thickness,
      "skew": the staff's drift: y of its top line at the right end minus at the left end
              (0 for staves shorter than 16/6 inch),
      "links": link flags, "group": group flags,
      "barline_threshold": black pixels of a plain staff column,
      "barline_links": barline link flags: 2 traced through its group, 4 barline pieces
                       continue into the next staff, 8 they come from the previous one,
      "barlines": the staff's barlines, index by index across its group, each
                  [left, top, right, bottom, kind];
                  kind bits: 1 start line, 2 thin, 4 thick, 8 at the staff start, 16 repeat
                  dots beside it, 64 and 128 marks for the page assembly,
      "gap_pieces": barline pieces found in the gap above the staff, in the same form (32:
                    a piece left of the staff start); on the first staff of a group the
                    pieces of all its gaps, merged,
      "start_marks": 1 a brace end at the staff start, 2 a brace middle in the gap above,
      "brace": brace link (4 to the next staff, 8 from the previous),
      "bracket": bracket link (4 to the next staff, 8 from the previous) } ]
}
Later recognition stages add their findings to this output.

--systems-json builds a score of one part with one page, makes the page's staff groups its
systems and writes the page's barlines into them as barline records, then prints JSON:

{
  "resolution": dpi used,
  "staff_kinds": [ the score's staff kinds: [lines, height] ],
  "page_format": { "top": smallest staff top, "bottom": 0, "left": smallest staff left,
                   "right": page width less the largest staff right },
  "systems": [ one object per system, top first:
    { "rect": [left, top, right, bottom], "indent": left indent,
      "staves": [ one object per staff:
        { "index": index within the system, "kind": staff kind (index into staff_kinds),
          "gap": distance to the next staff, "connection": connection flags (1 span link,
                 2 span starts, 4 span ends, 16 bracket, 32 bracket starts, 64 bracket ends,
                 256 brace, 512 brace starts, 1024 brace ends),
          "rect": [left, top, right, bottom] of the staff,
          "barlines": its barline records, left to right, each
            { "x": position (staff coordinates), "extent": [left, top, right, bottom],
              "type": 128 plain, 129 single, 131 double, 132 final, 136 repeat start,
                      137 repeat end, 139 or 140 repeat both sides, 143 to 145 thick repeats,
              "ending": ending byte (low nibble starts, high nibble ends an ending),
              "link": playback link },
          "rows": the staff's barline row after the assembly: "first" its first output
                  index, "entries" every entry from index 1 as [left, top, right, bottom, kind] } ] } ]
}
--endings writes ending numbers (sets the endings bit of the recognition options);
--enf OUT.enf writes the score as an ENF file as well (with --localizer-json: the score after the
page's recognition, with the stems of --stem-candidates written into their staves).
--time-digit-samples FILE appends a line for every time-signature number the digit rules classify:
left top right bottom, the staff line across it, the rules' digit code (0 none) and the inputs of
the shape network (tools/time_digit_train learns from these).

--localizer-json recognises the page as --score does (the page driver and the symbol driver with
the program's stages and classifiers: page set-up, systems, barlines, start signs, the bar loop,
fretboards, region driver, bar scans, stem passes and clean-up, heads, region pass, line
symbols), prints the page localizer as the symbol driver holds it just before its output into
the score, then what the output wrote, as JSON (a page that fails exits 1 with "Recognition failed
for this page"):

{
  "staves": [ one object per stave of the localizer:
    { "stave": page-wide index, "valid": parameters set up (1) or not (0),
      "height": staff height H, "slope": rise of the top line per pixel,
      "x": [x start, x end], "wf": first head width, "wo": second head width,
      "t": beam thickness, "links": [has a stave below, has a stave above] in its system,
      "stems": stems of the stave before the output,
      "bar_regions": the bars the driver scanned (the first past the start signs), each
                     [above, staff band, below] as [left, top, right, bottom],
      "stem_candidates": the bar scans' strokes after nested ones were dropped, each
                         [left, top, right, bottom], by falling left, then falling top } ],
  "lists": { "clefs", "key_signatures", "time_signatures", "rests": [stave, left, top, right, bottom, value],
             "barlines", "key_cancels", "leftovers", "text_areas": [stave or value, left, top, right, bottom] },
  "passes": { "average_head_width": the page's mean head width, "heads": the wiping and head
              finding's result (the heads found when none, else the last re-encoding's result),
              "wiped_pixels": ink pixels wiped out of the page image, "repaired_pixels": pixels
              the staff-line repair inked, "output": the output's result },
  "beams": [ the beam list before the output: { "ends": [x0, y0, x1, y1], "thickness",
      "slope", "stave": the stave most of its stems stand on, "links": [stave, stem, end] each } ],
  "fretboards": [ one object per chord diagram recognised above a system's first staff:
    { "rect": [left, top, right, bottom] of its grid, "strings", "frets": string and fret lines,
      "values": the string values written, left string first: 16 + c a dot in fret cell c,
                16 an open or muted string, + 128 + 4096 (last barre string - 1) a barre } ]
}
Before the bar scans the symbol driver runs the region driver (the gaps between the staves, the
mark candidate, the pair pass); the JSON adds:
  "region_driver": 1 (it ran; the page fails when it cannot),
  "boxes": [left, top, right, bottom] of every box cut (only with --boxes),
  "marks": { "pp", "p", "mp", "fp", "mf", "f", "ff", "sfz", "sf": [stave, [box], distance] },
  "dyns": [staff, x, value, velocity] of every "dyns" record the output wrote.
After the heads, the region pass runs the region driver over the staff bands and the gaps with
the program's rest and region classifiers; every region they took is listed:
  "rest_regions": [ { "stave", "type": 2 whole .. 7 thirty-second, "confidence": score x 100
      (0 for the block rests), "box": [left, top, right, bottom] } ],
  "stemless_heads": [ { "stave", "region": [box], "heads": [position 128 + steps, [box]] } ],
  "wavy_lines": [stave, [box]] of every wavy vertical line (arpeggio piece) the region pass took,
  "pedals": { "down", "release": [stave, [box], distance] } (asked with the pedals flag 0x20),
  "pedl": [staff, x, value] of every "pedl" record the output wrote (1 down, 0 release).
The fretboard pass runs once per system before the bar scans (chord diagrams are written into
the score as guitar chord records); --fretboard-strings N sets the strings a diagram must have
(0 takes any count; the settings' value, 6 unless changed, otherwise).
The driver recognises the clef at every staff start and reads the key after it (as treble when
no clef was found), searches the time signatures of every system and votes on them, then runs
the bar loop (clef changes inside each bar, key and time changes after each barline, voted per
system). --clef VALUE (1 treble, 2 bass, 3 to 5 C clef on the second to fourth line) adds
"start_keys": the key the driver read at the start of each staff whose start clef is VALUE, 0 on
the others (low byte the count, + 256 sharps, + 512 flats). Without --clef: "start_signs": per
stave the clef value, its box, the best treble, bass and C scores, the clef changes the bar loop
entered, the key and the time value (upper x 256 + lower, 2 cut time, 4 common time); "systems":
per system the winning upper number, lower number and sign with their counts, and the result
recorded; "bar_signs": [{"stave", "x" where the signs after the barline start, "key" (-n: n
naturals alone), "time"}] of every key change and kept time signature after a barline. Either way
"sign_records": [staff, "clef"|"key"|"time", x, values] lists the records in the score.
The line localizer runs on the untouched page; "lines" is printed as the output joins the tied
notes, when the curves carry what the output wrote: {"curves": [{"box", "stave",
"kind" (16504 crescendo, 16505 decrescendo, 16414 tie, 16436 slur), for hairpins "arms": [first,
second] as [x0, y0, x1, y1], for ties and slurs "ends": [left x, y, right x, y], "extent", "cup"
(1 when the ends lie above the middle), "written" (1 when the output placed it), "resolved" (19
tie, 23 slur, -1 nothing: what the notes at its ends decided) and "notes": the start and end note
it joins as [stem x, staff step] ([-1, -1] none)}],
"tuplets": [{"direction" (1 hooks up, -1 down), "stave", "parts": [left, right] found, "box"}],
"voltas": [{"stave", "box", "hooks": [start, end]}]} and, after its output, "line_records":
{"hairpins": [staff, x, kind byte], "tuplets": [staff, x], "ties": [staff, x], "slurs": [staff, x],
"endings": [staff, x, ending byte]}. "heads" lists per stave every stem's "x", "stem" line and
outer "rect" ([left, top, right, bottom]), "direction" (0 up), chord "dots", "marks" (articulation
bits), "moved" flag, "side" (objects beside the stem, their side: 1 right) and "notes":
[position code (128 + steps above the bottom line), kind (0 open, 1 filled), dots, accidental].
"claims" lists what the region pass's claim checks changed: "dots" [stave, stem x, note position
code (-1 the stem's own dots), dots before, after], "accidentals" [stave, stem x, position code,
accidental given up], "marks" [stave, stem x, mark bits before, after], "key_signatures" [stave,
left, top, right, bottom] of the key signature items that were a note's accidental.
--region-pass is accepted: the region pass always runs after the heads, as the driver runs it.
--flags HEX replaces the recognition flags of the score document settings (endings 0x2, hymnal
0x08, pedals 0x20, triplets 0x80, bowings 0x100, implied 0x200); --heavy-beams starts the beam
thickness at 13/10 of its measure.
--stem-candidates FILE, after the recognition, sets the page up afresh (staves, barlines, the
localizer's staves and links) and sets up every stave's stems from the "stem ID LEFT TOP RIGHT
BOTTOM" lines of a fixture truth file (recognition/symbols/tests/data) instead of the bar scans, runs
the page's stem passes (the beam list, each stave's heads, splits of double stems and pair pass,
the cross-stave pass, the beam ends, validation), and adds
  "candidate_stems": [ { "stave": index, "stems": [ { "stem": [l, t, r, b], "notes_rect",
      "direction": 0 up / 1 down, "dropped": 1 for the stems the passes removed (listed after the survivors), "flags", "marks"
      (articulation bits), "dots", "notes": [ { "position", "kind" (0 open, 1 filled),
      "left_side", "score", "accidental" (-1 none), "dots", "rect" } ],
      "links": the beam links at the top and bottom end, "stacks": the beam stacks there } ] } ],
  "candidate_beams": the beam list after the passes, as "beams"; with --enf the beams and then the
      other surviving stems are written into the score.

--text-lines-json takes the image as one text zone: labels and cleans it, builds and measures
its lines, recognises them and reads their words with the language's dictionary (english unless
--language says otherwise), and prints JSON:

{ "result": 0, or -1 when the zone could not be read,
  "lines": [ { "box", "slope", "baseline", "top_line", "mean_width", "mean_height", "fixed_pitch",
               "pitch", "pitch_deviation", "font_size", "word_space", "rejected",
               "words": [ { "text", "score", "italic", "not_found", "boxes": [[l, t, r, b] ...] } ] } ],
  "underlines": [ [y, x from, x to] ] }

--text-json reads the whole page (or the area) as the program's text recognizer does: zones in
reading order, words built from the characters and ordered line by line, and prints JSON:

{ "width", "height", "resolution" (the dpi used: a page outside 100-1200 dpi is read at the
  resolution its staves suggest, else at 300, with one line saying so on standard error, as the
  program's recognition does; --text-lines-json reads at the same),
  "lines": [ { "box": [l, t, r, b], "text": the line's words joined by blanks,
               "words": [ { "text", "rect": [l, t, r, b] (right and bottom exclusive), "point_size",
                            "style" (2 italic, 8 underline), "baseline", "confidence" (0-100),
                            "line_marks" (1 starts a line, 4 ends it) } ] } ],
  "events": with --events, the library's raw events: [code, value] (0 characters, 1 font kind,
            2 italic, 4 underline, 5 size, 6 confidence state, 7 line end, 8 paragraph or zone end,
            9 an image), and ["box", confidence, left, top, width, height] after each character }
With --dump-zones DIR the library's trace is on and every final zone is saved in DIR as
"area<level>-<n>.tif" (G4).

--scan-advice estimates the staff interval and skew of the page as after a scan, at R dots per
inch (the page's own resolution unless --dpi says otherwise), and prints JSON:

{ "resolution": R, "interval": staff interval in pixels (0 when no staves were found),
  "angle": skew in degrees (negative when the staff lines descend to the right),
  "advice": the resolution advised, 0 when none would be offered }

--deskewed writes page 1 of PAGE.tif turned back as the recognition road turns a page whose staves
drift by SKEW (the "skew" of --staves-json), as a G4 TIFF file.

--despeckled writes the page as recognition reads it after speck removal (and, on a noisy page, edge
smoothing), as a binary PBM file.
)";

// Median vertical run length of the staff's lines at its sample positions.
int LineThickness(const RecognitionPage& page, const StaffRecord& staff) {
  // Each sample holds an x at index 0 and the y of the five lines at 1 to 5. NextColumnRun takes y
  // and end as variables to fill; where it returns 0 the run's length is end - y, and other
  // samples are left out.
  std::vector<int> runs;
  for (int k = 0; k < staff.samples(); ++k) {
    const int32_t* s = staff.sample(k);
    for (int j = 1; j <= 5; ++j) {
      int y = s[j], end = 0;
      if (NextColumnRun(page, y, end, s[0]) == 0) runs.push_back(end - y);
    }
  }
  // Without any run there is no middle element to read, so the thickness is reported as 0.
  if (runs.empty()) return 0;
  // Only the middle element has to be in its sorted place, so a full sort is not needed. With an
  // even count the upper of the two middle values is taken: runs of 2, 3, 4 and 5 give index 2,
  // which is 4.
  std::nth_element(runs.begin(), runs.begin() + runs.size() / 2, runs.end());
  return runs[runs.size() / 2];
}

// Prints one row of a barline array. Entries are numbered from 1 and Count is an exclusive bound,
// so entry 0 is never printed and a count of 1 gives an empty list. A null array also gives an
// empty list, which keeps the JSON whole when a page has no barline array.
void PrintEntries(const BarlineArray* array, int row) {
  std::printf("[");
  if (array) {
    const BarlineEntry* entries = array->row(row);
    for (int j = 1; j < BarlineArray::Count(entries); ++j) {
      const BarlineEntry& e = entries[j];
      std::printf("%s[%d, %d, %d, %d, %d]", j > 1 ? ", " : "", e.left, e.top, e.right, e.bottom, e.kind);
    }
  }
  std::printf("]");
}

// Index 0 of a sample is its x, so the five line positions start at index 1.
void PrintLines(const int32_t* sample) {
  std::printf("[%d, %d, %d, %d, %d]", sample[1], sample[2], sample[3], sample[4], sample[5]);
}

// The tool's session: the options of the settings as the arguments set them, the line output
// through the score's engine, the program's dictionaries.
struct ToolSession {
  // The options are read from the global settings when a session is constructed. The command line
  // must therefore have changed those settings first; main does so by parsing the arguments before
  // it calls the functions that create a session.
  RecognitionContext context{RecognitionOptionsOf(theScoreDocumentSettings, theScoreViewSettings)};
  // This is the default line output; LocalizerJson puts its printing engine in its place before it
  // runs the recognition.
  ToolSession() { context.SetLineOutput(&TheScoreLineOutputEngine()); }
};

// Loads page N (from 1) and runs the staff stages on it, the page lent the session's services;
// false after the message.
bool LoadAndSetUp(const std::string& path, int pageNumber, TiffPage& image, RecognitionPage& page,
                  ToolSession& session) {
  std::string error;
  // Page numbers count from 1 on the command line and from 0 in LoadTiffPage, so page 1 is asked
  // for as 0.
  if (!LoadTiffPage(path, pageNumber - 1, image, error)) {
    std::fprintf(stderr, "recognize: %s\n", error.c_str());
    return false;
  }
  // The order matters from here: the page gets the session's services before any staff stage runs
  // on it, and the specks are removed in the image's own buffer before the staves are looked for,
  // so the stages see the despeckled bits. The image stays the caller's and is changed by this
  // call.
  session.context.LendTo(page);
  DespeckleMusicPage(image.bits.data(), image.width, image.height);
  SetUpPageStaves(page, image.bits.data(), image.width, image.height, image.dpi);
  return true;
}

// Prints the staff list straight from the page, without building a score. When loading fails the
// message has already gone to standard error, nothing is written to standard output, and the
// result is 1.
int StavesJson(const std::string& path, int pageNumber) {
  TiffPage image;
  ToolSession session;
  RecognitionPage page;
  if (!LoadAndSetUp(path, pageNumber, image, page, session)) return 1;
  const StaffList* list = page.staffList;
  // A page without a staff list still gives valid JSON: the skew is printed as 0 and the loop
  // below does not run, which leaves the array empty. The resolution comes from the page set-up
  // and not from the image, whose own value may be missing.
  std::printf("{\n  \"resolution\": %d,\n  \"width\": %d,\n  \"height\": %d,\n  \"skew\": %d,\n  \"staves\": [",
              page.dpi, image.width, image.height, list ? list->skew : 0);
  int system = 0;
  for (int i = 0; list && i < list->count; ++i) {
    const StaffRecord& s = list->staves[i];
    // A staff without link bit 8 is not joined to the one before it and so starts a new system.
    // Links of 4, 12, 8 and 0 from the top down give systems 1, 1, 1 and 2.
    if (!(s.links & 8)) ++system;
    std::printf("%s\n    {\"system\": %d, \"left\": %d, \"right\": %d, \"left_lines\": ", i ? "," : "", system,
                s.leftX, s.rightX);
    PrintLines(s.sample(0));
    std::printf(", \"right_lines\": ");
    PrintLines(s.lastSample());
    std::printf(", \"spacing\": %d, \"thickness\": %d, \"skew\": %d, \"links\": %d, \"group\": %d",
                s.spacing, LineThickness(page, s), s.drift, s.links, s.group);
    std::printf(",\n     \"barline_threshold\": %d, \"barline_links\": %d, \"barlines\": ", s.barThreshold,
                s.barlineFlags);
    // Barlines and gap pieces are both stored by the staff's index on the whole page, so the loop
    // index serves as the row for either array.
    PrintEntries(page.barlines.bars, i);
    std::printf(",\n     \"gap_pieces\": ");
    PrintEntries(page.barlines.gaps, i);
    std::printf(", \"start_marks\": %d, \"brace\": %d, \"bracket\": %d}", s.startMarks, s.braceLink,
                s.bracketLink);
  }
  std::printf("\n  ]\n}\n");
  return 0;
}

void PrintRect(const ShortRect& r) { std::printf("[%d, %d, %d, %d]", r.left, r.top, r.right, r.bottom); }

// Lists the barline records of the staff that cursor 0 stands on, so the caller must have entered
// that staff first. Records of other kinds are stepped over, and a staff without a stream prints
// an empty list.
void PrintStaffRecords(ScoreHeader* h) {
  uint8_t* s = CursorStream(h, 0);
  std::printf("[");
  int at = 0, n = 0;
  // The variable at carries the position in the stream from one step to the next: reading starts
  // at offset 0 and StreamStepRecord moves it on until it returns null.
  for (uint8_t* r = s ? StreamRecordAt(s, 0) : nullptr; r; r = StreamStepRecord(s, &at)) {
    if (RecordGetKind(r) != kKindBarl) continue;
    // The counter rises only for barlines that are printed, so skipped records before the first
    // one do not bring a comma.
    std::printf("%s\n          {\"x\": %d, \"extent\": ", n++ ? "," : "", Get16(r, barline::kX));
    PrintRect(*record::Extent(r));
    std::printf(", \"type\": %d, \"ending\": %d, \"link\": %d}", r[barline::kType], r[barline::kEnding],
                GetU16(r, barline::kMeasureLink));
  }
  std::printf("]");
}

// A score of one part and one page holding the page's systems and barlines; 0 on success, 1
// after the message.
int AssembleScorePage(const TiffPage& image, RecognitionPage& page, ScoreStore* store, ScoreHeader*& h) {
  // The store is made current before it is initialised. h is handed out as soon as it exists, but
  // the store stays the caller's in every case: SystemsJson destroys it whether this function
  // succeeds or not.
  SetCurrentScoreStore(store);
  h = ScoreStoreInit(store);
  ScoreSetRecognitionUnit(h, page.unit);
  uint8_t* format = h->pageFormat;
  // PreparedPage::Prepare fills the same page format fields with the same constants, so a change
  // to one of the two places normally belongs in the other as well. The resolution differs: here
  // it comes from the page set-up, there from the image with a fallback of 300.
  Put16(format, page_format::kSetMarker, 1);
  Put16(format, page_format::kSetup, 1);
  Put16(format, page_format::kSetup6, 3);
  Put16(format, page_format::kDpi, page.dpi);
  Put16(format, page_format::kSetup10, 4);
  Put16(format, page_format::kWidth, image.width);
  Put16(format, page_format::kHeight, image.height);
  // The part comes first and the page is inserted after it; if the part cannot be made, the page
  // is not tried.
  if (!ScoreInsertPart(store, h, kNextIndex, "Part", "Pt.") || !ScoreInsertPage(store, h, kNextIndex)) {
    std::fprintf(stderr, "recognize: the score could not be made\n");
    return 1;
  }
  // The systems must exist before AssemblePage runs, since the barline records are written into
  // their staves. A zero result is reported as a page without staves.
  if (!GroupStavesIntoSystems(store, h, page)) {
    std::fprintf(stderr, "recognize: no staves found on the page\n");
    return 1;
  }
  AssemblePage(page, store, h, (theScoreDocumentSettings.recognitionFlags & kRecognizeEndings) ? 1 : 0);
  return 0;
}

// Prints one symbol list as a named array of [stave, left, top, right, bottom], with a sixth
// number when valued is set. The last flag leaves out the comma after the array, so exactly the
// final list of the enclosing object may set it.
void PrintList(const char* name, const CSymbolList& list, bool valued, bool last) {
  std::printf("    \"%s\": [", name);
  for (int i = 0; i < list.GetCount(); ++i) {
    const SymbolItem* item = list.GetItem(i);
    const RECT& r = item->rect;
    std::printf("%s[%d, %d, %d, %d, %d", i ? ", " : "", item->stave, r.left, r.top, r.right, r.bottom);
    if (valued) {
      // The value depends on the item's real class, and an item of none of the three classes keeps
      // 0. Flats make a key negative, so three flats give -3 and two sharps give 2. A time
      // signature packs both numbers: 3 and 4 give 304, 6 and 8 give 608.
      int value = 0;
      if (const auto* sign = dynamic_cast<const SignItem*>(item)) value = sign->value;
      else if (const auto* key = dynamic_cast<const KeySignatureItem*>(item)) value = key->flats ? -key->count : key->count;
      else if (const auto* time = dynamic_cast<const TimeSignatureItem*>(item)) value = time->value1 * 100 + time->value2;
      std::printf(", %d", value);
    }
    std::printf("]");
  }
  std::printf("]%s\n", last ? "" : ",");
}

// The clef value of --clef: print the start keys read after that clef (0: the start signs).
int g_startClef = 0;

// Begins with a comma, so it must follow a finished member. The number of values printed is the
// diagram's string count, not the size of the values container, so both have to agree for each
// diagram.
void PrintFretboards(const std::vector<FretboardFound>& fretboards) {
  std::printf(",\n  \"fretboards\": [");
  for (size_t i = 0; i < fretboards.size(); ++i) {
    const FretboardFound& f = fretboards[i];
    std::printf("%s\n    {\"rect\": ", i ? "," : "");
    PrintRect(f.grid);
    std::printf(", \"strings\": %d, \"frets\": %d, \"values\": [", f.strings, f.frets);
    for (int k = 0; k < f.strings; ++k) std::printf("%s%d", k ? ", " : "", f.values[k]);
    std::printf("]}");
  }
  std::printf("\n  ]");
}

// Adds the bar regions and stem strokes of stave s to a stave object that the caller has opened
// and will close. The text starts with a comma because the stem count was printed just before it.
void PrintBarScans(const SymbolDriverTrace& trace, int s) {
  std::printf(",\n     \"bar_regions\": [");
  // The trace may hold fewer staves than the localizer. A stave beyond its end gets an empty array
  // and is not read, so both names appear for every stave; the stem strokes below are guarded the
  // same way.
  if (size_t(s) < trace.barRegions.size()) {
    const auto& bars = trace.barRegions[size_t(s)];
    for (size_t b = 0; b < bars.size(); ++b) {
      std::printf("%s[", b ? ", " : "");
      PrintRect(bars[b].above);
      std::printf(", ");
      PrintRect(bars[b].band);
      std::printf(", ");
      PrintRect(bars[b].below);
      std::printf("]");
    }
  }
  std::printf("],\n     \"stem_candidates\": [");
  if (size_t(s) < trace.stemCandidates.size()) {
    const auto& found = trace.stemCandidates[size_t(s)];
    for (size_t i = 0; i < found.size(); ++i) {
      std::printf("%s", i ? ", " : "");
      PrintRect(found[i]);
    }
  }
  std::printf("]");
}

// Ink pixels of the page that the page image (a clear bit is ink) lost and gained.
void CountChangedPixels(const TiffPage& image, const BilevelPageImage& now, long& wiped, long& painted) {
  // The two images can be compared byte by byte only when their rows have the same length and
  // number. Otherwise the counts keep the values the caller gave them, which are 0 in
  // LocalizerDump.
  if (!now || now.stride != image.stride || now.height != image.height) return;
  for (int y = 0; y < now.height; ++y)
    for (int x = 0; x < now.width; ++x) {
      // Eight pixels share a byte, with the leftmost in the highest bit. Pixel x = 10 lies in byte
      // 1 of its row under the mask 0x80 >> 2, which is 0x20.
      const size_t at = size_t(y) * size_t(now.stride) + size_t(x / 8);
      const int bit = 0x80 >> (x % 8);
      const bool was = !(image.bits[at] & bit), is = !(now.rows[at] & bit);
      // The comparisons add 0 or 1. A pixel that was ink and no longer is counts as wiped, the
      // reverse counts as painted, and an unchanged pixel adds to neither.
      wiped += was && !is;
      painted += is && !was;
    }
}

// The start keys of --clef: the key the driver read after each staff's start clef when that clef
// is the one asked for (a staff without a clef is read as treble), else 0.
std::vector<int> StartKeysAfterClef(const SymbolDriverState& s, int clef) {
  std::vector<int> keys;
  // One value is added for every key, also where the clef does not match, so that a position in
  // the result is still the stave's index. A stave beyond the end of the clef list is treated like
  // one whose clef value is 0.
  for (size_t j = 0; j < s.startSigns.keys.size(); ++j) {
    const int found = j < s.startSigns.clefs.size() ? s.startSigns.clefs[j].value : 0;
    keys.push_back((found ? found : kClefValueTreble) == clef ? s.startSigns.keys[j] : 0);
  }
  return keys;
}

// The clef changes the bar loop entered on each stave: its clef items past the start clef.
void CountClefChanges(const CPageLocalizer& loc, StartSignsResult& r) {
  // First every clef item is counted on its stave, the start clef included, and the second loop
  // takes that one off again. A start clef followed by two changes gives three items and ends as
  // 2. The counts are added to what r already holds, so this is meant to run once on a fresh copy.
  const CSymbolList& clefs = loc.clefList;
  for (int i = 0; i < clefs.GetCount(); ++i) {
    const int stave = clefs.GetItem(i)->stave;
    // Items with a stave number outside the table are passed over, since the number is used as an
    // index.
    if (stave >= 0 && size_t(stave) < r.changes.size()) ++r.changes[size_t(stave)];
  }
  // One is taken off only where a start clef was found and at least one item was counted, so a
  // count never falls below 0. Without a start clef all counted items are changes.
  for (size_t j = 0; j < r.changes.size() && j < r.clefs.size(); ++j)
    if (r.clefs[j].value && r.changes[j] > 0) --r.changes[j];
}

// --localizer-json: the page localizer as the symbol driver holds it just before its output,
// printed from the driver's watch point; what the run wrote into the score follows it.
class LocalizerDump final : public SymbolDriverObserver {
 public:
  // The page localizer, image, classifiers and claim stages are kept as references, so they must
  // live longer than the dump; LocalizerJson declares them before it.
  LocalizerDump(CPageLocalizer& loc, const TiffPage& image, bool boxes, const RecordingClassifierFactory& classifiers,
                const WatchedClaimStages& claims)
      : loc_(loc), image_(image), boxes_(boxes), classifiers_(classifiers), claims_(claims) {
    // The observer's trace pointer is aimed at this object's own trace, which the driver fills as
    // it runs and BeforeOutput then prints. The pointer refers to this very object, so the dump
    // has to be used in place and not copied.
    trace = &trace_;
  }

  // Opens the JSON object and prints everything that must be read before the output writes into
  // the score. The object is left open on purpose: the line candidates, PrintRecords and the
  // candidate stems add to it, and LocalizerJson writes the closing brace.
  void BeforeOutput(const SymbolDriverState& s) override {
    ++calls;
    CPageLocalizer& loc = loc_;
    // The number of staves is kept for PrintRecords, which uses it after the run to walk the
    // score's records.
    staves = loc.CountStaves();
    // Without a job the head width and both pixel counts stay 0. With one, the image as loaded is
    // compared with the job's image, which the passes have changed by now.
    if (s.job) {
      headWidth = s.job->headWidthOut;
      CountChangedPixels(image_, s.job->image, wiped, painted);
    }
    std::printf("{\n  \"staves\": [");
    for (int j = 0; j < staves; ++j) {
      const CLocalizerBase& p = loc.GetStave(j)->params;
      const int32_t* links = loc.GetStaveLinks(j);
      std::printf("%s\n    {\"stave\": %d, \"valid\": %d, \"height\": %d, \"slope\": %.6f, \"x\": [%d, %d], "
                  "\"wf\": %d, \"wo\": %d, \"t\": %d, \"links\": [%d, %d], \"stems\": %d",
                  j ? "," : "", j, p.setUp, p.H(), p.slope, p.staff.leftX, p.staff.rightX, p.Wf(), p.Wo(),
                  p.T(), links[0], links[1], loc.GetStave(j)->StemCount());
      PrintBarScans(trace_, j);
      std::printf("}");
    }
    std::printf("\n  ],\n  \"lists\": {\n");
    // The first four lists carry a value and the others do not. Only the last call passes true for
    // last; a list added after it would have to take that flag over.
    PrintList("clefs", loc.clefList, true, false);
    PrintList("key_signatures", loc.keySignatureList, true, false);
    PrintList("time_signatures", loc.timeSignatureList, true, false);
    PrintList("rests", loc.restList, true, false);
    PrintList("barlines", loc.barlineList, false, false);
    PrintList("key_cancels", loc.keyCancelList, false, false);
    PrintList("leftovers", loc.leftoverList, false, false);
    PrintList("text_areas", loc.textAreaList, false, true);
    std::printf("  },\n");
    // Commas change sides within this function. What is printed from here down to region_driver
    // has to end with its own comma, since the lists were closed with one and region_driver starts
    // without one. The members after region_driver bring a leading comma instead.
    if (boxes_) PrintRegionBoxes(trace_.boxes);
    PrintMarkLists(loc.markLists);
    PrintRestRegions(classifiers_.rests);
    PrintStemlessHeads(classifiers_.heads);
    PrintArpeggioPieces(loc);
    PrintPedalLists(loc);
    // The region driver before the bar scans ran: the driver stops the page when it cannot.
    std::printf("  \"region_driver\": 1");
    PrintFretboards(trace_.fretboards);
    PrintBeamRecords("beams", loc.beamList.Records());
    // A clef value of 0 means that --clef was not given, and then the full start signs and bar
    // signs are printed instead of the start keys.
    if (g_startClef) {
      PrintStartKeys(StartKeysAfterClef(s, g_startClef));
    } else {
      // A copy is used because CountClefChanges writes its counts into the structure, while the
      // driver's state is const and must stay as it is.
      StartSignsResult signs = s.startSigns;
      CountClefChanges(loc, signs);
      PrintStartSigns(signs);
      // The stave count is capped at kMaxStaves before the slices are read, while the lists above
      // go through all staves of the localizer.
      PrintBarSigns(BarSignsOfSlices(s.slices, s.maxBars, std::min(staves, kMaxStaves)));
    }
    PrintStemHeads(loc);
    claims_.PrintClaimChanges();
  }

  // What the run wrote, after a page whose dump was printed; closes the JSON.
  void PrintRecords(ScoreHeader* h, bool linesPrinted) const {
    // The candidates are normally printed while the output joins the tied notes. If that step was
    // never reached, empty arrays stand in, so a reader finds the same names in either case.
    if (!linesPrinted) std::printf(",\n  \"lines\": {\"curves\": [],\n   \"tuplets\": [],\n   \"voltas\": []}");
    std::printf(",\n");
    PrintDynamicRecords(h, 0, staves);
    PrintPedalRecords(h, 0, staves);
    // This text has no leading comma, so the records printed just before it must end with one.
    // After it the leading commas return, as PrintLineRecords shows.
    std::printf("  \"passes\": {\"average_head_width\": %d, \"heads\": %d, \"wiped_pixels\": %ld, "
                "\"repaired_pixels\": %ld, \"output\": %d}",
                headWidth, trace_.heads, wiped, painted, trace_.output);
    PrintSignRecords(h, 0, staves);
    PrintLineRecords(h, 0, staves);
  }

  // A count of calls above 0 tells LocalizerJson that the JSON object has been opened and needs
  // its closing brace.
  int calls = 0, staves = 0;

 private:
  CPageLocalizer& loc_;
  const TiffPage& image_;
  bool boxes_;
  const RecordingClassifierFactory& classifiers_;
  const WatchedClaimStages& claims_;
  SymbolDriverTrace trace_;
  int headWidth = 0;
  long wiped = 0, painted = 0;
};

// A page loaded and its job as the score document prepares it, in a new score of one part: the
// packed image (information header, colour table, bits) with its resolution, the options from the
// score document settings. The driver wipes the job's copy of the bits; the image keeps the page.
struct PreparedPage {
  // The image keeps the page as loaded, which is what LocalizerDump compares with and what
  // CandidateStemsOnFreshPage starts from again.
  TiffPage image;
  // The store is created with the object and not in Prepare, so the destructor has one to destroy
  // even when Prepare was never called or gave up early. The object owns it through a plain
  // pointer and must therefore not be copied.
  ScoreStore* store = AttachProgramStore(ScoreStoreCreate());
  ScoreHeader* h = nullptr;
  // Holds the bytes that the job's image is made from. It is a member beside the job so that the
  // buffer lives as long as the job, and it must not be resized once job.image is set.
  std::vector<uint8_t> packed;
  PageJobRecord job;

  // The store stops being the current one before it is destroyed, so the global setting is not
  // left on a store that is gone.
  ~PreparedPage() {
    SetCurrentScoreStore(nullptr);
    ScoreStoreDestroy(store);
  }
  // False after the message when the page cannot be loaded or the score made.
  bool Prepare(const std::string& path, int pageNumber);
};

bool PreparedPage::Prepare(const std::string& path, int pageNumber) {
  std::string error;
  if (!LoadTiffPage(path, pageNumber - 1, image, error)) {
    std::fprintf(stderr, "recognize: %s\n", error.c_str());
    return false;
  }
  SetCurrentScoreStore(store);
  h = ScoreStoreInit(store);
  // An image without a positive resolution is entered in the page format as 300 dots per inch.
  const int dpi = image.dpi > 0 ? image.dpi : 300;
  uint8_t* format = h->pageFormat;
  Put16(format, page_format::kSetMarker, 1);
  Put16(format, page_format::kSetup, 1);
  Put16(format, page_format::kSetup6, 3);
  Put16(format, page_format::kDpi, dpi);
  Put16(format, page_format::kSetup10, 4);
  Put16(format, page_format::kWidth, image.width);
  Put16(format, page_format::kHeight, image.height);
  // Only the part is made here, unlike in AssembleScorePage. No page is inserted: the callers run
  // RecognizePage next and enter page 0 of the score after that.
  if (!ScoreInsertPart(store, h, kNextIndex, "Part", "Pt.")) {
    std::fprintf(stderr, "recognize: the score could not be made\n");
    return false;
  }
  packed = PackPageImage(image.width, image.height, image.dpi, image.bits.data());
  // The copy is limited to the size of job.path and always ends with a zero byte, so a longer path
  // is cut.
  std::snprintf(job.path, sizeof job.path, "%s", path.c_str());
  // The job keeps the number counted from 1, although the loader above was given one less.
  job.pageNumber = pageNumber;
  job.image = BilevelPageImageOf(packed.data());
  // The job takes its switches as 1 or 0, so the flag bits are tested and not copied: flags of
  // 0x82 turn on both endings and triplets, and 0x80 triplets alone.
  job.endings = (theScoreDocumentSettings.recognitionFlags & kRecognizeEndings) ? 1 : 0;
  job.triplets = (theScoreDocumentSettings.recognitionFlags & 0x80) ? 1 : 0;
  PrepareTextReading(job);
  if (h->rows[0].partBlock) h->rows[0].partBlock[part_block::kFlags] |= 0x08;  // a recognised part
  return true;
}

// --stem-candidates: the stems of a fixture truth file on the page set up afresh (staves, barlines,
// the localizer's staves and links), through the page's stem passes; with a score, written into
// the staves of its current page. False after the message.
bool CandidateStemsOnFreshPage(const TiffPage& image, const std::string& path, ScoreHeader* h, ScoreHeader* into) {
  // A second session gives this pass a localizer of its own, so nothing left over from the
  // recognition just finished can mix with the stems from the file.
  ToolSession session;
  CPageLocalizer& loc = session.context.Localizer();
  RecognitionPage page;
  session.context.LendTo(page);
  // The cast drops const because the set-up takes a writable pointer. The caller passes the image
  // of a PreparedPage, which is not itself a const object. The bits go in as loaded, without the
  // DespeckleMusicPage call that LoadAndSetUp makes.
  SetUpPageStaves(page, const_cast<uint8_t*>(image.bits.data()), image.width, image.height, image.dpi);
  // The localizer is filled in steps: the page's barlines, then its staves, then the links between
  // them. The links are read from the score h, so the recognition must already have put the page's
  // systems there.
  HandBarlinesToLocalizer(loc, page);
  SetUpLocalizerStaves(loc, page);
  LocSetStaveLinks(loc, h, 0);
  // A null into means that the stems are only printed. LocalizerJson passes the score when an ENF
  // file is wanted, so that the stems are in it before it is saved.
  const bool done = PrintCandidateStems(session.context, page, path, into);
  // The localizer belongs to the session, which outlives the page declared after it. It is emptied
  // here while that page still exists, and the outcome has been stored beforehand.
  loc.Reset();
  return done;
}

// Runs the whole recognition with observers hooked in, so the JSON is written piece by piece:
// first by the dump before the output, then by the line engine during it, and last by
// PrintRecords. The function returns 0 only when the page was recognised and every extra that was
// asked for succeeded.
int LocalizerJson(const std::string& path, int pageNumber, bool boxes, const std::string& stemCandidates,
                  const std::string& enf) {
  PreparedPage p;
  if (!p.Prepare(path, pageNumber)) return 1;
  ScoreHeader* h = p.h;
  int result = 1;
  {
    // The inner block makes sure that the engine, the session and the observers are gone before
    // the destructor of p destroys the store they work on.
    CEMFScore engine(p.store, h);  // the line output writes through the score's engine
    ToolSession session;
    RecognitionContext& context = session.context;
    // The recorder is built around the classifiers the context has now. It must be created before
    // SetClassifiers below puts the recorder itself in their place, or it would wrap itself.
    RecordingClassifierFactory classifiers(context.Classifiers());
    PrintingLineOutputEngine lines(TheScoreLineOutputEngine());
    WatchedClaimStages claims(context);
    LocalizerDump dump(context.Localizer(), p.image, boxes, classifiers, claims);
    context.SetClassifiers(&classifiers);
    context.SetLineOutput(&lines);
    context.SetStages(&claims);
    // All hooks have to be set before RecognizePage, because the dump and the line printer produce
    // their output during that call. The hooks are locals of this block, so the context may use
    // them only until the block ends.
    context.observer = &dump;
    const ScopedTextPlacementChoice placement;
    const int recognised = RecognizePage(context, p.store, h, &p.job);
    // The cursor is put back to the start and led to the first part and page, since the record
    // printers read from where it stands. The page is entered only if the part could be.
    CursorReset(h, 0);
    const bool onPage = CursorEnterPart(h, 0, 0) && CursorEnterPage(h, 0, 0);
    if (recognised && onPage) {
      result = 0;
      dump.PrintRecords(h, lines.printed);
      if (!stemCandidates.empty()) {
        std::printf(",\n");
        // A failure here sets the exit code but does not stop the run, so the ENF file below is
        // still written when one was asked for.
        if (!CandidateStemsOnFreshPage(p.image, stemCandidates, h, enf.empty() ? nullptr : h)) result = 1;
      }
      // This comes after the candidate stems, which write into the same score when an ENF name is
      // given, so the file contains them too.
      if (!enf.empty() && !CEMFScore(p.store).WriteEnf(QString::fromLocal8Bit(enf.c_str()))) {
        std::fprintf(stderr, "recognize: %s could not be written\n", enf.c_str());
        result = 1;
      }
    } else {
      std::fprintf(stderr, "Recognition failed for this page\n");
    }
    // The brace depends on whether the dump opened the object, not on success. A page that fails
    // after BeforeOutput still leaves a closed object, and one that fails earlier leaves standard
    // output empty.
    if (dump.calls) std::printf("\n}\n");
  }
  return result;
}

// --score: the program's recognition road on a score document without windows (the page list,
// recognition, voices and parts, playback set-up, the clean-up passes), the score written to `out`;
// the questions of the road take their default answers.
int ScoreEnf(const std::string& path, int pageNumber, const std::string& out) {
  // One score part named after the file, then the page, as Begin Recognition lists them.
  const QString file = QString::fromLocal8Bit(path.c_str());
  auto pages = std::make_unique<CRecognitionPageList>();
  // The list has two kinds of entry. The part has page number 0 and an empty list of its own, and
  // the page after it has its real number and no list. completeBaseName cuts at the last dot, so
  // scan.v2.tif names the part scan.v2.
  pages->Append(new RecognitionPageItem(QFileInfo(file).completeBaseName(), 0, new CRecognitionPageList));
  pages->Append(new RecognitionPageItem(file, pageNumber, nullptr));
  // The list is handed over through a static of the document class, so it has to be in place
  // before OnNewDocument runs, which is where the recognition takes place.
  CEMFDoc::PagesToRecognize() = std::move(pages);
  // The text language of the command line where the program's page jobs take it from.
  reinterpret_cast<uint8_t*>(&theScoreDocumentSettings)[recognition_option_fields::kTextLanguage] =
      static_cast<uint8_t>(TheTextPlacementToolOptions().language);
  uint32_t& bits = DocumentHost().AppModeBits();
  // The recognition bit is set just around the creation of the document. There is no return
  // between here and the line that clears it, so it is also taken back when the recognition fails.
  bits |= app_mode::kRecognition;
  CEMFDoc doc;
  bool made = false;
  {
    const ScopedTextPlacementChoice placement;
    // Both conditions are needed: the document must report success and must also hold a score,
    // because the score is dereferenced below without a further test.
    made = doc.OnNewDocument() && doc.GetScore();
  }
  bits &= ~app_mode::kRecognition;
  // The list is released whether or not a document was made, so no later document finds old pages
  // in it.
  CEMFDoc::PagesToRecognize().reset();
  if (!made) {
    std::fprintf(stderr, "Recognition failed for this page\n");
    return 1;
  }
  // The program lays out the texts as the score view first draws them.
  MeasureRecognisedTexts(*doc.GetScore());
  if (doc.GetScore()->WriteEnf(QString::fromLocal8Bit(out.c_str())) != 1) {
    std::fprintf(stderr, "recognize: %s could not be written\n", out.c_str());
    return 1;
  }
  return 0;
}

// --symbols-json: the page recognised into a score of one part, its symbols printed.
int SymbolsJson(const std::string& path, int pageNumber) {
  PreparedPage p;
  if (!p.Prepare(path, pageNumber)) return 1;
  ScoreStore* store = p.store;
  ScoreHeader* h = p.h;
  // The result stays 1 until the symbols have really been printed, so a recognised page whose part
  // or page cannot be entered also ends with 1.
  int result = 1;
  {
    CEMFScore engine(store, h);  // the line output writes through the score's engine
    ToolSession session;
    const ScopedTextPlacementChoice placement;
    const int recognised = RecognizePage(session.context, store, h, &p.job);
    if (recognised) {
      // These steps change the score or complete it, so they run before anything is printed: slur
      // voices, then the rendering between creating and destroying its partner, then the text
      // measures.
      AssignSlurVoices(h, 0);
      // The program renders a recognised score into its song as it opens it; what the rendering
      // writes back (the flags of unbeamed short notes, measure lengths) is part of the score.
      ScoreMidi().CreatePartner(store);
      RenderScorePlayback(h, 0, kMidiCreationText);
      ScoreMidi().DestroyPartner(store);
      MeasureRecognisedTexts(engine);
    }
    if (!recognised) {
      std::fprintf(stderr, "Recognition failed for this page\n");
    } else {
      CursorReset(h, 0);
      if (CursorEnterPart(h, 0, 0) && CursorEnterPage(h, 0, 0)) {
        PrintSymbolsJson(h, 0, &engine.TextStyles());
        result = 0;
      }
    }
  }
  return result;
}

// Builds a small score from the staff stages alone, without the symbol passes, and prints its
// systems by moving cursor 0 through them. Page, staves and barline rows stay in memory beside the
// score, so the rows can be printed next to the records made from them.
int SystemsJson(const std::string& path, int pageNumber, const std::string& enf) {
  TiffPage image;
  ToolSession session;
  RecognitionPage page;
  if (!LoadAndSetUp(path, pageNumber, image, page, session)) return 1;
  // The store is owned by hand from here on. The early return above comes before it exists; any
  // return added below would have to destroy it first.
  ScoreStore* store = AttachProgramStore(ScoreStoreCreate());
  ScoreHeader* h = nullptr;
  int result = AssembleScorePage(image, page, store, h);
  if (result == 0) {
    const uint8_t* kinds = ScoreGetStaffKindTable(h);
    std::printf("{\n  \"resolution\": %d,\n  \"staff_kinds\": [", page.dpi);
    // The table starts with a two-byte count, followed by entries of six bytes, so entry k begins
    // at 2 + 6k: entry 0 at 2 and entry 2 at 14.
    for (int k = 0; k < GetU16(kinds, 0); ++k)
      std::printf("%s[%d, %d]", k ? ", " : "", Get16(kinds, 2 + 6 * size_t(k)), StaffKindHeight(kinds, k));
    const uint8_t* f = CursorGetPageFormat(h, 0);
    std::printf("],\n  \"page_format\": {\"top\": %d, \"bottom\": %d, \"left\": %d, \"right\": %d},\n  \"systems\": [",
                Get16(f, page_format::kTopMargin), Get16(f, page_format::kBottomMargin),
                Get16(f, page_format::kLeftMargin), Get16(f, page_format::kRightMargin));
    // The barline rows are numbered over the whole page, while st starts again at 0 in each
    // system. With two staves in the first system, the first staff of the second one has index 2.
    // The step is in the loop header, so it is also taken for a staff that cannot be entered.
    int listIndex = 0;
    for (int sys = 0; sys < CursorGetSystemCount(h, 0); ++sys) {
      if (!CursorEnterSystem(h, 0, sys)) continue;
      uint8_t* table = CursorGetStaffTable(h, 0);
      std::printf("%s\n    {\"rect\": ", sys ? "," : "");
      PrintRect(*CursorGetSystemRect(h, 0));
      std::printf(", \"indent\": %d, \"staves\": [", Get16(table, staff_table::kLeftIndent));
      for (int st = 0; st < CursorGetStaffCount(h, 0); ++st, ++listIndex) {
        if (!CursorEnterStaff(h, 0, st)) continue;
        const uint8_t* e = staff_table::Entry(table, st);
        std::printf("%s\n      {\"index\": %d, \"kind\": %d, \"gap\": %d, \"connection\": %d, \"rect\": ",
                    st ? "," : "", e[staff_table::kPosition], e[staff_table::kKind], Get16(e, staff_table::kDistance),
                    GetU16(e, staff_table::kGroups));
        PrintRect(*CursorGetStaffRect(h, 0));
        std::printf(",\n        \"barlines\": ");
        // This reads the staff under the cursor, which CursorEnterStaff has just set; the rows
        // printed after it come from the page and depend on listIndex instead.
        PrintStaffRecords(h);
        // A page without a barline array has no row to read; the first index is then printed as 0
        // and the entries as an empty list.
        const BarlineEntry* row = page.barlines.bars ? page.barlines.bars->row(listIndex) : nullptr;
        std::printf(",\n        \"rows\": {\"first\": %d, \"entries\": ", row ? FirstOutputIndex(row) : 0);
        PrintEntries(page.barlines.bars, listIndex);
        std::printf("}}");
      }
      std::printf("]}");
      // The cursor goes back up to the page level, from which the next round enters its system.
      CursorLeaveSystem(h, 0);
    }
    std::printf("\n  ]\n}\n");
    // The JSON is already complete at this point, so a file that cannot be written changes only
    // the exit code and adds a message on standard error.
    if (!enf.empty()) {
      CEMFScore score(store);
      if (!score.WriteEnf(QString::fromLocal8Bit(enf.c_str()))) {
        std::fprintf(stderr, "recognize: %s could not be written\n", enf.c_str());
        result = 1;
      }
    }
  }
  // Both the normal path and a failed AssembleScorePage end here. The global is cleared before the
  // store is destroyed, in the same order as in the destructor of PreparedPage.
  SetCurrentScoreStore(nullptr);
  ScoreStoreDestroy(store);
  return result;
}

// --time-digit-samples FILE: one line a number glyph the digit rules classify: its rectangle, the
// staff line across it, what the rules read and the shape network's inputs.
void WriteTimeDigitSample(void* user, const RecognitionPage& page, const ShortRect& rect, int yB, int rulesCode) {
  float inputs[kTimeDigitInputs];
  TimeDigitInputs(page, rect, yB, inputs);
  // The user pointer is the open file that main registered together with this function, and it
  // comes back unchanged for every glyph.
  std::FILE* f = static_cast<std::FILE*>(user);
  std::fprintf(f, "%d %d %d %d %d %d", rect.left, rect.top, rect.right, rect.bottom, yB, rulesCode);
  // Four significant digits are kept for each input, so 0.123456 is written as 0.1235. The values
  // follow the six whole numbers on the same line.
  for (const float v : inputs) std::fprintf(f, " %.4g", double(v));
  std::fputc('\n', f);
}

}  // namespace

// Reads the arguments into locals and global settings, checks that they name one mode, converts a
// PDF if needed and calls that mode's function. The modes --deskewed, --despeckled, --batch and
// --document run inside the parsing loop and return from there, so for them only what stands
// earlier on the command line has been handled. Refused arguments give 2 and failed work gives 1.
int main(int argc, char** argv) {
  ToolStartup startup(argc, argv);
  // The samples file is looked for in a pass of its own, because --batch and --document start work
  // in the middle of the main loop and the sink must be set by then.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--time-digit-samples") == 0) {
      // Append mode lets the samples of several runs collect in one file.
      std::FILE* f = std::fopen(argv[i + 1], "a");
      if (!f) {
        std::fprintf(stderr, "recognize: %s cannot be written\n", argv[i + 1]);
        return 1;
      }
      SetTimeDigitSampleSink(WriteTimeDigitSample, f);  // closed at exit
    }
  std::string path;
  int page = 1;
  std::string scoreOut;
  bool symbolsJson = false;
  bool staves = false, systems = false, localizer = false, textLines = false, scanAdvice = false, boxes = false, textJson = false;
  int dpi = 0;
  TextJsonOptions textOptions;
  int language = LanguageOfName("english");
  std::string enf, stemCandidates;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    // All three values must be present; if one is missing, the test fails and the argument falls
    // through to the help text at the end of the chain.
    if (arg == "--deskewed" && i + 3 < argc) {
      // The page as the recognition road turns it back when its staves drift by SKEW.
      CPageImage image;
      // Text that is not a number becomes 0, which the test below refuses before 1.0 / skew is
      // worked out. A skew of 100 means one pixel of drift in 100, so the page is turned by
      // -atan(0.01), about -0.573 degrees. Loading, turning and saving stop at the first step that
      // fails.
      const int skew = std::atoi(argv[i + 3]);
      if (skew == 0 || image.LoadPage(argv[i + 2], 1, 0) != PAGE_OK ||
          image.RotateByAngle(-std::atan(1.0 / skew) * 180.0 / M_PI, 0) != PAGE_OK ||
          image.SavePage(argv[i + 1], IMG_FORMAT_TIFF_G4, 0) != PAGE_OK) {
        std::fprintf(stderr, "recognize: the page could not be turned and written\n");
        return 1;
      }
      return 0;
    }
    // This mode reads its own --page, and only directly after the page's name, because it returns
    // before the general options further on are read. Without it page 1 is taken.
    if (arg == "--despeckled" && i + 2 < argc) {
      // The page as the symbol passes read it.
      const int number = i + 4 < argc && std::string(argv[i + 3]) == "--page" ? std::atoi(argv[i + 4]) : 1;
      TiffPage image;
      std::string error;
      if (!LoadTiffPage(argv[i + 2], number - 1, image, error)) {
        std::fprintf(stderr, "recognize: %s\n", error.c_str());
        return 1;
      }
      DespeckleMusicPage(image.bits.data(), image.width, image.height);
      std::FILE* out = std::fopen(argv[i + 1], "wb");
      if (!out) {
        std::fprintf(stderr, "recognize: %s could not be written\n", argv[i + 1]);
        return 1;
      }
      // PBM rows top-down, a set bit black; the page's rows are bottom-up, a set bit background.
      std::fprintf(out, "P4\n%d %d\n", image.width, image.height);
      // The width is rounded up to whole bytes: 10 pixels need 2. The rows in memory are stepped
      // by their stride, which may be longer, so just this many bytes of each are copied and any
      // padding stays out of the file.
      const size_t rowBytes = size_t(image.width + 7) / 8;
      std::vector<uint8_t> row(rowBytes);
      bool written = true;
      for (int y = image.height - 1; y >= 0; --y) {
        const uint8_t* from = image.bits.data() + size_t(y) * size_t(image.stride);
        // Inverting the byte swaps the meaning of its bits, so 0xF0 becomes 0x0F. Unused bits in
        // the last byte are inverted too, which does no harm since PBM readers ignore them.
        for (size_t b = 0; b < rowBytes; ++b) row[b] = static_cast<uint8_t>(~from[b]);
        // Once a write has failed, the test stops before fwrite, and the remaining rows are not
        // written.
        written = written && std::fwrite(row.data(), 1, rowBytes, out) == rowBytes;
      }
      // fclose stands first so that the file is closed even after a failed write. Its result
      // counts because buffered bytes may reach the disk only now.
      written = std::fclose(out) == 0 && written;
      if (!written) std::fprintf(stderr, "recognize: %s could not be written\n", argv[i + 1]);
      return written ? 0 : 1;
    }
    if (arg == "--batch" && i + 2 < argc) {
      const std::string out = argv[i + 1];
      // All arguments after the output name go to the batch recognition, so settings such as
      // --flags or --language take effect in this loop only when they stand before --batch. A code
      // of 2 brings up the help text, and the code is returned as it is.
      std::vector<std::string> rest(argv + i + 2, argv + argc);
      const int code = BatchRecognize(out, rest);
      if (code == 2) std::fputs(kHelp, stderr);
      return code;
    }
    if (arg == "--document" && i + 2 < argc) {
      const std::string out = argv[i + 1];
      // The rest of the command line is handed over as for --batch, and the loop ends here in the
      // same way.
      std::vector<std::string> rest(argv + i + 2, argv + argc);
      const int code = DocumentRecognize(out, rest);
      if (code == 2) std::fputs(kHelp, stderr);
      return code;
    }
    if (arg == "--score" && i + 2 < argc) {
      // Each ++i takes one more argument, first the output and then the page. The test above has
      // made sure that both exist.
      scoreOut = argv[++i];
      path = argv[++i];
    } else if (arg == "--symbols-json" && i + 1 < argc) {
      symbolsJson = true;
      path = argv[++i];
    } else if ((arg == "--staves-json" || arg == "--systems-json") && i + 1 < argc) {
      (arg == "--staves-json" ? staves : systems) = true;
      path = argv[++i];
    } else if (arg == "--localizer-json" && i + 1 < argc) {
      localizer = true;
      path = argv[++i];
    } else if (arg == "--text-json" && i + 1 < argc) {
      textJson = true;
      path = argv[++i];
    } else if (arg == "--area" && i + 1 < argc) {
      if (!ParseArea(argv[++i], &textOptions.area)) {
        std::fprintf(stderr, "recognize: --area takes X,Y,W,H with a positive width and height\n");
        return 2;
      }
      textOptions.hasArea = true;
    } else if (arg == "--events") {
      textOptions.events = true;
    } else if (arg == "--dump-zones" && i + 1 < argc) {
      textOptions.dumpZones = argv[++i];
    } else if (arg == "--text-lines-json" && i + 1 < argc) {
      textLines = true;
      path = argv[++i];
    } else if (arg == "--scan-advice" && i + 1 < argc) {
      scanAdvice = true;
      path = argv[++i];
    } else if (arg == "--dpi" && i + 1 < argc) {
      dpi = std::atoi(argv[++i]);
    } else if (arg == "--language" && i + 1 < argc) {
      // A language value of 0 marks an unknown name and ends the run with code 2.
      language = LanguageOfName(argv[++i]);
      if (language == 0) {
        std::fprintf(stderr, "recognize: --language takes english, french or dutch\n");
        return 2;
      }
      // The language is kept twice: the local variable serves the two text modes, and the shared
      // options serve the road behind --score, which reads them in ScoreEnf.
      TheTextPlacementToolOptions().language = language;
    } else if (arg == "--no-text-placement") {
      TheTextPlacementToolOptions().place = false;
    } else if (arg == "--flags" && i + 1 < argc) {
      char* end = nullptr;
      // The number is read as hexadecimal with or without 0x, so 20 and 0x20 both give 32. Any
      // character left over refuses it, as in 2G, and so does a value above FFFF, which would not
      // fit the 16-bit setting.
      const unsigned long flags = std::strtoul(argv[++i], &end, 16);
      if (!end || *end || flags > 0xFFFF) {
        std::fprintf(stderr, "recognize: --flags takes a hexadecimal value up to FFFF\n");
        return 2;
      }
      // This replaces all flags at once, so the order matters: --endings after --flags adds its
      // bit, while --endings before it is overwritten.
      theScoreDocumentSettings.recognitionFlags = static_cast<uint16_t>(flags);
    } else if (arg == "--boxes") {
      boxes = true;
    } else if (arg == "--region-pass") {
      // The region pass runs in the driver's order with or without it.
    } else if (arg == "--fretboard-strings" && i + 1 < argc) {
      char* end = nullptr;
      const long n = std::strtol(argv[++i], &end, 10);
      // The whole text must be a number in range. 0 is allowed and means any number of strings.
      if (!end || *end || n < 0 || n > 15) {
        std::fprintf(stderr, "recognize: --fretboard-strings takes a number of strings from 0 (any) to 15\n");
        return 2;
      }
      theScoreDocumentSettings.fretboardStrings = static_cast<uint8_t>(n);
    } else if (arg == "--clef" && i + 1 < argc) {
      char* end = nullptr;
      const long clef = std::strtol(argv[++i], &end, 10);
      // The range starts at 1 because g_startClef uses 0 to say that no clef was asked for.
      if (!end || *end || clef < 1 || clef > 255) {
        std::fprintf(stderr, "recognize: --clef takes a clef value from 1 to 255\n");
        return 2;
      }
      g_startClef = static_cast<int>(clef);
    } else if (arg == "--heavy-beams") {
      theScoreDocumentSettings.heavyBeams = 1;
    } else if (arg == "--endings") {
      theScoreDocumentSettings.recognitionFlags |= kRecognizeEndings;
    } else if (arg == "--stem-candidates" && i + 1 < argc) {
      stemCandidates = argv[++i];
    } else if (arg == "--time-digit-samples" && i + 1 < argc) {
      // The file was opened in the first pass; here its name is only stepped over, so that it is
      // not taken for an unknown option.
      ++i;  // opened above
    } else if (arg == "--enf" && i + 1 < argc) {
      enf = argv[++i];
    } else if (arg == "--page" && i + 1 < argc) {
      // Text that is not a number becomes 0 and is refused by the check after the loop, which
      // requires at least 1.
      page = std::atoi(argv[++i]);
    } else {
      // Unknown options end up here, and so do known ones whose value is missing, since their own
      // tests ask for a following argument.
      std::fputs(kHelp, stderr);
      return 2;
    }
  }
  // The mode switches count as 0 or 1 and their sum must be exactly 1, so no mode at all is
  // refused, and so are two together such as --score with --symbols-json. An ENF name needs
  // --systems-json or --localizer-json, and --stem-candidates needs --localizer-json. A dpi of 0
  // stands for an option not given, so only negative values are refused.
  if (staves + systems + localizer + textLines + scanAdvice + textJson + !scoreOut.empty() + symbolsJson != 1 || page < 1 || (!enf.empty() && !systems && !localizer) ||
      dpi < 0 || (!stemCandidates.empty() && !localizer)) {
    std::fputs(kHelp, stderr);
    return 2;
  }
  // A PDF is converted into a temporary folder, no questions asked: only the page asked for.
  QTemporaryDir converted;
  // The suffix is compared without regard to case, so .PDF counts as well. The temporary folder is
  // a local of main and is removed when it goes out of scope, so the converted page exists until
  // the chosen mode has returned.
  if (QFileInfo(QString::fromLocal8Bit(path.c_str())).suffix().compare(QStringLiteral("pdf"), Qt::CaseInsensitive) == 0) {
    const QString tiff = converted.filePath(QStringLiteral("page.tif"));
    if (!converted.isValid() || !ImportPdf(QString::fromLocal8Bit(path.c_str()), tiff, false, page, page)) {
      std::fprintf(stderr, "recognize: %s: PDF to Tiff conversion failed\n", path.c_str());
      return 1;
    }
    path = tiff.toLocal8Bit().toStdString();
    // The converted file holds just the page that was asked for, so from here on it is page 1:
    // page 7 of a PDF becomes page 1 of the temporary TIFF file.
    page = 1;
  }
  if (!scoreOut.empty()) return ScoreEnf(path, page, scoreOut);
  if (symbolsJson) return SymbolsJson(path, page);
  if (localizer) return LocalizerJson(path, page, boxes, stemCandidates, enf);
  if (textLines) return TextLinesJson(path, page, language);
  if (scanAdvice) return ScanAdviceJson(path, page, dpi);
  if (textJson) {
    // The page is copied into the options only now, because the PDF conversion above may have set
    // it back to 1.
    textOptions.page = page;
    textOptions.language = language;
    return TextJson(path, textOptions);
  }
  // One mode is certain to be set and the others have returned, so if it is not systems it must be
  // staves.
  return systems ? SystemsJson(path, page, enf) : StavesJson(path, page);
}
