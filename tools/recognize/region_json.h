// The region driver's part of --localizer-json: the boxes cut, the mark lists' items and the
// "dyns" records written into the score.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "recognition/symbols/region_driver.h"

struct ScoreHeader;
class CMarkList;
class CMarkLists;

void PrintRegionBoxes(const std::vector<RegionBox>& boxes);
// A mark list's items: [stave, [box], distance] each.
void PrintMarkItems(const CMarkList& list);
void PrintMarkLists(const CMarkLists& lists);
// Every record of the kind on the row's page, staff by staff.
void ForEachPageRecord(ScoreHeader* header, int row, int staves, int kind,
                       const std::function<void(int staff, uint8_t* record)>& visit);
// Every "dyns" record of the row's page, staff by staff: [staff, x, value, velocity].
void PrintDynamicRecords(ScoreHeader* header, int row, int staves);
