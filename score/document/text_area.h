// The text area at the end of a staff stream: strings of "text" records and lyric texts, each entry
// (string, zero, length word, style index word; little-endian) named by its key, the distance
// from the block end to its length word.
#pragma once

#include <cstdint>

// The entry's length word, or nullptr when the key names no whole entry inside the area.
uint8_t* TextAreaEntry(uint8_t* stream, int key);
// The entry's zero-terminated string and its length; nullptr for an invalid key.
char* TextAreaString(uint8_t* stream, int key, int* length);
int TextAreaGetStyle(uint8_t* stream, int key);  // -1 for an invalid key
void TextAreaSetStyle(uint8_t* stream, int key, int style);
// Adds an entry below the others and moves the 4-byte base under it; its key, 0 when the stream
// has too few free bytes.
int TextAreaAdd(uint8_t* stream, const char* text, int length, int style);
