// The music font: which version is installed, its registration with the font database, and the
// style fonts ("Times New Roman Bold Italic") of the drawing code.
#pragma once

#include <QString>
#include <string>
#include <string_view>

class DcFont;
class DrawContext;

// The face name without its version.
extern const char MusicFontBaseName[];
// The installed music font's face name with its two-digit version ("Tonvia05"); empty until
// CheckMusicFont runs.
extern std::string MusicFontFace;

// The folder the font check looks in: the program's fonts unless set. An empty folder stands for
// a program without a fonts folder.
QString MusicFontFolder();
void SetMusicFontFolder(const QString& folder);
void ResetMusicFontFolder();

// Looks for version 5 down to 1 and sets MusicFontFace to the newest found (version 1 when none
// is); warns through the program's message box (ShowProgramMessage) when version 5 is missing. 1
// when version 5 is installed, else 0.
int CheckMusicFont();

// Adds the font file of MusicFontFace to the application's font database (once per file); false
// when the file is missing or unreadable.
bool RegisterMusicFont();

// A point font from a style name: " Bold" gives weight 700, " Italic" italic, and the rest up to
// the first of them is the face. `tenthsOfPoint` is converted with the context, or the screen.
bool CreateFontFromStyleName(DcFont& font, int tenthsOfPoint, std::string_view styleName,
                             const DrawContext* dc);
