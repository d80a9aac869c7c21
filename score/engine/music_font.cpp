/*
 * Finds the newest music font file in the font folder and registers it with Qt. MusicFontFace
 * links the two steps: CheckMusicFont sets it and RegisterMusicFont builds its file name from it,
 * so the check has to run first. Style fonts for text are built separately and use neither.
 */
#include "score/engine/music_font.h"

#include <QFile>
#include <QFontDatabase>
#include <QSet>
#include <cstdio>
#include <optional>

#include "platform/ui/draw_context.h"
#include "platform/resources.h"
#include "platform/text.h"
#include "score/model/model_services.h"

const char MusicFontBaseName[] = "Tonvia";
std::string MusicFontFace;

namespace {

constexpr unsigned kWarningText = 105;

// Unset and empty differ: unset falls back to the built-in folder, while empty makes the check
// give up without a message.
std::optional<QString> g_folder;

std::string FaceForVersion(int version) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%02d", MusicFontBaseName, version);
  return name;
}

QString FontFile(const QString& folder) {
  return folder + QLatin1Char('/') + QString::fromLatin1(MusicFontFace.c_str()) + QStringLiteral(".ttf");
}

}  // namespace

QString MusicFontFolder() { return g_folder.value_or(QStringLiteral(":/resources/fonts")); }
void SetMusicFontFolder(const QString& folder) { g_folder = folder; }
void ResetMusicFontFolder() { g_folder.reset(); }

int CheckMusicFont() {
  MusicFontFace = FaceForVersion(5);
  const QString folder = MusicFontFolder();
  if (folder.isEmpty()) return 0;
  int found = 0;
  // MusicFontFace is set before each test, so a search that finds nothing leaves it at version 1.
  for (int version = 5; version >= 1; --version) {
    MusicFontFace = FaceForVersion(version);
    if (QFile::exists(FontFile(folder))) {
      found = version;
      break;
    }
  }
  if (found == 5) return 1;
  ShowProgramMessage(LoadResString(kWarningText), ScoreMessageService::kIconExclamation);
  return 0;
}

bool RegisterMusicFont() {
  static QSet<QString> registered;
  const QString file = FontFile(MusicFontFolder());
  if (registered.contains(file)) return true;
  // A failed file is not remembered, so a later call tries it again.
  if (QFontDatabase::addApplicationFont(file) < 0) return false;
  registered.insert(file);
  return true;
}

bool CreateFontFromStyleName(DcFont& font, int tenthsOfPoint, std::string_view styleName,
                             const DrawContext* dc) {
  LOGFONT lf;
  lf.lfCharSet = 1;
  lf.lfHeight = tenthsOfPoint;
  size_t cut = styleName.size();
  const size_t bold = styleName.find(" Bold");
  const size_t italic = styleName.find(" Italic");
  if (bold != std::string_view::npos) {
    lf.lfWeight = FW_BOLD;
    cut = bold;
  }
  if (italic != std::string_view::npos) {
    lf.lfItalic = 1;
    // The earlier style word ends the face name: in "Times New Roman Bold Italic" the words start
    // at 15 and 20, so the face is the first 15 characters.
    if (italic < cut) cut = italic;
  }
  CopyToField(lf.lfFaceName, sizeof lf.lfFaceName, styleName.substr(0, cut));
  return font.CreatePointFontIndirect(lf, dc);
}
