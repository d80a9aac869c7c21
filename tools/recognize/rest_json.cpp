#include "rest_json.h"

#include "region_json.h"

#include <cstdio>
#include <memory>

#include "platform/testing/scoped_service.h"
#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/region_driver.h"
#include "recognition/symbols/rest_classifier.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"

namespace {

// The program's rest classifier, each acceptance noted with the stave asked.
class RjRecordingClassifier final : public CRestClassifier {
 public:
  RjRecordingClassifier(const RecognitionPage& page, std::vector<RestRegion>& out) : inner_(page), out_(out) {}
  bool Classify(RECT& box, int stave, int& kind, int& confidence) override {
    if (!inner_.Classify(box, stave, kind, confidence)) return false;
    out_.push_back(RestRegion{stave, kind, confidence, box});
    return true;
  }

 private:
  CStaveRestClassifier inner_;
  std::vector<RestRegion>& out_;
};

class RjRecordingFactory final : public RegionClassifierFactory {
 public:
  explicit RjRecordingFactory(std::vector<RestRegion>& out) : out_(out) {}
  std::unique_ptr<CRestClassifier> MakeRestClassifier(const RecognitionPage& page, int16_t*) override {
    return std::make_unique<RjRecordingClassifier>(page, out_);
  }

 private:
  std::vector<RestRegion>& out_;
};

}  // namespace

int RunRestRegionPass(const RecognitionPage& page, std::vector<RestRegion>& rests) {
  RjRecordingFactory factory(rests);
  ScopedService<RegionClassifierFactory> installed(SetRegionClassifierFactory, &factory);
  using namespace region_flags;
  return RunRegionDriver(page, kBands | kGaps | kRests | kPairs);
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

void PrintPedalLists() {
  std::printf("  \"pedals\": {\"down\": ");
  PrintMarkItems(thePageLocalizer.pedalDownList);
  std::printf(", \"release\": ");
  PrintMarkItems(thePageLocalizer.pedalReleaseList);
  std::printf("},\n");
}

void PrintPedalRecords(ScoreHeader* header, int row, int staves) {
  std::printf("  \"pedl\": [");
  bool first = true;
  ForEachPageRecord(header, row, staves, kKindPedl, [&](int s, uint8_t* rec) {
    std::printf("%s[%d, %d, %d]", first ? "" : ", ", s, record::Extent(rec)->left, rec[mark::kValue]);
    first = false;
  });
  std::printf("],\n");
}
