// newscore [--choir] [--brackets] [--systems N] [--title TEXT] OUT.enf: sets up a new piano score
// (or a four-part choir score) as File > New does, with the default clefs and the staff-edge
// barlines, and writes it as an ENF file. --brackets then normalises the part's brackets (a
// grouped pair gets its brace).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/services.h"
#include "settings/resource_data.h"
#include "settings/settings_records.h"
#include "platform/ui/modal.h"
#include "score/document/emf_score.h"
#include "score/engine/music_font.h"
#include "score/engine/score_engine.h"
#include "score/engine/score_setup.h"
#include "score/engine/score_setup_tables.h"
#include "score/model/block_cursor.h"
#include "score/model/score_store.h"

namespace {

// Soprano, alto, tenor and bass in one barline group under a bracket.
void ChoirTable(NewScoreSettings& s) {
  // The defaults come first, so that the choir's values below replace them and not the other way
  // round.
  LoadNewScoreDefaults(s, kCustomSystemType);
  const int instruments[4] = {60, 61, 62, 63};
  // All four values share the bits 0x11; only the first adds 0x22 and only the last 0x44, which
  // sets the two ends of the group apart from its middle.
  const int groups[4] = {0x33, 0x11, 0x11, 0x55};
  // Entries the defaults already hold are kept and overwritten; the loop appends the rest and
  // relies on each append raising Count.
  uint8_t* t = s.staffTable;
  while (staff_table::Count(t) < 4) PartStaffTableAppend(t, staff_table::Count(t), true);
  for (int i = 0; i < 4; ++i) {
    uint8_t* e = staff_table::Entry(t, i);
    e[staff_table::kId] = e[staff_table::kPosition] = static_cast<uint8_t>(i);
    // Fills four consecutive bytes with the same number, so it has to fit in one byte.
    std::memset(e + staff_table::kVoiceInstruments, instruments[i], 4);
    // Staves 0 to 2 take the staff spacing; stave 3 takes the system spacing, as the next system
    // follows it.
    Put16(e, staff_table::kDistance, i == 3 ? s.systemSpacing : s.staffSpacing);
    Put16(e, staff_table::kGroups, groups[i]);
  }
  // Must agree with the four entries filled above.
  s.stavesPerSystem = 4;
  s.lineSpacing = 80;
  s.systemsPerPage = 2;
  s.title = QStringLiteral("Evening Hymn");
  s.composer = QStringLiteral("Traditional");
}

}  // namespace

int main(int argc, char** argv) {
  ToolStartup startup(argc, argv);
  bool choir = false, brackets = false;
  int systems = 0;
  const char* title = nullptr;
  int arg = 1;
  // The last argument is kept for the output file, and an option's value must come before it too.
  // With "--title OUT.enf" argc is 3, so the title has no value, the loop breaks at 1 and the
  // usage text follows.
  for (; arg < argc - 1; ++arg) {
    if (std::strcmp(argv[arg], "--choir") == 0) {
      choir = true;
    } else if (std::strcmp(argv[arg], "--brackets") == 0) {
      brackets = true;
    } else if (std::strcmp(argv[arg], "--systems") == 0 && arg + 1 < argc - 1) {
      systems = std::atoi(argv[++arg]);
    } else if (std::strcmp(argv[arg], "--title") == 0 && arg + 1 < argc - 1) {
      title = argv[++arg];
    } else {
      break;
    }
  }
  // With no arguments arg is 1 and argc - 1 is 0, so this also catches an empty command line. Zero
  // systems passes and means the default count.
  if (arg != argc - 1 || systems < 0 || systems > 32) {
    std::fprintf(stderr, "usage: newscore [--choir] [--brackets] [--systems N] [--title TEXT] OUT.enf\n");
    return 2;
  }
  CResourceData(setting::kScoreDocument, &theScoreDocumentSettings, sizeof theScoreDocumentSettings);
  CheckMusicFont();
  RegisterMusicFont();
  NewScoreSettings settings;
  if (choir) {
    ChoirTable(settings);
  } else {
    LoadNewScoreDefaults(settings, 1);
    settings.title = QStringLiteral("Sonatina");
  }
  // Applied after either setup, so the options win over its system count and title.
  if (systems > 0) settings.systemsPerPage = systems;
  if (title) settings.title = QString::fromLocal8Bit(title);
  ScoreStore* store = ScoreStoreCreate();
  AttachProgramStore(store);
  // One null header stands for both failures, no store and no header, so a single test below
  // covers them.
  ScoreHeader* header = store ? ScoreStoreInit(store) : nullptr;
  int result = 0;
  if (!header) {
    std::fprintf(stderr, "out of memory\n");
    result = 1;
  } else {
    // The engine and the file writer live inside this block and are gone before the store they use
    // is destroyed.
    CScoreEngine engine(store, header);
    if (!SetUpNewScore(engine, settings)) {
      std::fprintf(stderr, "the score could not be set up\n");
      result = 1;
    } else {
      if (brackets) {
        // NormalizePartBrackets takes no part number, so the cursor is moved into part 0 first.
        CursorReset(header, 0);
        CursorEnterPart(header, 0, 0);
        NormalizePartBrackets(engine);
      }
      for (int s = 0; s < settings.systemsPerPage; ++s) {
        // The calls below are given no position, so the cursor must be on the system's first
        // staff. A system that cannot be reached is skipped and the later ones are still tried.
        if (!CursorSeekStaff(header, 0, 0, 0, s, 0, 0, false)) continue;
        if (settings.insertClefs) engine.InsertDefaultClefs(settings.systemType);
        engine.PlaceStaffEdgeBarlines();
      }
      CEMFScore file(store);
      file.SetScoreHeader(header);
      if (!file.WriteEnf(QString::fromLocal8Bit(argv[arg]))) {
        // The latest logged message gives the reason, if there is one.
        std::fprintf(stderr, "%s\n", ModalLog().isEmpty() ? "write failed" : ModalLog().back().toLocal8Bit().constData());
        result = 1;
      }
    }
  }
  if (store) ScoreStoreDestroy(store);
  return result;
}
