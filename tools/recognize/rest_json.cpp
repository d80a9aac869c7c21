#include "rest_json.h"

#include "region_json.h"

#include <cstdio>
#include <memory>

#include "platform/testing/scoped_service.h"
#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/region_driver.h"
#include "recognition/symbols/rest_classifier.h"
#include "recognition/symbols/stemless_heads.h"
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

// The program's stemless head classifier, each region it took noted with its heads.
class RjRecordingHeads final : public CRegionClassifier {
 public:
  RjRecordingHeads(const RecognitionPage& page, std::vector<StemlessHeads>& out) : inner_(page), out_(out) {}
  bool Classify(RECT& box, int stave, int& a, int& b, CLocalizerBase& params) override {
    noteCount = 0;
    if (!inner_.Classify(box, stave, a, b, params)) return false;
    noteCount = inner_.noteCount;
    StemlessHeads heads{stave, box, {}};
    for (int i = 0; i < noteCount; ++i) {
      noteBoxes[i] = inner_.noteBoxes[i];
      noteCodes[i] = inner_.noteCodes[i];
      heads.heads.push_back({noteCodes[i], noteBoxes[i]});
    }
    out_.push_back(heads);
    return true;
  }

 private:
  CStemlessHeadClassifier inner_;
  std::vector<StemlessHeads>& out_;
};

class RjRecordingFactory final : public RegionClassifierFactory {
 public:
  RjRecordingFactory(std::vector<RestRegion>& out, std::vector<StemlessHeads>& heads) : out_(out), heads_(heads) {}
  std::unique_ptr<CRestClassifier> MakeRestClassifier(const RecognitionPage& page, int16_t*) override {
    return std::make_unique<RjRecordingClassifier>(page, out_);
  }
  std::unique_ptr<CRegionClassifier> MakeRegionClassifier(const RecognitionPage& page, int16_t*) override {
    return std::make_unique<RjRecordingHeads>(page, heads_);
  }

 private:
  std::vector<RestRegion>& out_;
  std::vector<StemlessHeads>& heads_;
};

}  // namespace

int RunRestRegionPass(const RecognitionPage& page, std::vector<RestRegion>& rests, std::vector<StemlessHeads>* heads) {
  std::vector<StemlessHeads> unused;
  RjRecordingFactory factory(rests, heads ? *heads : unused);
  ScopedService<RegionClassifierFactory> installed(SetRegionClassifierFactory, &factory);
  using namespace region_flags;
  return RunRegionDriver(page, kBands | kGaps | kRests | kPairs | (heads ? kRegions : 0u));
}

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

void PrintArpeggioPieces() {
  std::printf("  \"wavy_lines\": [");
  bool first = true;
  for (const auto& p : thePageLocalizer.arpeggioPieces) {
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
