/*
 * Keeps image records in an array of pointers that grows in fixed steps, and frees the records
 * together with the list. PutInShell is the way in: it grows the array when full, then stores a
 * heap copy of the record's fields.
 */
#include "image/image_list.h"

#include "image/library_report.h"

ItemList* NewImageList() { return static_cast<ItemList*>(ImgAllocate(sizeof(ItemList))); }

int GetListCount(const ItemList* list) { return list ? list->count : 0; }

ImageRecord* GetListItem(const ItemList* list, int index) {
  if (!list || index < 0 || index >= list->count) return nullptr;
  return list->items[index];
}

int GrowImageList(ItemList* list) {
  const int capacity = list->capacity + kImageListGrowth;
  // Held in a local first, so on failure the list keeps its old array and capacity.
  auto* items = static_cast<ImageRecord**>(ImgReallocate(list->items, sizeof(ImageRecord*) * capacity));
  if (!items) {
    ReportLibraryError("AddImage", "Out of memory");
    return IMG_FAILURE;
  }
  list->items = items;
  list->capacity = capacity;
  return IMG_OK;
}

int PutInShell(ItemList* list, const ImageRecord* record) {
  if (!list || !record) return IMG_FAILURE;
  try {
    // With 128 slots in use, the 129th record raises the capacity to 256.
    if (list->count >= list->capacity && GrowImageList(list) != IMG_OK) return IMG_FAILURE;
    ImageRecord* copy = ImgNewEmpty();
    if (!copy) {
      ReportLibraryError("PutInShell", "Out of memory");
      return IMG_FAILURE;
    }
    *copy = *record;
    list->items[list->count++] = copy;
    return IMG_OK;
  } catch (const ImageLibraryAbort&) {
    // An abort thrown on the way becomes an ordinary failure code for the caller.
    return IMG_FAILURE;
  }
}

void FreeImageList(ItemList* list) {
  if (!list) return;
  for (int i = 0; i < list->count; ++i) ImgDelete(list->items[i]);
  ImgFreeMemory(list->items);
  ImgFreeMemory(list);
}
