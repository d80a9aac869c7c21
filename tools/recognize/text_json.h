// --text-json: the words of a page as the text recognizer reads them, line by line.
#pragma once

#include <string>

#include "platform/win_types.h"

struct TextJsonOptions {
  int page = 1;
  int language = 1;
  bool hasArea = false;
  RECT area{};
  bool events = false;
  std::string dumpZones;  // folder for the final zones' images (library trace on)
};

// Prints the JSON of the page's text lines; 0, or 1 when the image cannot be read.
int TextJson(const std::string& path, const TextJsonOptions& options);
// The page's resolution through the program's one check (a page outside its range is read at the
// resolution its staves suggest, else at the fallback, with one line on the standard error stream);
// the page takes the resolution returned.
struct ImageRecord;
int CheckTextPageResolution(ImageRecord* page);
// Reads "X,Y,W,H" into a rectangle; false when it is not four numbers with a positive size.
bool ParseArea(const std::string& text, RECT* area);
