/*
 * Records what the installed classifiers accept while recognition runs, then prints it as JSON
 * members along with the wavy lines, pedal lists and pedal records. RecordingClassifierFactory
 * wraps each classifier its inner factory makes, and the wrappers append to the factory's rests
 * and heads. Those lists are complete only once classification has finished, so printing comes
 * after it.
 */
#include "rest_json.h"

#include "region_json.h"

#include <cstdio>
#include <memory>

#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/region_driver.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"

namespace {

// An installed rest classifier, each acceptance noted with the stave asked.
class RjRecordingClassifier final : public CRestClassifier {
 public:
  RjRecordingClassifier(std::unique_ptr<CRestClassifier> inner, std::vector<RestRegion>& out)
      : inner_(std::move(inner)), out_(out) {}
  // The inner classifier decides alone, and a refusal leaves no entry. The box, kind and
  // confidence are references, so the entry is made after the call and holds the values the inner
  // classifier left in them.
  bool Classify(RECT& box, int stave, int& kind, int& confidence) override {
    if (!inner_->Classify(box, stave, kind, confidence)) return false;
    out_.push_back(RestRegion{stave, kind, confidence, box});
    return true;
  }

 private:
  std::unique_ptr<CRestClassifier> inner_;
  // Not owned: the list must outlive this classifier. Classifiers made by the same factory share
  // it, so entries stand in the order of acceptance.
  std::vector<RestRegion>& out_;
};

// An installed region classifier, each region it took noted with its heads.
class RjRecordingHeads final : public CRegionClassifier {
 public:
  RjRecordingHeads(std::unique_ptr<CRegionClassifier> inner, std::vector<StemlessHeads>& out)
      : inner_(std::move(inner)), out_(out) {}
  bool Classify(RECT& box, int stave, int& a, int& b, CLocalizerBase& params) override {
    // Cleared first so that a refused region leaves no count from the previous one.
    noteCount = 0;
    if (!inner_->Classify(box, stave, a, b, params)) return false;
    // The caller sees only this wrapper, so the inner classifier's results have to be copied into
    // the wrapper's own note fields as well as into the list.
    noteCount = inner_->noteCount;
    StemlessHeads heads{stave, box, {}};
    // Copies at most kRegionNotes notes. A count of 3 gives three pairs, each with the code first
    // and the box second, the order PrintStemlessHeads reads them in.
    for (int i = 0; i < noteCount && i < kRegionNotes; ++i) {
      noteBoxes[i] = inner_->noteBoxes[i];
      noteCodes[i] = inner_->noteCodes[i];
      heads.heads.push_back({noteCodes[i], noteBoxes[i]});
    }
    out_.push_back(heads);
    return true;
  }

 private:
  std::unique_ptr<CRegionClassifier> inner_;
  std::vector<StemlessHeads>& out_;
};

}  // namespace

std::unique_ptr<CRestClassifier> RecordingClassifierFactory::MakeRestClassifier(const RecognitionPage& page,
                                                                                int16_t* columns) {
  auto inner = inner_.MakeRestClassifier(page, columns);
  // A null from the inner factory is passed on as null, so the caller gets the same answer as
  // without recording and no wrapper is built around nothing.
  if (!inner) return nullptr;
  return std::make_unique<RjRecordingClassifier>(std::move(inner), rests);
}

std::unique_ptr<CRegionClassifier> RecordingClassifierFactory::MakeRegionClassifier(const RecognitionPage& page,
                                                                                    int16_t* columns) {
  auto inner = inner_.MakeRegionClassifier(page, columns);
  if (!inner) return nullptr;
  return std::make_unique<RjRecordingHeads>(std::move(inner), heads);
}

// With no regions the brackets are still written, so the member stays a valid empty array. A
// region without heads likewise prints an empty "heads".
void PrintStemlessHeads(const std::vector<StemlessHeads>& regions) {
  std::printf("  \"stemless_heads\": [");
  for (size_t i = 0; i < regions.size(); ++i) {
    const StemlessHeads& r = regions[i];
    std::printf("%s\n    {\"stave\": %d, \"region\": [%d, %d, %d, %d], \"heads\": [", i ? "," : "", r.stave,
                r.region.left, r.region.top, r.region.right, r.region.bottom);
    for (size_t k = 0; k < r.heads.size(); ++k) {
      const RECT& b = r.heads[k].second;
      std::printf("%s[%d, [%d, %d, %d, %d]]", k ? ", " : "", r.heads[k].first, b.left, b.top, b.right, b.bottom);
    }
    std::printf("]}");
  }
  std::printf("\n  ],\n");
}

void PrintArpeggioPieces(const CPageLocalizer& loc) {
  std::printf("  \"wavy_lines\": [");
  bool first = true;
  for (const auto& p : loc.arpeggioPieces) {
    std::printf("%s[%d, [%d, %d, %d, %d]]", first ? "" : ", ", p.stave, p.box.left, p.box.top, p.box.right,
                p.box.bottom);
    first = false;
  }
  std::printf("],\n");
}

void PrintRestRegions(const std::vector<RestRegion>& rests) {
  std::printf("  \"rest_regions\": [");
  for (size_t i = 0; i < rests.size(); ++i) {
    const RestRegion& r = rests[i];
    std::printf("%s\n    {\"stave\": %d, \"type\": %d, \"confidence\": %d, \"box\": [%d, %d, %d, %d]}", i ? "," : "",
                r.stave, r.kind, r.confidence, r.box.left, r.box.top, r.box.right, r.box.bottom);
  }
  std::printf("\n  ],\n");
}

// PrintMarkItems writes only the array, so the keys and the braces around both lists are written
// here.
void PrintPedalLists(const CPageLocalizer& loc) {
  std::printf("  \"pedals\": {\"down\": ");
  PrintMarkItems(loc.pedalDownList);
  std::printf(", \"release\": ");
  PrintMarkItems(loc.pedalReleaseList);
  std::printf("},\n");
}

void PrintPedalRecords(ScoreHeader* header, int row, int staves) {
  std::printf("  \"pedl\": [");
  bool first = true;
  ForEachPageRecord(header, row, staves, kKindPedl, [&](int s, uint8_t* rec) {
    // The value is a single byte widened to int, so it prints as 0 to 255.
    std::printf("%s[%d, %d, %d]", first ? "" : ", ", s, record::Extent(rec)->left, rec[mark::kValue]);
    first = false;
  });
  std::printf("],\n");
}
