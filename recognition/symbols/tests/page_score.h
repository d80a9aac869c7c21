// A page fixture handed to the page driver as the score document does it, and the score of one
// part that the page is recognised into.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "image/packed_dib.h"
#include "image/tiff_page.h"
#include "recognition/page/page_job.h"
#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/page_driver.h"
#include "recognition/symbols/recognition_context.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/score_blocks.h"
#include "score/model/score_store.h"
#include "score/model/staff_stream.h"

// A TIFF fixture as the score document hands it over: the packed image with its resolution.
struct TestPageJob {
  testing::AssertionResult Load(const std::string& name) {
    TiffPage image;
    std::string error;
    // A name of the test data, or a path.
    const std::string path = name.front() == '/' ? name : std::string(ORVANTA_TEST_DATA) + "/" + name + ".tif";
    if (!LoadTiffPage(path, 0, image, error))
      return testing::AssertionFailure() << error;
    packed = PackPageImage(image.width, image.height, image.dpi, image.bits.data());
    job.image = BilevelPageImageOf(packed.data());
    job.pageNumber = 1;
    return testing::AssertionSuccess();
  }
  std::vector<uint8_t> packed;
  PageJobRecord job;
};

// A score of one part, row 0 in the part, for the page driver to add its page to, and the session
// that recognises into it (the program's stages and classifiers unless a test sets others).
struct TestOnePartScore {
  TestOnePartScore() {
    header = ScoreStoreInit(store);
    Put16(header->pageFormat, page_format::kSetMarker, 1);
    Put16(header->pageFormat, page_format::kDpi, 300);
    ok = ScoreInsertPart(store, header, kNextIndex, "Part", "P") != 0;
  }
  ~TestOnePartScore() {
    ScoreStoreDestroy(store);
  }
  // Recognises the page fixture into the score in the session.
  testing::AssertionResult Recognize(const std::string& name) {
    TestPageJob page;
    if (auto r = page.Load(name); !r) return r;
    if (RecognizePage(context, store, header, &page.job) != 1)
      return testing::AssertionFailure() << name << " not recognised";
    return testing::AssertionSuccess();
  }
  // Records of the kind on the staves of the current page.
  int Count(int kind) {
    int n = 0;
    for (int s = 0; SeekPageStaff(header, 0, s) == 1; ++s) {
      uint8_t* stream = CursorStream(header, 0);
      int at = 0;
      for (uint8_t* rec = stream ? StreamRecordAt(stream, 0) : nullptr; rec; rec = StreamStepRecord(stream, &at))
        n += RecordGetKind(rec) == kind;
    }
    return n;
  }
  ScoreStore* store = ScoreStoreCreate();
  ScoreHeader* header = nullptr;
  bool ok = false;
  RecognitionContext context;
};

// A stem record read back from a staff stream: its rectangle on the page, the beams at it and the
// beam group it belongs to (staff and identifier; identifier -1 when unbeamed), and its notes.
struct WrittenStem {
  double l = 0, t = 0, r = 0, b = 0;
  int beams = 0;
  int duration = 0, dots = 0;  // bytes 16 and 17
  std::pair<int, int> group{-1, -1};
  std::vector<int> steps;        // its notes' staff positions (byte 9), in stream order
  std::vector<int> accidentals;  // and their accidentals (byte 12)
};

// Every stem of the score's page, in stream order staff by staff. A beam group whose start record
// and continuations disagree (stem count, indexes in stream order, a continuation without its
// start) counts in `malformed`.
inline std::vector<WrittenStem> ReadWrittenStems(ScoreHeader* header, int* malformed) {
  std::vector<WrittenStem> out;
  *malformed = 0;
  for (int s = 0; SeekPageStaff(header, 0, s) == 1; ++s) {
    const ShortRect staff = *CursorGetStaffRect(header, 0);
    uint8_t* stream = CursorStream(header, 0);
    std::map<int, std::pair<int, int>> open;  // identifier: stem count, stems seen
    int at = 0;
    for (uint8_t* rec = stream ? StreamRecordAt(stream, 0) : nullptr; rec; rec = StreamStepRecord(stream, &at)) {
      const int kind = RecordGetKind(rec);
      if (kind == kKindStem) {
        const ShortRect& e = *record::Extent(rec);
        WrittenStem stem;
        stem.l = e.left + staff.left;
        stem.t = e.top + staff.top;
        stem.r = e.right + staff.left;
        stem.b = e.bottom + staff.top;
        stem.beams = std::max(rec[stem::kBeamLines] >> 4, rec[stem::kBeamLines] & 0x0F);
        stem.duration = rec[stem::kDuration];
        stem.dots = rec[stem::kDots];
        out.push_back(stem);
      } else if (kind == kKindNote && !out.empty()) {
        out.back().steps.push_back(rec[note::kStep]);
        out.back().accidentals.push_back(rec[note::kAccidental]);
      } else if (kind == kKindBeam && !out.empty()) {
        const int id = GetU16(rec, beam::kId);
        *malformed += open.count(id) != 0;
        open[id] = {rec[beam::kStemCount], 1};
        out.back().group = {s, id};
      } else if (kind == kKindBeamCont && !out.empty()) {
        const int id = GetU16(rec, beam_cont::kId);
        const auto o = open.find(id);
        if (o == open.end() || rec[beam_cont::kIndex] != o->second.second ||
            rec[beam_cont::kStemCount] != o->second.first) {
          ++*malformed;
          continue;
        }
        ++o->second.second;
        out.back().group = {s, id};
      }
    }
    for (const auto& [id, o] : open) *malformed += o.first != o.second;
  }
  return out;
}

// The written stem whose page rectangle holds the point (within half a space), the nearest
// middle first; -1 when none.
inline int MatchWrittenStem(const std::vector<WrittenStem>& stems, double x, double y, double spacing) {
  const double g = spacing / 2;
  int best = -1;
  double bestDistance = 0;
  for (size_t i = 0; i < stems.size(); ++i) {
    const WrittenStem& s = stems[i];
    if (x < s.l - g || x > s.r + g || y < s.t - g || y > s.b + g) continue;
    const double d = std::abs((s.l + s.r) / 2 - x) + std::abs((s.t + s.b) / 2 - y);
    if (best < 0 || d < bestDistance) {
      best = static_cast<int>(i);
      bestDistance = d;
    }
  }
  return best;
}

// The page fixture recognised into a new score of one part (with the classifiers given, else the
// program's), and the stems written read back; fails on malformed beam records.
inline testing::AssertionResult RecognizeAndReadStems(const std::string& name, std::vector<WrittenStem>* stems,
                                                      RegionClassifierFactory* classifiers = nullptr) {
  TestOnePartScore score;
  if (!score.ok) return testing::AssertionFailure() << "no score";
  score.context.SetClassifiers(classifiers);
  if (auto r = score.Recognize(name); !r) return r;
  int malformed = 0;
  *stems = ReadWrittenStems(score.header, &malformed);
  if (malformed) return testing::AssertionFailure() << malformed << " malformed beam records on " << name;
  return testing::AssertionSuccess();
}
