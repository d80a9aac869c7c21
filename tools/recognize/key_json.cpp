/*
 * Prints start keys and the clef, key and time signature records of one row as pieces of JSON,
 * each beginning with a comma to continue an object the caller has opened.
 */
#include "key_json.h"

#include <cstdio>

#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/staff_stream.h"

void PrintStartKeys(const std::vector<int>& keys) {
  std::printf(",\n  \"start_keys\": [");
  for (size_t i = 0; i < keys.size(); ++i) std::printf("%s%d", i ? ", " : "", keys[i]);
  std::printf("]");
}

void PrintSignRecords(ScoreHeader* header, int row, int staves) {
  std::printf(",\n  \"sign_records\": [");
  bool first = true;
  for (int s = 0; s < staves; ++s) {
    // A staff that cannot be found is left out, so the staff number in each entry, not its place
    // in the list, tells where it belongs.
    if (SeekPageStaff(header, row, s) != 1) continue;
    uint8_t* stream = CursorStream(header, row);
    int at = 0;
    // StreamStepRecord moves the offset on and ends the loop with null; a missing stream gives no
    // rounds at all.
    for (uint8_t* rec = stream ? StreamRecordAt(stream, 0) : nullptr; rec; rec = StreamStepRecord(stream, &at)) {
      const int kind = RecordGetKind(rec);
      const int x = record::Extent(rec)->left;
      const char* sep = first ? "" : ", ";
      if (kind == kKindClef) std::printf("%s[%d, \"clef\", %d, %d]", sep, s, x, rec[clef::kValue]);
      else if (kind == kKindKysg) std::printf("%s[%d, \"key\", %d, %d, %d]", sep, s, x, rec[key_sig::kType], rec[key_sig::kCount]);
      else if (kind == kKindTmsg)
        std::printf("%s[%d, \"time\", %d, %d, %d]", sep, s, x, rec[time_sig::kNumerator], rec[time_sig::kDenominator]);
      else continue;
      // Reached only after an entry was printed, so skipped records before the first one cause no
      // stray comma.
      first = false;
    }
  }
  std::printf("]");
}
