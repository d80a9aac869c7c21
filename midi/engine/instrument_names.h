// The twelve name sets of programs (sets 0-5) and drum notes (sets 6-11), the user's custom lists
// (sets 5 and 11) and the ".CIF" files that keep them.
#pragma once

#include <QString>
#include <array>
#include <string>

constexpr int kNameSetCount = 12;
constexpr int kCustomProgramSet = 5;
constexpr int kCustomDrumSet = 11;
constexpr int kCustomNameLength = 63;

struct InstrumentNameSet {
  int set;
  unsigned title;  // string id
  unsigned programFirstString;
  int programFirst, programCount;
  unsigned drumFirstString;
  int drumFirst, drumCount;
  bool emptyFlag;  // a drum note without a name reads as an empty text, else as its number
};

// The sets in order; set 11's drum range follows the custom drum names.
extern std::array<InstrumentNameSet, kNameSetCount> theInstrumentNameSets;
// 128 names each, Windows-1252, at most 63 characters.
extern std::array<std::string, 128> CustomProgramNames;
extern std::array<std::string, 128> CustomDrumNames;

// The name into buffer (cut to size - 1 characters); the length of the text.
int LookupProgramName(int program, char* buffer, int size, int set);
int LookupDrumName(int note, char* buffer, int size, int set);
int LoadNameSetTitle(char* buffer, int size, int set);
// The same as strings.
QString ProgramNameText(int program, int set);
QString DrumNameText(int note, int set);
// Whether the set names the program or note itself (rather than giving its number or nothing).
bool SetNamesProgram(int set, int program);
bool SetNamesDrum(int set, int note);

// A keyboard key's label under a name set: the custom drum name for set 11, the set's drum name
// inside its named range, else the note number ("%3u") for the plain numeric drum set and the note
// name with its octave ("C-5" for 60) for the others.
QString KeyLabelText(int note, int set);

void SetCustomProgramName(int index, const std::string& text);
void SetCustomDrumName(int index, const std::string& text);
// Custom programs from set 0, custom drums from set 7, then the custom drum range.
void BuildDefaultCustomNames();
// Set 11's first note and count from the non-empty custom drum names; unchanged when all are empty.
void UpdateCustomDrumRange();

// Writes both lists (the names of the two sets) as a ".CIF" file. 1, and the path becomes the
// "InstrNamesFile" value; 0 when the file cannot be written (an existing file is kept).
int WriteCustomNamesFile(int programSet, int drumSet, const QString& path);
// Reads both custom lists from a ".CIF" file (missing keys and sections read as empty names). 1,
// and the path becomes the "InstrNamesFile" value; 0, nothing changed, when the file cannot be read.
int ReadCustomNamesFile(const QString& path);
// Start-up: the file named by the setting, else the default lists.
void LoadCustomInstrumentNames(const QString& path);
