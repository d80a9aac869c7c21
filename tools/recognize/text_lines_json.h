// --text-lines-json: the text lines and words of a zone image.
#pragma once

#include <string>

// Prints the JSON of the zone's lines; 0, or 1 when the image cannot be read.
int TextLinesJson(const std::string& path, int page, int language);
// The language code of a name (english, french, dutch), 0 for another.
int LanguageOfName(const std::string& name);
// A JSON string (UTF-8, quoted) of CP1252 text.
std::string Quoted(const std::string& text);
