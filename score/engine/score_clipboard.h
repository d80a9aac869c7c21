// The score clipboard block "EMFD": the text styles the copied texts use, then a part, a run of
// systems or the marked records of staves, and a closing zero byte. The writer (copy of the
// selection), the check of a block read from the clipboard, the style table reader and the paste
// of parts and systems as raw blocks renumbered into the target score.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

#include "score/model/score_store.h"

class CScoreEngine;
class CTextStyleList;

namespace emfd {
constexpr char kFormat[] = "EMFD";
constexpr int kStyleSize = 132;
constexpr int kScoreDataSize = 98 + 13320 + 7136;  // staff kinds, instruments, part from its staff table
constexpr int kPartDataOffset = 98 + 13320;
constexpr int kPartDataSize = 7136;
constexpr int kPartElement = 1 + kScoreDataSize + 7570;
constexpr int kPageElement = 1 + 430;
constexpr int kFirstSystemElement = 1 + 2 + 1 + kScoreDataSize + 596;
constexpr int kSystemElement = 1 + 596;
constexpr int kRecordsHeader = 11;   // kind, staff height, first clef, first key
constexpr int kRecordsTrailer = 16;  // zero bytes: a record of no known kind
enum Kind : uint8_t { kEnd = 0, kRecords = 1, kStaff = 2, kSystem = 3, kPage = 4, kPart = 5 };
// Index maps filled by the score data merge and build.
struct IndexMaps {
  int kinds[16];
  int instruments[256];
  int staves[36];
};
}  // namespace emfd

static_assert(emfd::kScoreDataSize == 20554 && emfd::kPartElement == 28125 && emfd::kFirstSystemElement == 21154);

// 1 when the clipboard holds an "EMFD" block.
int ClipboardHasScore();

// Copies the selection of the store's current header to the clipboard: a marked part, the marked
// systems of the part, or the marked records of the staves of row 0's system. The block size, 0
// when nothing was marked or the clipboard refused the block.
int ClipboardCopySelection(ScoreStore* store);
// The whole block the copy would write, without handing it to the clipboard (empty when nothing is
// marked).
QByteArray ClipboardBuildSelectionBlock(ScoreHeader* header);

// The style table of the header's engine at the block's start, used bits cleared; its size, 0
// when skip is set or no engine works on the header.
int ClipboardWriteStyleTable(ScoreHeader* header, QByteArray& block, bool skip);
// Rewrites the kind, voice instrument and (with a staff map) identifier bytes of a staff table.
void StaffTableRemap(uint8_t* table, const int* kindMap, const int* instrumentMap, const int* staffMap);
// The score data block (staff kinds, instruments, part tables) of row 0's part reduced to what its
// marked systems use; the maps give each old index its new one.
int ClipboardBuildScoreData(ScoreHeader* header, uint8_t* destination, emfd::IndexMaps* maps);
// Offset of the first marked record other than barlines, key signatures, "sbeg", "send" and
// repeats; -1 when none.
int StaffFirstMarkedRecord(const uint8_t* stream);
// Writes (destination given) or measures the marked records of a stream of the row from an offset,
// stems taking their notes, beams and ties along; x made relative to base x. The record bytes.
int StaffWriteMarkedRecords(CScoreEngine* engine, int row, uint8_t* stream, int start, int baseX,
                            QByteArray* destination);

// Checks the whole block as it came from the clipboard (sizes, counts, records); an empty string
// when it can be pasted, else what is wrong.
QString ClipboardCheckBlock(const QByteArray& block);
// Reads the style table into the clipboard style list; with an engine, used styles missing from
// the engine's list are appended and mapped. The first content kind, the offset after it set; -1
// for a block too short for its table.
int ClipboardReadStyles(CScoreEngine* engine, const QByteArray& block, int* contentOffset);
// The score style index of a clipboard style, 0 when it has none.
int ClipboardStyleIndex(int clipboardIndex);
// The clipboard style list of the last copy or read.
const CTextStyleList& ClipboardStyles();

// Merges a block's staff kinds and instruments into the header and matches its part's staves with
// row 0's part; with check, -1 when the score has several parts and the staves differ in count,
// name or short name. The score data size otherwise.
int ClipboardMergeScoreData(ScoreHeader* header, const uint8_t* data, emfd::IndexMaps* maps, bool check);
// Merges a pasted staff-kind table (a kind already present is reused, a new one added while the
// table has room, else mapped to a close kind or kind 0) and instrument table into the header, takes
// the kind and voice instrument bytes of the pasted part block's staff table through the maps, and
// matches its staves with row 0's part (definitions added where none matches). 1.
int MergePastedStaffKinds(ScoreHeader* header, const uint8_t* kinds, const uint8_t* instruments, uint8_t* part,
                          emfd::IndexMaps* maps);

// The lyric option of pasted chord columns (off: pasted columns carry no lyrics).
void SetPasteKeepsLyrics(bool on);
bool PasteKeepsLyrics();

// One staff element (kind byte at *position) after row 0's staff; 1, 0 when no staff could be
// inserted.
int PasteStaffStream(ScoreHeader* header, const QByteArray& block, int* position, const uint32_t* voiceFlags);
// A part element at *position as a new part after (kNextIndex) or before (-1) row 0's part with its
// pages, systems and staves; 1, 0 on failure.
int PastePart(ScoreStore* store, ScoreHeader* header, const QByteArray& block, int position, int where,
              const uint32_t* voiceFlags);
// A run of systems (element at *position) before or after row 0's system by the drop point's y;
// 1 done, -1 an insertion failed, 0 when the systems do not fit row 0's part.
int PasteSystems(ScoreStore* store, ScoreHeader* header, const QByteArray& block, int position, int dropY,
                 const uint32_t* voiceFlags);
