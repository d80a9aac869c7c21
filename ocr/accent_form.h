// The decomposed spelling of the word dictionaries: an accented letter is stored as its base letter
// followed by an accent mark (^ ' ` " ,). Characters are single Windows-1252 bytes.
#pragma once

#include <string>
#include <string_view>

namespace ocr {

bool IsAccentMark(char c);
// Every accented letter of the table becomes base letter + mark; other bytes are copied.
std::string Decompose(std::string_view word);
// The accented letter of a base letter and a mark, or 0 when the pair is not one.
char Compose(char base, char mark);
// Every base + mark pair of the table becomes its accented letter; other bytes are copied.
std::string ComposeWord(std::string_view form);

}  // namespace ocr
