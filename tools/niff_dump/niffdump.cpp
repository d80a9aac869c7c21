// niffdump FILE.nif: prints the file as the import's reader sees it: version, units, parts, fonts,
// INFO entries, pages, systems and staves with their rectangles (and whether the staves were
// estimated from their time-slices), and each staff's chunks with their tags. A refused file
// exits with 1 and the message text.
// niffdump --enf OUT.enf FILE.nif: imports the file into a new score and saves it as ENF.
#include <cstdio>
#include <cstring>
#include <string>

#include <QString>

#include "app/services.h"
#include "interchange/niff/niff_reader.h"
#include "interchange/niff_import/niff_importer.h"
#include "platform/bytes.h"
#include "playback/midi_pair_registry.h"
#include "platform/ui/modal.h"
#include "score/engine/current_store.h"
#include "score/document/emf_score.h"
#include "score/model/score_store.h"

namespace {

// Prints the contents of a NIFF file, or converts it to ENF, and turns the outcome into an exit
// code. For a dump, main loads a CNiffReader and passes it to Dump, which prints the header tables
// first and then walks pages, systems and staves with one cursor. For a conversion, main makes a
// score store current, lets CNiffImporter fill a score on it and writes that score out. Load and
// Import report just success or failure, so the message text comes from the last ModalLog entry.
int Refused() {
  const QString message = ModalLog().isEmpty() ? QStringLiteral("refused") : ModalLog().back();
  std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
  return 1;
}

// The text ends at the first zero byte, or at the chunk's length if it has none, so an
// unterminated chunk is not read past its end. The 8 skipped bytes are the chunk's id and length.
std::string Text(const uint8_t* chunk) {
  const uint32_t n = CNiffReader::ChunkLength(chunk);
  const char* from = reinterpret_cast<const char*>(chunk + 8);
  const void* zero = std::memchr(from, 0, n);
  return std::string(from, zero ? static_cast<size_t>(static_cast<const char*>(zero) - from) : n);
}

void PrintTags(const CNiffReader& r, const uint8_t* chunk) {
  // A null tag asks for the chunk's first tag; after that, the tag just printed is the position to
  // go on from.
  for (const uint8_t* t = r.NextTag(chunk, nullptr); t; t = r.NextTag(chunk, t)) {
    std::printf(" [%d:", CNiffReader::TagId(t));
    for (int i = 0; i < CNiffReader::TagSize(t); ++i) std::printf("%s%02x", i ? " " : "", CNiffReader::TagData(t)[i]);
    std::printf("]");
  }
}

void Dump(CNiffReader& r) {
  const uint8_t* info = r.Info() + 8;
  std::printf("version %.8s (%s) program type %d units %d absolute %d (used %d) midi clocks %d\n",
              reinterpret_cast<const char*>(info), r.VersionIndex() ? "6b" : "6a", info[8], info[9],
              GetBE16s(info, 10), r.AbsoluteUnits(), GetBE16s(info, 12));
  // The wide layout stores string offsets in four bytes instead of two. A part has two of them, so
  // its later fields move by four (staves from 6 to 10); a font has one, so its later fields move
  // by two (style from 8 to 10).
  const bool wide = r.WidePartLayout();
  for (size_t i = 0; i < r.Parts().size(); ++i) {
    const uint8_t* f = r.Parts()[i] + 8;
    const int name = wide ? GetBE32s(f, 2) : GetBE16s(f, 2), shortName = wide ? GetBE32s(f, 6) : GetBE16s(f, 4);
    // The transposition byte is signed: 0xFE prints as -2, not 254.
    std::printf("part %zu id %d \"%s\" \"%s\" staves %d transposition %d\n", i, GetBE16(f, 0), r.GetString(name).c_str(),
                r.GetString(shortName).c_str(), f[wide ? 10 : 6], static_cast<int8_t>(f[wide ? 13 : 9]));
  }
  for (size_t i = 0; i < r.Fonts().size(); ++i) {
    const uint8_t* f = r.Fonts()[i] + 8;
    std::printf("font %zu \"%s\" size %d style %d\n", i, r.GetString(wide ? GetBE32s(f, 0) : GetBE16s(f, 0)).c_str(),
                GetBE16s(f, wide ? 4 : 2), f[wide ? 10 : 8]);
  }
  for (const uint8_t* c = r.NextListChild(r.InfoList(), nullptr); c; c = r.NextListChild(r.InfoList(), c))
    std::printf("info %s \"%s\"\n", NiffIdText(CNiffReader::ChunkId(c)).c_str(), Text(c).c_str());
  std::printf("pages %d systems %d staves %d%s\n", r.GetPageCount(), r.TotalSystems(), r.TotalStaves(),
              r.StavesEstimated() ? " (staves estimated from time-slices)" : "");
  const int slot = r.OpenCursor();
  // The three nested loops need no counts: a seek that does not return the index asked for ends
  // its loop. The order matters, as each level is sought within the one selected above it.
  for (int p = 0; r.SeekPage(slot, p) == p; ++p) {
    int32_t w = 0, h = 0;
    r.GetPageSize(slot, &w, &h);
    std::printf("page %d size %d x %d\n", p, w, h);
    for (int s = 0; r.SeekSystem(slot, s) == s; ++s) {
      const NiffRect sr = r.GetSystemRect(slot);
      std::printf("  system %d rect (%d,%d,%d,%d)\n", s, sr.left, sr.top, sr.right, sr.bottom);
      for (int t = 0; r.SeekStaff(slot, t) == t; ++t) {
        const NiffRect tr = r.GetStaffRect(slot);
        std::printf("    staff %d rect (%d,%d,%d,%d)%s lines %d part %d id %d\n", t, tr.left, tr.top, tr.right, tr.bottom,
                    r.StavesEstimated() ? " estimated" : "", r.GetStaffLines(p, s, t), r.GetStaffPartId(slot),
                    r.GetStaffId(slot));
        // Restarts the chunk walk for the staff just selected; the result is not used, and the
        // kNext calls below deliver the chunks.
        r.NextStaffChunk(slot, CNiffReader::kUnpositioned);
        while (const uint8_t* c = r.NextStaffChunk(slot, CNiffReader::kNext)) {
          std::printf("      %s len %u", NiffIdText(CNiffReader::ChunkId(c)).c_str(), CNiffReader::ChunkLength(c));
          PrintTags(r, c);
          std::printf("\n");
        }
      }
    }
  }
  r.CloseCursor(slot);
}

}  // namespace

int main(int argc, char** argv) {
  ToolStartup startup(argc, argv);
  const char* enf = nullptr;
  int arg = 1;
  // The option is recognised just with exactly three arguments. In both forms the NIFF file must
  // then be the last argument, which the check below tests: arg is 1 of argc 2, or 3 of argc 4.
  if (argc == 4 && std::strcmp(argv[1], "--enf") == 0) {
    enf = argv[2];
    arg = 3;
  }
  if (arg != argc - 1) {
    std::fprintf(stderr, "usage: niffdump FILE.nif\n       niffdump --enf OUT.enf FILE.nif\n");
    return 2;
  }
  const QString path = QString::fromLocal8Bit(argv[arg]);
  if (!enf) {
    CNiffReader reader;
    if (!reader.Load(path)) return Refused();
    Dump(reader);
    return 0;
  }
  ScoreStore* store = ScoreStoreCreate();
  AttachProgramStore(store);
  // The store is attached and made current before the score is built on it and the import runs.
  SetCurrentScoreStore(store);
  int result = 0;
  {
    // The inner block destroys the importer and then the score before the store they work on is
    // destroyed below. A failure sets result instead of returning, so that clean-up runs in every
    // case.
    CEMFScore score(store, ScoreStoreInit(store));
    CNiffImporter importer(score, path);
    if (!importer.Import()) {
      result = Refused();
    } else if (!score.WriteEnf(QString::fromLocal8Bit(enf))) {
      std::fprintf(stderr, "%s\n", ModalLog().isEmpty() ? "write failed" : ModalLog().back().toLocal8Bit().constData());
      result = 1;
    }
  }
  DestroyScoreMidDoc(store);  // the partner the import rendered into
  ScoreStoreDestroy(store);
  SetCurrentScoreStore(nullptr);
  return result;
}
