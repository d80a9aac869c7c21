/*
 * Runs a list of part and page entries through page recognition and assembles the results into one
 * score. The host's prepare step drives two nested loops: 1 opens a part, 2 delivers a page for
 * it, and another value ends the run. Each recognised page is fitted to its minimum size, and its
 * format is remembered so that the part and the score header can take over the last one. When a
 * part's pages are done, its staves are matched across all systems, which needs every page in
 * place. Cursor row 0 is shared by all these steps, so each must leave it at the depth the next
 * one expects. Two guard objects restore the store's modes and close the dialog on each return.
 */
#include "recognition/symbols/batch_recognition.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/resources.h"
#include "platform/service_slot.h"
#include "recognition/page/page_job.h"
#include "recognition/symbols/page_driver.h"
#include "recognition/symbols/recognition_context.h"
#include "score/model/barline_cleanup.h"
#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/score_blocks.h"
#include "score/model/score_removal.h"
#include "score/model/score_store.h"
#include "platform/geometry.h"
#include "score/model/staff_definitions.h"
#include "score/model/undo_journal.h"

namespace {

BatchRecognitionHost g_brNullHost;
// The slot starts out with the null host, so a run without an installed host finds no entry
// instead of a null pointer.
ServiceSlot<BatchRecognitionHost> g_brHost{g_brNullHost};

// Playback re-rendering of the store's score (the others play on), undo and journal recording off
// for the run, on again on every way out.
struct brQuietScore {
  // The store must not be null; RecognizeImageFiles returns before building this guard when there
  // is no store or no current score.
  explicit brQuietScore(ScoreStore* store) : store(store) {
    PlaybackBridge().EnableStorePlayback(store, 0);
    StoreSetRecordMode(store, 0);
    StoreSetUndoEnabled(store, 0);
  }
  ~brQuietScore() {
    PlaybackBridge().EnableStorePlayback(store, 1);
    StoreSetUndoEnabled(store, 1);
    StoreSetRecordMode(store, 1);
  }
  ScoreStore* store;
};

// The progress dialog, closed on every way out.
struct brProgress {
  explicit brProgress(BatchRecognitionHost& host) : host(host) { host.OpenProgress(LoadResString8(258)); }
  ~brProgress() { host.CloseProgress(); }
  BatchRecognitionHost& host;
};

// The format is addressed in 16-bit words, so word i lies at byte 2 * i.
int brWord(const uint8_t* format, int i) { return Get16(format, size_t(2 * i)); }
void brSetWord(uint8_t* format, int i, int v) { Put16(format, size_t(2 * i), static_cast<int16_t>(v)); }

// "Recognition of file: \n" NAME[, p.N] "\nPlease wait...".
std::string brProgressText(const PageJobRecord& job) {
  const char* path = job.path;
  const char* slash = std::strrchr(path, '/');
  std::string text = LoadResString8(24594) + (slash ? slash + 1 : path);
  if (job.pageNumber > 1) {
    char page[24];
    std::snprintf(page, sizeof page, ", p.%d", job.pageNumber);
    text += page;
  }
  return text + LoadResString8(24595);
}

// A new part after row 0's, with the entry's name.
int brInsertPart(ScoreStore* store, ScoreHeader* header, const char* name) {
  // The cursor is reset before the header is changed, so the part it stood in is noted first and
  // entered again for the insertion. -1 means it stood in none.
  const int stood = CursorGetDepth(header, 0) >= kDepthPart ? CursorGetPartIndex(header, 0) : -1;
  CursorReset(header, 0);
  Put16(header->pageFormat, 0, 1);
  const std::string full = LoadResString8(24699) + name;
  if (stood >= 0) CursorEnterPart(header, 0, stood);
  if (!ScoreInsertPart(store, header, kNextIndex, full.c_str(), name)) return -1;
  uint8_t* part = header->rows[0].partBlock;
  Put16(part + part_block::kPageFormat, 0, 1);
  Put16(part + part_block::kStaffTable, staff_table::kSet, 1);
  part[part_block::kFlags] = 8;
  part[part_block::kOptions] = 0x80;
  part[part_block::kName - 1] = 4;
  std::memset(header->title, 0, sizeof header->title);
  std::memset(header->composer, 0, sizeof header->composer);
  std::memset(part + part_block::kName, 0, part_block::kNameSize);
  // The field was zeroed just before and at most size - 1 bytes are copied, so a long name is cut
  // but still ends in a zero.
  std::strncpy(reinterpret_cast<char*>(part + part_block::kName), name, part_block::kNameSize - 1);
  return CursorGetPartIndex(header, 0);
}

}  // namespace

BatchRecognitionHost* SetBatchRecognitionHost(BatchRecognitionHost* host) { return g_brHost.Install(host); }
BatchRecognitionHost& TheBatchRecognitionHost() { return g_brHost.Get(); }

void FitRecognizedPage(ScoreHeader* header, const PageJobRecord& job) {
  uint8_t* format = CursorGetPageFormatSlot(header, 0);
  if (!format) return;
  const int unit = brWord(format, 3);
  const double k = unit == 3 ? 1.0 : unit == 2 ? 0.3937085375696372 : 0.03937085375696372;
  int resolution = brWord(format, 4);
  // A missing resolution would divide by zero below, so it is replaced by roughly 300 dots per
  // inch in the page's own unit.
  if (resolution == 0) resolution = unit == 3 ? 300 : unit == 2 ? 118 : 12;
  const double o = k / resolution;  // inches per pixel
  const int oldWidth = brWord(format, 6), oldHeight = brWord(format, 7);
  double f = o * oldWidth, g = o * oldHeight;
  // The page only grows: a smaller minimum has no effect, and a negative one counts as 0.
  f = std::max(f, std::max(0.0, job.minimumWidth));
  g = std::max(g, std::max(0.0, job.minimumHeight));
  const double t = 1.0 / o;
  // Half of the added pixels go to the left and top, rounded up for an odd number. Without growth
  // the term is 0.5, which the cast cuts to 0.
  const int v = static_cast<int>((t * (f - o * oldWidth) + 1) * 0.5);
  const int w = static_cast<int>((t * (g - o * oldHeight) + 1) * 0.5);
  brSetWord(format, 6, static_cast<int>(std::lround(t * f)));
  brSetWord(format, 7, static_cast<int>(std::lround(t * g)));
  // Words 10 and 11 move with the content horizontally, words 8 and 9 vertically.
  brSetWord(format, 10, brWord(format, 10) + v);
  brSetWord(format, 11, brWord(format, 11) + v);
  brSetWord(format, 8, brWord(format, 8) + w);
  brSetWord(format, 9, brWord(format, 9) + w);
  // The content stays centred.
  for (int sys = 0; sys < CursorGetSystemCount(header, 0); ++sys) {
    if (!CursorEnterSystem(header, 0, sys)) continue;
    // System and staff rectangles are both shifted by the full offset, so neither may be treated
    // as relative to the other.
    ShortRectOffset(CursorGetSystemRect(header, 0), v, w);
    for (int st = 0; st < CursorGetStaffCount(header, 0); ++st)
      if (CursorEnterStaff(header, 0, st)) {
        ShortRectOffset(CursorGetStaffRect(header, 0), v, w);
        CursorLeaveStaff(header, 0);
      }
    CursorLeaveSystem(header, 0);
  }
  // The pixel sizes stay as they are and only the resolution changes its unit: 118 per centimetre
  // becomes 299.7, stored as 300. This has to follow the size calculations, which use the old
  // unit.
  const double dpi = unit == 3 ? resolution : unit == 2 ? resolution * 2.53995 : resolution * 25.3995;
  brSetWord(format, 4, static_cast<int>(std::lround(dpi)));
  brSetWord(format, 3, 3);
  uint8_t* part = header->rows[0].partBlock;
  if (!part) return;
  uint8_t* partFormat = part + part_block::kPageFormat;
  brSetWord(partFormat, 3, 3);
  brSetWord(partFormat, 4, 300);
  brSetWord(partFormat, 5, 4);
  // The part's format is fixed at 300 dots per inch whatever the page's resolution, so its size is
  // derived from the inches: 8.5 gives 2550.
  brSetWord(partFormat, 6, static_cast<int>(std::lround(f * 300)));
  brSetWord(partFormat, 7, static_cast<int>(std::lround(g * 300)));
  // Of the parts, only the first takes the size class and orientation from the job; the page
  // itself takes them in each case.
  if (CursorGetPartIndex(header, 0) == 0) {
    brSetWord(partFormat, 1, job.staffSizeClass);
    brSetWord(partFormat, 2, job.orientation);
  }
  brSetWord(format, 1, job.staffSizeClass);
  brSetWord(format, 2, job.orientation);
}

// The bracket, brace and barline bits of a staff entry's group word (three bits each).
constexpr uint16_t kStaffGroupBits = 0x777;

// Works in two passes over the part: the first finds the largest number of staves in a system, the
// second matches each system onto that many part staves. The row must be at part depth or below
// and is left at the part.
void SetUpPartStaves(ScoreHeader* header, int row, int kind, bool fromTop) {
  uint8_t* part = CursorGetDepth(header, row) >= kDepthPart ? header->rows[row].partBlock : nullptr;
  if (!part) return;
  // Only the low four bits hold the kind; the upper flags are kept.
  part[part_block::kFlags] = static_cast<uint8_t>((part[part_block::kFlags] & 0xF0) | (kind & 0x0F));
  CursorLeavePage(header, row);
  header->tempo = static_cast<int16_t>(0xFF88);
  // The largest system of the part.
  int most = 0;
  for (int pg = 0; pg < CursorGetPageCount(header, row); ++pg) {
    if (!CursorEnterPage(header, row, pg)) continue;
    // A system that cannot be entered counts as 0 staves and so cannot affect the maximum.
    for (int sys = 0; sys < CursorGetSystemCount(header, row); ++sys) most = std::max(most, [&] {
        if (!CursorEnterSystem(header, row, sys)) return 0;
        const int n = CursorGetStaffCount(header, row);
        CursorLeaveSystem(header, row);
        return n;
      }());
    CursorLeavePage(header, row);
  }
  // The bound also protects the second pass, where the index into the part's table stays below
  // `most`.
  most = std::min<int>(most, int(staff_table::kMaxEntries));
  uint8_t* table = part + part_block::kStaffTable;
  // The old entries must be cleared, because a kind of 0 is what marks a part stave as not yet
  // filled further down.
  std::memset(table + staff_table::kEntries, 0, staff_table::kMaxEntries * staff_table::kEntrySize);
  Put16(table, staff_table::kSet, 1);
  Put16(table, staff_table::kCount, static_cast<int16_t>(most));
  for (int i = 0; i < most; ++i) {
    uint8_t* e = staff_table::Entry(table, i);
    e[staff_table::kId] = e[staff_table::kPosition] = static_cast<uint8_t>(i);
  }
  // Every system's staves onto the part's: from the bottom when new parts go to the top. The part
  // takes the bracket, brace and barline groups of its first largest system, so that the next copy
  // of the part's groups into the systems keeps what was recognised.
  bool grouped = false;
  for (int pg = 0; pg < CursorGetPageCount(header, row); ++pg) {
    if (!CursorEnterPage(header, row, pg)) continue;
    for (int sys = 0; sys < CursorGetSystemCount(header, row); ++sys) {
      if (!CursorEnterSystem(header, row, sys)) continue;
      uint8_t* systemTable = CursorGetStaffTable(header, row);
      const int n = systemTable ? std::min(CursorGetStaffCount(header, row), most) : 0;
      for (int k = 0; k < n; ++k) {
        // With 4 part staves, a system of 2 goes onto staves 2 and 3 when matched from the bottom,
        // and onto 0 and 1 when matched from the top.
        const int p = fromTop ? k : most - n + k;
        uint8_t* e = staff_table::Entry(systemTable, k);
        int staffKind = e[staff_table::kKind] & 0x0F;
        // A recognised kind of 0 becomes 7, so the part entry filled from it no longer looks
        // empty.
        if (!staffKind) staffKind = 7;
        e[staff_table::kKind] = static_cast<uint8_t>(staffKind);
        e[staff_table::kId] = static_cast<uint8_t>(p);
        std::memset(e + staff_table::kVoiceInstruments, 0, 4);
        uint8_t* partEntry = staff_table::Entry(table, p);
        // The first system that reaches a part stave decides its kind; later systems leave it
        // alone.
        if (!partEntry[staff_table::kKind]) partEntry[staff_table::kKind] = static_cast<uint8_t>(staffKind);
        if (!grouped && n == most) {
          const uint16_t groups = GetU16(e, staff_table::kGroups) & kStaffGroupBits;
          Put16(partEntry, staff_table::kGroups,
                static_cast<int16_t>((GetU16(partEntry, staff_table::kGroups) & ~kStaffGroupBits) | groups));
        }
      }
      // Set only after the whole system has been walked, so that each of its staves passes on its
      // group bits.
      if (n == most && n > 0) grouped = true;
      CursorLeaveSystem(header, row);
    }
    CursorLeavePage(header, row);
  }
  // Names and instruments.
  bool voices = true;
  if (most >= 1 && most <= 3) {
    // The row is chosen by the number of staves and the column by the stave: two staves get
    // instruments 0 and 1, three get 21, 0 and 1.
    static const int kInstruments[3][3] = {{9}, {0, 1}, {21, 0, 1}};
    for (int i = 0; i < most; ++i) StaffSetInstrument(header, row, i, kInstruments[most - 1][i]);
    part[part_block::kSystemType] = most == 1 ? 0 : 1;
    part[part_block::kAutoClef] = 1;
  } else {
    // A part with its own naming takes the name pattern from the resources and skips the voice
    // instruments below.
    const bool own = part[part_block::kSystemType] == 'o';
    for (int i = 0; i < most; ++i) {
      char name[32], shortName[16];
      if (own) {
        std::snprintf(name, sizeof name, LoadResString8(24698).c_str(), i + 1);
        std::snprintf(shortName, sizeof shortName, "P %d", i + 1);
      } else {
        std::snprintf(name, sizeof name, "Part %i", i + 1);
        std::snprintf(shortName, sizeof shortName, "Prt%i", i + 1);
      }
      StaffSetOwnNames(header, row, i, name, shortName);
    }
    voices = !own;
  }
  for (int i = 0; voices && i < most; ++i) {
    // All four voices of a stave get the instrument of its definition, which is why this comes
    // after the instruments are assigned.
    const uint8_t instrument = PartStaffDefinition(part, i)[staff_definition::kInstrument];
    std::memset(staff_table::Entry(table, i) + staff_table::kVoiceInstruments, instrument, 4);
  }
  CursorLeavePage(header, row);
}

// A page that is refused or fails does not end the run by itself; only a cancel, a part that
// cannot be added or a part without any usable page does. The part being worked on when the dialog
// is cancelled gets no report.
int RecognizeImageFiles(RecognitionContext& context, ScoreStore* store, std::vector<BatchPartReport>* report) {
  ScoreHeader* header = store ? StoreGetCurrentHeader(store) : nullptr;
  if (!header) return 0;
  BatchRecognitionHost& host = TheBatchRecognitionHost();
  host.LoadInstruments(header);
  brQuietScore quiet(store);
  PageJobRecord job;
  int prepared = host.PrepareImageRecognition(&job, 0, 0);
  int result = 0;
  {
    // The inner block closes the dialog before the cursor is placed, while the quiet mode lasts
    // until the function returns.
    brProgress progress(host);
    bool stopped = false;
    while (prepared == 1 && !stopped) {
      BatchPartReport part;
      part.name = job.path;
      const int partIndex = brInsertPart(store, header, job.path);
      if (partIndex < 0) return -1;
      // Comparing with this count later tells whether the part gained a page.
      const int resultBefore = result;
      uint8_t lastFormat[page_format::kSize] = {};
      bool haveFormat = false, retry = false;
      // This overwrites the job, whose path was the part's name until now; the report and the new
      // part have already taken it.
      prepared = host.PrepareImageRecognition(&job, kNextIndex, 0);
      while (prepared == 2) {
        if (!host.ProgressPos(0) || !host.ProgressText(brProgressText(job))) return -1;
        job.skewOut = 0;
        // Refusal for skew is allowed on the first attempt only. The rotated page is read with it
        // switched off, so that it is not sent back for rotation again.
        job.allowSkewRefusal = retry ? 0 : 1;
        retry = false;
        const int pagesBefore = CursorGetPageCount(header, 0);
        const int recognised = RecognizePage(context, store, header, &job);
        if (recognised == 1) {
          host.TakeHeadWidth(job.headWidthOut);
        } else {
          // The page added for it goes (a page image refused before that added none).
          if (CursorGetPageCount(header, 0) > pagesBefore) ScoreDeletePage(store, header);
          // A skew measure leads straight to another attempt, without asking the user and without
          // counting a failure.
          if (job.skewOut != 0) {
            retry = true;
            ++part.retried;
          } else if (host.AskPageFailed(LoadResString8(24596), LoadResString8(24597))) {
            ++part.failed;
          } else {
            // Cancel: the run stops; the pages done stay.
            ++part.failed;
            stopped = true;
          }
        }
        result += recognised == 1 ? 1 : 0;
        part.recognised += recognised == 1 ? 1 : 0;
        if (!host.ProgressPos(1000)) return -1;
        if (recognised == 1) {
          // The fit comes before the copy, so the remembered format has the enlarged size and the
          // new resolution. Each later page replaces it.
          FitRecognizedPage(header, job);
          if (const uint8_t* format = CursorGetPageFormat(header, 0)) {
            std::memcpy(lastFormat, format, sizeof lastFormat);
            haveFormat = true;
          }
          CursorLeaveSystem(header, 0);
        }
        // Leaving here fetches no further entry, but the part is still finished below with the
        // pages it has.
        if (stopped) break;
        prepared = retry ? host.PrepareImageRecognition(&job, job.skewOut, 1)
                         : host.PrepareImageRecognition(&job, kNextIndex, 0);
        // If the rotated page cannot be delivered, the retry is dropped together with the page
        // loop.
        if (retry && prepared != 2) retry = false;
      }
      if (report) report->push_back(part);
      // The part's end.
      CursorLeaveSystem(header, 0);
      const bool empty = result == resultBefore;
      // Nothing recognised so far, or an empty part that is the only one, means there is no score
      // to keep.
      if (result == 0 || (empty && ScoreGetPartCount(header) <= 1)) {
        CursorLeavePage(header, 0);
        ScoreDeletePart(store, header);
        return -1;
      }
      if (empty) {
        // A part without a page among others goes.
        CursorLeavePage(header, 0);
        ScoreDeletePart(store, header);
        continue;
      }
      CursorLeavePage(header, 0);
      // The part's block is written while the cursor is in the part, the header's format after
      // leaving it; the part is then entered again for the staves.
      if (haveFormat) std::memcpy(header->rows[0].partBlock + part_block::kPageFormat, lastFormat, sizeof lastFormat);
      CursorLeavePart(header, 0);
      if (haveFormat) std::memcpy(header->pageFormat, lastFormat, sizeof lastFormat);
      CursorEnterPart(header, 0, partIndex);
      SetUpPartStaves(header, 0, 8, context.options.partsFromTop);
      if (CursorEnterPage(header, 0, 0) && CursorEnterSystem(header, 0, 0) && CursorEnterStaff(header, 0, 0)) {
        FillEmptyMeasuresWithRests(1);
        CursorLeavePart(header, 0);
        CursorEnterPart(header, 0, partIndex);
        if (CursorEnterPage(header, 0, 0) && CursorEnterSystem(header, 0, 0)) CursorEnterStaff(header, 0, 0);
      }
    }
  }
  // Afterwards rows 0 and 1 both stand on the first staff of the first part. If that staff cannot
  // be entered the result is -1, even when pages were recognised.
  CursorReset(header, 0);
  if (!CursorEnterPart(header, 0, 0) || !CursorEnterPage(header, 0, 0) || !CursorEnterSystem(header, 0, 0) ||
      !CursorEnterStaff(header, 0, 0))
    return -1;
  CursorCopyPosition(header, 0, 1);
  return result;
}
