// Building .wdc files from word lists (for the dictionary generator and tests).
#pragma once

#include <string>
#include <vector>

namespace ocr {

// The bytes of a .wdc file holding the given decomposed forms (Windows-1252, no byte 0xFF, not
// empty), with equal word endings shared. Empty with `error` set when a form is unusable or the
// graph needs more records than the indexes address.
std::string BuildDictionary(std::vector<std::string> forms, std::string* error);

}  // namespace ocr
