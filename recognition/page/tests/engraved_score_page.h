// An engraved fixture page made into a score page of one part: its staves found, its staff groups
// made the page's systems and its barlines assembled. The score store goes with the object.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "image/tiff_page.h"
#include "recognition/page/barline_assembly.h"
#include "recognition/page/page_setup.h"
#include "recognition/page/recognition_page.h"
#include "recognition/page/score_systems.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/score_store.h"

// Owns the store from construction to destruction, so it is released even when Load fails half
// way. The header h stays null until Load has found the staves.
struct EngravedScorePage {
  EngravedScorePage() = default;
  // The destructor destroys the store, so a copy would destroy the same store a second time.
  EngravedScorePage(const EngravedScorePage&) = delete;
  EngravedScorePage& operator=(const EngravedScorePage&) = delete;
  ~EngravedScorePage() {
    ScoreStoreDestroy(store);
  }

  // The steps build on each other: the staves come first, then the score with its page format, one
  // part and one page, then the systems, and last the barline records written into their staves.
  // The first step that fails ends the load with its reason.
  testing::AssertionResult Load(const std::string& path) {
    std::string error;
    if (!LoadTiffPage(path, 0, image, error)) return testing::AssertionFailure() << error;
    if (SetUpPageStaves(page, image.bits.data(), image.width, image.height, image.dpi) <= 0)
      return testing::AssertionFailure() << "no staves found";
    h = ScoreStoreInit(store);
    Put16(h->pageFormat, page_format::kSetMarker, 1);
    Put16(h->pageFormat, page_format::kDpi, page.dpi);
    Put16(h->pageFormat, page_format::kWidth, image.width);
    Put16(h->pageFormat, page_format::kHeight, image.height);
    if (!ScoreInsertPart(store, h, kNextIndex, "Part", "P") || !ScoreInsertPage(store, h, kNextIndex))
      return testing::AssertionFailure() << "the score could not be made";
    if (GroupStavesIntoSystems(store, h, page) != 1) return testing::AssertionFailure() << "no systems";
    // The last argument 0 leaves the ending numbers out of the barline records.
    if (AssemblePage(page, store, h, 0) != 1) return testing::AssertionFailure() << "the page was not assembled";
    return testing::AssertionSuccess();
  }

  TiffPage image;
  RecognitionPage page;
  ScoreStore* store = ScoreStoreCreate();
  ScoreHeader* h = nullptr;
};
