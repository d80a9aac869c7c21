// enfdump FILE.enf: prints a score's tree and each staff's records as text.
// enfdump --save OUT.enf FILE.enf: reads the score and writes it back.
// enfdump --png OUT.png [--page N] [--zoom PERCENT] FILE.enf: paints page N (from 1, counted
// through the parts in order) at a zoom percent (100: one pixel per page unit) into a PNG.
// enfdump --png OUT.png --window --controller 0xKM [--zoom PERCENT] FILE.enf: opens the score in an
// offscreen score window whose graphical controller byte is KM (low digit the display: 0 invisible,
// 1 background, 2 filled view, 3 line view; high digit the kind: 1 velocity, 2 tempo) and paints its
// page 1 with the controller panes at the nearest zoom of the window's table.
// enfdump --niff OUT.nif --format 4|5|6|7 FILE.enf: exports the score as the save in that format
// would (4 NIFF 6a, 5 NIFF for other programs, 6 NIFF 6b, 7 FFIN); prints the files written and the
// result code.
// enfdump --midi OUT.mid FILE.enf: renders the whole score as playback renders it (a windowless
// partner, the stored playback options) and writes the song as a Standard MIDI File, format 1.
// enfdump --midi-each OUT.mid FILE.enf [OUT.mid FILE.enf]...: the same for each pair in turn in one
// run (each score read into a store of its own); exits 1 when any of them fails.
// enfdump --play FILE.enf: plays the score (enf_play.cpp).
// enfdump --error-check FILE.enf: runs the Error Check to the score's end, each wrong measure ignored:
// a line per measure (part, staff, shown measure number, voices, long or short), then the count.
// enfdump --transpose SPEC [--range A-B] [--staff ID] [--voice V] [--strategy keep|link] --save OUT.enf
// FILE.enf: pairs the ties and transposes the first part as Edit > Transpose does, with the stored
// options; SPEC is pitch:N (half steps, -12 to 12), key:NAME:up|down|closest|none (NAME a major key,
// Cb to C#) or clef:NAME:OCTAVES (treble, bass, mezzo, alto, tenor, treble8va, treble8vb, bass8va,
// bass8vb; octaves -2 to 2). The range is in displayed measures, the staff an identifier, the voice
// 1 to 4.
// enfdump --measures FILE.enf: prints the score measure by measure: per part, staff (name) and
// measure number the closing barline type, the clef, key and time signature that open the measure,
// and per voice its chords (duration code, dots, note steps or rest).
// enfdump --tables FILE.enf: prints the score's tables: its tempo and beat, the page format at
// every level (score, each part, each page) and each part's first-system indent in inches, the
// instrument table, the staff kinds, each part's staff table with its staff definitions and voice
// records, and each system's staff table.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>

#include <QFileInfo>

#include "app/notation_app.h"
#include "app/services.h"
#include "app/shell_windows.h"
#include "platform/docview/doc_template.h"
#include "platform/ui/draw_context.h"
#include "score/engine/current_store.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_view.h"
#include "score/engine/music_font.h"
#include "settings/settings_records.h"
#include "tools/enf_dump/enf_play.h"
#include "interchange/niff/niff_exporter.h"
#include "platform/ui/modal.h"
#include "playback/score_rendering.h"
#include "score/document/document_services.h"
#include "score/document/emf_score.h"
#include "score/document/enf_record_layouts.h"
#include "score/document/structure_dialogs.h"
#include "score/document/transpose_options.h"
#include "score/document/transpose_sheet.h"
#include "score/engine/error_check.h"
#include "score/engine/music_font.h"
#include "score/engine/page_image.h"
#include "score/engine/row_guard.h"
#include "score/engine/score_setup.h"
#include "score/engine/score_setup_tables.h"
#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/staff_definitions.h"
#include "settings/settings_records.h"
#include "score/model/record_fields.h"
#include "score/model/score_store.h"
#include "score/model/staff_stream.h"
#include "score/tools/measure_listing.h"

namespace {

void DumpStaff(const uint8_t* st) {
  std::printf("        rect (%d,%d,%d,%d) block %u free %u end %u used %d text %u\n", Get16(st, stream::kRect),
              Get16(st, stream::kRect + 2), Get16(st, stream::kRect + 4), Get16(st, stream::kRect + 6),
              GetU16(st, stream::kBlockSize), GetU16(st, stream::kFree), GetU16(st, stream::kRecordsEnd),
              Get16(st, stream::kSendOffset), GetU16(st, stream::kTextLength));
  const int end = GetU16(st, stream::kRecordsEnd);
  for (int offset = 0; offset < end;) {
    const uint8_t* rec = st + stream::kRecords + offset;
    const int length = rec[record::kLength];
    std::printf("        %5d %.4s len %d flags 0x%02x x %d", offset, reinterpret_cast<const char*>(rec), length,
                rec[record::kFlags], Get16(rec, record::kXOffset));
    if (rec[3] != '~' && rec[3] != '^')
      std::printf(" rect (%d,%d,%d,%d)", Get16(rec, record::kLeft), Get16(rec, record::kTop), Get16(rec, record::kRight), Get16(rec, record::kBottom));
    std::printf("  %s\n", enf::DescribeRecordBody(rec).c_str());
    if (length == 0) break;
    offset += length;
  }
}

void Dump(CEMFScore& score) {
  ScoreHeader* h = score.GetHeader();
  std::printf("version %u  title \"%.48s\"  composer \"%.48s\"  tempo %d  beat %d  parts %d  styles %d\n",
              score.m_nFileVersion, h->title, h->composer, h->tempo, h->tempoBeat, ScoreGetPartCount(h),
              score.TextStyles().GetSize());
  for (int p = 0; CursorEnterPart(h, 3, p) > 0; ++p) {
    std::printf("part %d \"%s\" pages %d\n", p, CursorGetPartName(h, 3), CursorGetPageCount(h, 3));
    for (int g = 0; CursorEnterPage(h, 3, g) > 0; ++g) {
      std::printf("  page %d \"%.256s\" systems %d\n", g,
                  reinterpret_cast<const char*>(h->rows[3].pageBlock + page_block::kText), CursorGetSystemCount(h, 3));
      for (int y = 0; CursorEnterSystem(h, 3, y) > 0; ++y) {
        std::printf("    system %d staves %d\n", y, CursorGetStaffCount(h, 3));
        for (int s = 0; CursorEnterStaff(h, 3, s) > 0; ++s) {
          std::printf("      staff %d\n", s);
          DumpStaff(h->rows[3].staffBlock);
        }
      }
    }
  }
  CursorLeavePart(h, 3);
}

// One page format: whether it is set, paper, orientation, resolution, size and margins (pixels).
void DumpPageFormat(const char* level, const uint8_t* f) {
  using namespace page_format;
  std::printf("%s set %d paper %d orientation %d resolution %d width %d height %d margins top %d bottom %d left %d "
              "right %d\n",
              level, Get16(f, kSetMarker), Get16(f, kSetup), Get16(f, kSetup4), Get16(f, kDpi), Get16(f, kWidth),
              Get16(f, kHeight), Get16(f, kTopMargin), Get16(f, kBottomMargin), Get16(f, kLeftMargin),
              Get16(f, kRightMargin));
}

void DumpInstruments(const uint8_t* t) {
  using namespace instrument_table;
  const int count = Count(t);
  std::printf("instruments %d  program names %d  drum names %d\n", count, Get16(t, kValueA), Get16(t, kValueB));
  for (int i = 0; i < count; ++i) {
    const uint8_t* e = t + kEntries + static_cast<size_t>(kInstrumentEntrySize) * static_cast<size_t>(i);
    std::printf("  %3d \"%s\" \"%s\" sound %d transposition %d colour %06X drum %d\n", i,
                InstrumentTemplateGetName(t, i).toLocal8Bit().constData(),
                InstrumentTemplateGetShortName(t, i).toLocal8Bit().constData(), Get16(e, kProgram), Get16(e, kTranspose),
                static_cast<unsigned>(GetLE32(e, kColour)), e[kFlag]);
  }
}

void DumpStaffKinds(const uint8_t* kinds) {
  std::printf("staff kinds %d\n", staff_kinds::Count(kinds));
  for (int k = 0; k < staff_kinds::Count(kinds); ++k)
    std::printf("  kind %d: lines %d height %d line distance %d\n", k, staff_kinds::Get(kinds, k, staff_kinds::kLines),
                staff_kinds::Get(kinds, k, staff_kinds::kHeight), staff_kinds::Get(kinds, k, staff_kinds::kSpacing));
}

void DumpStaffTable(const char* indent, const uint8_t* table) {
  const int n = std::clamp<int>(staff_table::Count(table), 0, static_cast<int>(staff_table::kMaxEntries));
  for (int i = 0; i < n; ++i) {
    const uint8_t* e = table + staff_table::kEntries + staff_table::kEntrySize * static_cast<size_t>(i);
    const uint8_t* v = e + staff_table::kVoiceInstruments;
    std::printf("%sstaff %d: id %d kind %d voices %d %d %d %d spacing %d groups %03X drum %d\n", indent, i,
                e[staff_table::kId], e[staff_table::kKind], v[0], v[1], v[2], v[3], Get16(e, staff_table::kDistance),
                static_cast<unsigned>(GetU16(e, staff_table::kGroups)), e[staff_table::kFlag]);
  }
}

// Each part's staff table with its definitions and voice records, each system's staff table.
void DumpStaffTables(ScoreHeader* h) {
  for (int p = 0; CursorEnterPart(h, 3, p) > 0; ++p) {
    uint8_t* part = h->rows[3].partBlock;
    const uint8_t* table = part + part_block::kStaffTable;
    std::printf("part %d staff table\n", p);
    DumpStaffTable("  ", table);
    const int n = std::clamp<int>(staff_table::Count(table), 0, static_cast<int>(staff_table::kMaxEntries));
    for (int s = 0; s < n; ++s) {
      const uint8_t* def = PartStaffDefinition(part, s);
      std::printf("  definition %d: instrument %d", s, Get16(def, staff_definition::kInstrument));
      for (int v = 0; v < 4; ++v) {
        const uint8_t* r = PartVoiceRecord(part, s, v);
        std::printf("  voice %d: port %d channel %d program %d in use %d", v, r[voice_record::kOutput],
                    r[voice_record::kChannel], r[voice_record::kProgram], r[voice_record::kInUse]);
      }
      std::printf("\n");
    }
    for (int g = 0; CursorEnterPart(h, 3, p) > 0 && CursorEnterPage(h, 3, g) > 0; ++g)
      for (int y = 0; CursorEnterSystem(h, 3, y) > 0; ++y) {
        std::printf("  page %d system %d staff table\n", g, y);
        DumpStaffTable("    ", h->rows[3].systemBlock + system_block::kStaffTable);
        CursorLeaveSystem(h, 3);
      }
  }
  CursorLeavePart(h, 3);
}

void DumpTables(CEMFScore& score) {
  ScoreHeader* h = score.GetHeader();
  std::printf("tempo %d  beat %d\n", h->tempo, h->tempoBeat);
  DumpPageFormat("score page format", h->pageFormat);
  for (int p = 0; CursorEnterPart(h, 3, p) > 0; ++p) {
    std::printf("part %d \"%s\"", p, CursorGetPartName(h, 3));
    if (CursorEnterPage(h, 3, 0) > 0 && CursorEnterSystem(h, 3, 0) > 0)
      std::printf("  first system indent %.2f in\n", GetSystemIndent(score, 3));
    else
      std::printf("  no system\n");
    CursorLeaveTo(h, 3, kDepthPart);
    DumpPageFormat("  part page format", h->rows[3].partBlock + part_block::kPageFormat);
    for (int g = 0; CursorEnterPage(h, 3, g) > 0; ++g) {
      char level[32];
      std::snprintf(level, sizeof level, "  page %d page format", g);
      DumpPageFormat(level, h->rows[3].pageBlock + page_block::kPageFormat);
    }
  }
  CursorLeavePart(h, 3);
  DumpInstruments(h->instruments);
  DumpStaffKinds(h->staffKinds);
  DumpStaffTables(h);
}

// Paints page `number` (from 1) of the score into a PNG; 0 on success.
// Page 1 painted by an offscreen score window of the program, controller panes included.
int WriteWindowPng(const char* path, const char* out, int controller, int zoom) {
  CheckMusicFont();
  RegisterMusicFont();
  theScoreViewSettings.controllerMode = static_cast<uint8_t>(controller);
  CNotationApp app;
  ProgramShellWindows().RegisterDocTemplates(app);
  auto* doc = qobject_cast<CEMFDoc*>(app.OpenDocumentFile(QString::fromLocal8Bit(path)));
  auto* view = doc ? qobject_cast<CEMFView*>(doc->FirstView()) : nullptr;
  int result = 1;
  if (!view) {
    std::fprintf(stderr, "%s\n", ModalLog().isEmpty() ? "cannot open the score" : ModalLog().back().toLocal8Bit().constData());
  } else {
    size_t nearest = 0;
    for (size_t i = 0; i < kZoomTable.size(); ++i)
      if (std::abs(kZoomTable[i] - zoom) < std::abs(kZoomTable[nearest] - zoom)) nearest = i;
    view->SetZoom(static_cast<int>(nearest), nullptr, nullptr);
    const SIZE extent = view->DocumentExtent();
    view->window()->resize(extent.cx + 40, extent.cy + 40);
    QImage image(std::max<int>(extent.cx, 1), std::max<int>(extent.cy, 1), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      DrawContext dc(&image);
      view->SetPaintRect(RECT{0, 0, image.width(), image.height()});
      view->OnDraw(dc);
    }
    if (!image.save(QString::fromLocal8Bit(out), "PNG"))
      std::fprintf(stderr, "cannot write %s\n", out);
    else
      result = 0;
  }
  app.Docs().CloseAllDocuments();
  return result;
}

int WritePng(CEMFScore& score, const char* out, int number, int zoom) {
  ScoreHeader* h = score.GetHeader();
  int part = 0, page = number - 1;
  bool found = false;
  for (; CursorEnterPart(h, 3, part) > 0; ++part) {
    const int pages = CursorGetPageCount(h, 3);
    if (page < pages) {
      found = true;
      break;
    }
    page -= pages;
  }
  CursorLeavePart(h, 3);
  if (!found) {
    std::fprintf(stderr, "the score has no page %d\n", number);
    return 1;
  }
  CheckMusicFont();
  RegisterMusicFont();
  const QImage image = PaintPageImage(score.GetStore(), h, part, page, zoom);
  if (image.isNull()) {
    std::fprintf(stderr, "page %d cannot be painted: its page has no size, or is too large at this zoom\n", number);
    return 1;
  }
  if (!SavePageImage(image, QString::fromLocal8Bit(out))) {
    std::fprintf(stderr, "cannot write %s\n", out);
    return 1;
  }
  return 0;
}

// Exports as save format 4 to 7 would; prints the files written and the result.
int WriteNiff(CEMFScore& score, const char* out, int format) {
  const QString path = QString::fromLocal8Bit(out);
  CNiffExporter exporter;
  const int result = format == 7 ? exporter.ExportFfin(score, path)
                                 : exporter.ExportNiffParts(score, path, format != 4, format == 5, format == 5, format == 5);
  const int parts = ScoreGetPartCount(score.GetHeader());
  QStringList files;
  if (format == 7 || parts == 1)
    files << path;
  else
    for (int i = 0; i < parts; ++i) files << CNiffExporter::MakePartFileName(path, i);
  for (const QString& file : files)
    if (QFileInfo::exists(file)) std::printf("%s\n", file.toLocal8Bit().constData());
  std::printf("result %d\n", result);
  if (result == kNiffExportNotBuilt)
    std::fprintf(stderr, "enfdump: the NIFF data could not be built (out of memory)\n");
  else if (result != kNiffExportDone)
    std::fprintf(stderr, "enfdump: %s could not be written; an earlier file there is kept\n", out);
  return result;
}

// Renders the score into a new partner and writes it; 0 on success.
int WriteMidi(CEMFScore& score, const char* out) {
  ScoreStore* store = score.GetStore();
  ScoreHeader* header = score.GetHeader();
  ScoreMidiService& midi = ScoreMidi();
  midi.CreatePartner(store);
  int result = 0;
  if (!RenderScorePlayback(header, 0, kMidiCreationText))
    std::fprintf(stderr, "the score did not render whole; the song holds what rendered\n");
  PrepareScoreMidiOutput(store, header);
  std::string message;
  if (!ExportScoreMidiFile(store, header, QString::fromLocal8Bit(out), 2, &message)) {
    std::fprintf(stderr, "%s\n", message.empty() ? "the MIDI file was not written" : message.c_str());
    result = 1;
  }
  midi.DestroyPartner(store);
  return result;
}

// A whole positive number, or 0.
int Number(const char* text) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  return end && *end == 0 && v > 0 && v <= 100000 ? static_cast<int>(v) : 0;
}

int ErrorCheckReport(CEMFScore& score) {
  ErrorCheckMark& mark = score.ViewState().ErrorMark();
  mark.Reset();
  int count = 0;
  MeasureError error;
  while (!FindNextMeasureError(score, &error)) {
    ++count;
    std::string voices;
    for (int v : error.voices) voices += (voices.empty() ? "" : ",") + std::to_string(v + 1);
    const std::string measure = error.hasMeasureNumber ? std::to_string(error.displayMeasure) : "-";
    std::printf("part %d staff %d measure %s voices %s %s\n", error.part + 1, error.staff + 1, measure.c_str(),
                voices.c_str(), error.tooLong ? "long" : "short");
    ++mark.flag;  // Ignore
  }
  std::printf("%d wrong measure%s\n", count, count == 1 ? "" : "s");
  return 0;
}

// What --transpose and its companions ask for.
struct TransposeChoice {
  bool set = false, bad = false;
  int mode = 2, value = 0, direction = 0, halfSteps = 0, octaves = 0;
  int first = 0, last = 0;  // displayed measures, 0: the whole part
  int staff = -1, voice = 0, strategy = -1;
};

// Parses SPEC into the choice; false when it is not one of the three forms.
bool ParseTransposeSpec(const char* text, TransposeChoice* c) {
  const QStringList parts = QString::fromLatin1(text).split(QLatin1Char(':'));
  bool ok = false;
  if (parts.size() == 2 && parts[0] == QLatin1String("pitch")) {
    c->mode = 2;
    c->halfSteps = parts[1].toInt(&ok);
    return ok && c->halfSteps >= -12 && c->halfSteps <= 12;
  }
  if (parts.size() == 3 && parts[0] == QLatin1String("key")) {
    c->mode = 1;
    int key = -99;
    for (int k = -7; k <= 7; ++k)
      if (parts[1] == QLatin1String(kMajorKeyNames[k + 7])) key = k;
    static const char* const kDirections[] = {"none", "up", "down", "closest"};
    static const int kValues[] = {0, 1, -1, 2};
    c->direction = -99;
    for (int i = 0; i < 4; ++i)
      if (parts[2] == QLatin1String(kDirections[i])) c->direction = kValues[i];
    c->value = key;
    return key != -99 && c->direction != -99;
  }
  if (parts.size() == 3 && parts[0] == QLatin1String("clef")) {
    c->mode = 0;
    static const char* const kClefs[] = {"treble", "bass", "mezzo", "alto", "tenor",
                                         "treble8va", "treble8vb", "bass8va", "bass8vb"};
    c->value = 0;
    for (int i = 0; i < 9; ++i)
      if (parts[1] == QLatin1String(kClefs[i])) c->value = i + 1;
    c->octaves = parts[2].toInt(&ok);
    return c->value != 0 && ok && c->octaves >= -2 && c->octaves <= 2;
  }
  return false;
}

// Pairs the ties and transposes the first part as the command does; 0 on success.
int TransposeFirstPart(CEMFScore& score, const TransposeChoice& c) {
  SetCurrentScoreStore(score.GetStore());
  ScoreHeader* h = score.GetHeader();
  if (!CursorSeekStaff(h, 0, 0, 0, 0, 0, 0, false)) {
    std::fprintf(stderr, "the score has no staff\n");
    return 1;
  }
  if (c.staff >= 0) {
    if (score.FindStaffById(0, c.staff) < 0 || !CursorEnterStaff(h, 0, score.FindStaffById(0, c.staff))) {
      std::fprintf(stderr, "the first system has no staff %d\n", c.staff);
      return 1;
    }
  }
  TransposeRequest request;
  CTransposeOptions options;
  options.LoadFromSettings(theTransposeSettings);
  if (c.strategy >= 0) options.strategy = c.strategy;
  options.SaveToSettings(request.options);
  PrepareTransposeRequest(score, request);
  request.mode = c.mode;
  request.values[0] = c.mode == 2 ? request.key : c.value;
  request.values[1] = c.direction;
  request.values[2] = c.halfSteps;
  request.values[3] = c.octaves;
  if (c.first > 0) request.scope = 2, request.typedFirst = c.first, request.typedLast = c.last;
  if (c.staff >= 0) request.staff = 1 + c.staff;
  request.voice = c.voice;
  {
    CCursorGuard keep(&score, 0, false);
    ScoreTransposer().PairTies(score);
  }
  const TransposeResult result = ScoreTransposer().TransposeScore(score, TransposeRangeFor(score, request));
  if (result != TransposeResult::kDone) {
    std::fprintf(stderr, "the transposition did not finish\n");
    return 1;
  }
  return 0;
}

// Writes the MIDI file of each (OUT.mid, FILE.enf) pair of `pairs`; 0 when every one was written.
int WriteEachMidi(char** pairs, int count) {
  int result = 0;
  for (int i = 0; i + 1 < count; i += 2) {
    ScoreStore* store = ScoreStoreCreate();
    AttachProgramStore(store);
    {
      CEMFScore score(store);
      if (!score.ReadEnf(QString::fromLocal8Bit(pairs[i + 1]))) {
        const QString message = ModalLog().isEmpty() ? QStringLiteral("read failed") : ModalLog().back();
        std::fprintf(stderr, "%s: %s\n", pairs[i + 1], message.toLocal8Bit().constData());
        result = 1;
      } else if (WriteMidi(score, pairs[i]) != 0) {
        std::fprintf(stderr, "%s: the MIDI file was not written\n", pairs[i + 1]);
        result = 1;
      }
    }
    ScoreStoreDestroy(store);
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  ToolStartup startup(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "--midi-each") == 0) {
    if (argc < 4 || (argc - 2) % 2 != 0) {
      std::fprintf(stderr, "usage: enfdump --midi-each OUT.mid FILE.enf [OUT.mid FILE.enf]...\n");
      return 2;
    }
    return WriteEachMidi(argv + 2, argc - 2);
  }
  const char* out = nullptr;
  const char* png = nullptr;
  const char* niff = nullptr;
  const char* midi = nullptr;
  int page = 1, zoom = 100, format = 0, controller = -1;
  bool bad = false, pageOptions = false, transposeOptions = false, window = false;
  TransposeChoice transpose;
  int arg = 1;
  const bool play = arg < argc && std::strcmp(argv[arg], "--play") == 0;
  if (play) ++arg;
  const bool errorCheck = !play && arg < argc && std::strcmp(argv[arg], "--error-check") == 0;
  if (errorCheck) ++arg;
  const bool tables = !play && !errorCheck && arg < argc && std::strcmp(argv[arg], "--tables") == 0;
  if (tables) ++arg;
  const bool measures = !play && !errorCheck && !tables && arg < argc && std::strcmp(argv[arg], "--measures") == 0;
  if (measures) ++arg;
  for (; arg + 1 < argc && argv[arg][0] == '-'; arg += 2) {
    if (std::strcmp(argv[arg], "--window") == 0) {
      window = true;
      --arg;
      continue;
    }
    const char* value = argv[arg + 1];
    if (std::strcmp(argv[arg], "--controller") == 0) {
      char* end = nullptr;
      controller = static_cast<int>(std::strtol(value, &end, 16));
      bad |= !end || *end != '\0' || controller < 0 || controller > 0xFF;
    } else if (std::strcmp(argv[arg], "--save") == 0) {
      out = value;
    } else if (std::strcmp(argv[arg], "--png") == 0) {
      png = value;
    } else if (std::strcmp(argv[arg], "--niff") == 0) {
      niff = value;
    } else if (std::strcmp(argv[arg], "--midi") == 0) {
      midi = value;
    } else if (std::strcmp(argv[arg], "--format") == 0) {
      format = Number(value);
      bad |= format < 4 || format > 7;
    } else if (std::strcmp(argv[arg], "--page") == 0) {
      page = Number(value);
      bad |= page == 0;
      pageOptions = true;
    } else if (std::strcmp(argv[arg], "--transpose") == 0) {
      transpose.set = true;
      bad |= !ParseTransposeSpec(value, &transpose);
    } else if (std::strcmp(argv[arg], "--range") == 0) {
      transposeOptions = true;
      bad |= std::sscanf(value, "%d-%d", &transpose.first, &transpose.last) != 2 || transpose.first < 1 ||
             transpose.last < transpose.first;
    } else if (std::strcmp(argv[arg], "--staff") == 0) {
      transposeOptions = true;
      transpose.staff = std::strcmp(value, "0") == 0 ? 0 : Number(value);
      bad |= transpose.staff == 0 && std::strcmp(value, "0") != 0;
    } else if (std::strcmp(argv[arg], "--voice") == 0) {
      transposeOptions = true;
      transpose.voice = Number(value);
      bad |= transpose.voice < 1 || transpose.voice > 4;
    } else if (std::strcmp(argv[arg], "--strategy") == 0) {
      transposeOptions = true;
      transpose.strategy = std::strcmp(value, "keep") == 0 ? 0 : std::strcmp(value, "link") == 0 ? 1 : -1;
      bad |= transpose.strategy < 0;
    } else if (std::strcmp(argv[arg], "--zoom") == 0) {
      zoom = Number(value);
      bad |= zoom == 0 || zoom > 400;
      pageOptions = true;
    } else {
      bad = true;
    }
  }
  if (bad || arg != argc - 1 || (out && png) || (pageOptions && !png) || (niff && (out || png)) ||
      ((niff != nullptr) != (format != 0)) || (midi && (out || png || niff)) ||
      ((play || errorCheck || tables || measures) && (out || png || niff || midi || format)) || (transpose.set && !out) ||
      (transposeOptions && !transpose.set) || (window && (!png || controller < 0 || page != 1)) ||
      (!window && controller >= 0)) {
    std::fprintf(stderr,
                 "usage: enfdump [--save OUT.enf] FILE.enf\n"
                 "       enfdump --png OUT.png [--page N] [--zoom PERCENT] FILE.enf\n"
                 "       enfdump --png OUT.png --window --controller 0xKM [--zoom PERCENT] FILE.enf\n"
                 "       enfdump --niff OUT.nif --format 4|5|6|7 FILE.enf\n"
                 "       enfdump --midi OUT.mid FILE.enf\n"
                 "       enfdump --midi-each OUT.mid FILE.enf [OUT.mid FILE.enf]...\n"
                 "       enfdump --play FILE.enf\n"
                 "       enfdump --error-check FILE.enf\n"
                 "       enfdump --transpose pitch:N|key:NAME:up|down|closest|none|clef:NAME:OCTAVES [--range A-B]\n"
                 "               [--staff ID] [--voice V] [--strategy keep|link] --save OUT.enf FILE.enf\n"
                 "       enfdump --tables FILE.enf\n"
                 "       enfdump --measures FILE.enf\n");
    return 2;
  }
  if (window) return WriteWindowPng(argv[arg], png, controller, zoom);
  ScoreStore* store = ScoreStoreCreate();
  AttachProgramStore(store);
  int result = 0;
  {
    CEMFScore score(store);
    if (!score.ReadEnf(QString::fromLocal8Bit(argv[arg]))) {
      const QString message = ModalLog().isEmpty() ? QStringLiteral("read failed") : ModalLog().back();
      std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
      result = 1;
    } else if (png) {
      result = WritePng(score, png, page, zoom);
    } else if (niff) {
      result = WriteNiff(score, niff, format);
    } else if (midi) {
      result = WriteMidi(score, midi);
    } else if (play) {
      result = PlayScore(score);
    } else if (errorCheck) {
      result = ErrorCheckReport(score);
    } else if (tables) {
      DumpTables(score);
    } else if (measures) {
      std::fputs(MeasureListing(score.GetHeader()).c_str(), stdout);
    } else if (out) {
      if (transpose.set) result = TransposeFirstPart(score, transpose);
      if (result == 0 && !score.WriteEnf(QString::fromLocal8Bit(out))) {
        std::fprintf(stderr, "%s\n", ModalLog().isEmpty() ? "write failed" : ModalLog().back().toLocal8Bit().constData());
        result = 1;
      }
    } else {
      Dump(score);
    }
  }
  ScoreStoreDestroy(store);
  return result;
}
