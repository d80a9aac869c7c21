// ItemList: a growable list of image records, in which the pages of an image file travel.
#pragma once

#include <cstdint>

#include "image/image_record.h"

// Never leaves memory: its pointer makes it larger than the 32-bit layout.
struct ItemList {
  int32_t count;         // records in use
  int32_t capacity;      // allocated slots
  ImageRecord** items;   // owned records, each owning its bitmap
};

constexpr int kImageListGrowth = 128;

ItemList* NewImageList();  // empty, no array; nullptr when memory runs out
int GetListCount(const ItemList* list);
ImageRecord* GetListItem(const ItemList* list, int index);  // nullptr outside 0 .. count − 1
int GrowImageList(ItemList* list);
// Appends a new heap record holding `record`'s fields; the new record takes over the bitmap, so
// the caller must no longer free it through `record`. 0, or -1 when memory runs out.
int PutInShell(ItemList* list, const ImageRecord* record);
void FreeImageList(ItemList* list);
