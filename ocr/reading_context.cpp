/*
 * Finds the calling thread's reading: the innermost ReadingScope's context, else one the thread
 * owns. Scopes must end in reverse order, as each restores its predecessor.
 */
#include "ocr/reading_context.h"

namespace ocr {
namespace {

thread_local ReadingContext* t_current = nullptr;

}  // namespace

ReadingContext::~ReadingContext() { ClearWordCaches(caches); }

ReadingContext& Reading() {
  if (t_current) return *t_current;
  thread_local ReadingContext own;
  return own;
}

ReadingScope::ReadingScope(ReadingContext& reading) : previous_(t_current) { t_current = &reading; }

ReadingScope::~ReadingScope() { t_current = previous_; }

}  // namespace ocr
