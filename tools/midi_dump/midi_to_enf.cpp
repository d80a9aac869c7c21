// mididump --to-enf: a MIDI file converted into a score through the score document's MIDI road,
// windowless, the options dialog answered from the command line.
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "midi_views/mid_doc.h"
#include "platform/ui/modal.h"
#include "playback/links/midi_to_enf_dlg.h"
#include "playback/midi_doc_base.h"
#include "playback/midi_document_factory.h"
#include "score/document/document_services.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/engine/record_walk.h"
#include "score/model/block_cursor.h"
#include "score/model/score_store.h"

namespace {

// Runs one conversion from command line to score file and prints the size of the result. MidiToEnf
// parses the options into a set of dialog choices, loads the MIDI file and makes it the current
// document, then has a new score document build itself. OnNewDocument takes no arguments, so the
// current document, the conversion mode bit and the queued dialog answers must all be in place
// before it is called. The modal log and script queue are shared state, cleared around the steps
// that use them. CountScore reads the finished score only after it has been written.
int ToEnfUsage() {
  std::fprintf(stderr,
               "usage: mididump --to-enf OUT.enf [--voices N] [--by-channel] [--note-on I] [--duration I]\n"
               "                [--no-quantize] [--mode off|duration] [--adjust shorten|lengthen|justify]\n"
               "                [--no-smooth] [--no-beats] [--measures-per-system N] [--systems-per-page N] FILE.mid\n");
  return 2;
}

// Accepts a whole decimal number within lo..hi and leaves *out untouched otherwise. "12x" fails
// because parsing stops at the x, an empty text fails at once, and an overflowing number is
// clamped by strtol and so falls outside the range.
bool Index(const char* text, int lo, int hi, int* out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!*text || *end || v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

// staves holds the largest staff count found in a system; systems, measures and notes are totals
// over the pages.
struct Counts {
  int staves = 0, pages = 0, systems = 0, measures = 0, notes = 0;
};

// Walks part 0 with cursor 0, page by page down to the staves. Each level entered inside the loops
// is left again before the next sibling; a level that cannot be entered is skipped. If the part
// itself cannot be entered, the counts stay zero.
Counts CountScore(ScoreHeader* h) {
  Counts c;
  CursorReset(h, 0);
  if (!CursorEnterPart(h, 0, 0)) return c;
  c.pages = CursorGetPageCount(h, 0);
  for (int page = 0; page < c.pages; ++page) {
    if (!CursorEnterPage(h, 0, page)) continue;
    const int systems = CursorGetSystemCount(h, 0);
    c.systems += systems;
    for (int s = 0; s < systems; ++s) {
      if (!CursorEnterSystem(h, 0, s)) continue;
      c.staves = std::max(c.staves, CursorGetStaffCount(h, 0));
      for (int t = 0; t < CursorGetStaffCount(h, 0); ++t) {
        if (!CursorEnterStaff(h, 0, t)) continue;
        // A measure ends at each barline; a system's opening barline, the record after the
        // staff's start, ends none.
        bool first = true;
        // The flag is cleared after the barline test, so the order of these lines matters. For the
        // records sbeg, barl, not, barl the first barl only clears the flag and the second counts
        // one measure.
        ForEachRecord(CursorStream(h, 0), 0, [&](int, uint8_t* rec) {
          if (std::memcmp(rec, "not", 3) == 0) ++c.notes;
          // Only the top staff counts measures; otherwise a system of three staves would count
          // each measure three times.
          if (t == 0 && std::memcmp(rec, "barl", 4) == 0 && !first) ++c.measures;
          if (std::memcmp(rec, "sbeg", 4) != 0) first = false;
          return true;
        });
        CursorLeaveStaff(h, 0);
      }
      CursorLeaveSystem(h, 0);
    }
    CursorLeavePage(h, 0);
  }
  CursorReset(h, 0);
  return c;
}

}  // namespace

int MidiToEnf(int argc, char** argv) {
  std::string out, in;
  MidiToEnfChoices choices;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    // An option that needs a value but stands last matches no branch of its own and ends in the
    // usage message through the leading-dash test.
    const bool value = i + 1 < argc;
    if (!std::strcmp(a, "--to-enf") && value) out = argv[++i];
    else if (!std::strcmp(a, "--voices") && value) { if (!Index(argv[++i], 1, 4, &choices.voices)) return ToEnfUsage(); }
    else if (!std::strcmp(a, "--by-channel")) choices.byChannel = 1;
    else if (!std::strcmp(a, "--note-on") && value) { if (!Index(argv[++i], 0, 9, &choices.noteOn)) return ToEnfUsage(); }
    else if (!std::strcmp(a, "--duration") && value) { if (!Index(argv[++i], 0, 9, &choices.duration)) return ToEnfUsage(); }
    else if (!std::strcmp(a, "--no-quantize")) choices.none = 1;
    else if (!std::strcmp(a, "--mode") && value) {
      const std::string m = argv[++i];
      if (m != "off" && m != "duration") return ToEnfUsage();
      choices.mode = m == "duration" ? 1 : 0;
    } else if (!std::strcmp(a, "--adjust") && value) {
      const std::string m = argv[++i];
      // An unknown word becomes -1, which the next line turns into the usage message.
      choices.adjust = m == "shorten" ? 0 : m == "lengthen" ? 1 : m == "justify" ? 2 : -1;
      if (choices.adjust < 0) return ToEnfUsage();
    } else if (!std::strcmp(a, "--no-smooth")) choices.smooth = 0;
    else if (!std::strcmp(a, "--no-beats")) choices.beats = 0;
    else if (!std::strcmp(a, "--measures-per-system") && value) {
      if (!Index(argv[++i], 0, 6, &choices.measuresPerSystem)) return ToEnfUsage();
    } else if (!std::strcmp(a, "--systems-per-page") && value) {
      if (!Index(argv[++i], 0, 32, &choices.systemsPerPage)) return ToEnfUsage();
    } else if (a[0] == '-' || !in.empty()) return ToEnfUsage();
    else in = a;
  }
  if (out.empty() || in.empty()) return ToEnfUsage();

  MidiDocBase* source = TheMidiDocumentFactory().CreateMidiDocument(nullptr);
  if (!source) return 1;
  // Emptied first so that the last entry, if there is one, comes from opening this file.
  ClearModalLog();
  if (!source->OpenMidiFile(QString::fromLocal8Bit(in.c_str()), false, false, false)) {
    std::fprintf(stderr, "%s: %s\n", in.c_str(), ModalLog().isEmpty() ? "not read" : ModalLog().back().toLocal8Bit().constData());
    TheMidiDocumentFactory().CloseMidiDocument(source);
    return 1;
  }
  source->SetPathName(QString::fromLocal8Bit(in.c_str()), false);
  source->SetTitle(QFileInfo(QString::fromLocal8Bit(in.c_str())).fileName());
  source->SetModifiedFlag(false);
  SetCurrentMidDoc(source);
  // The dialog may come back after a layout of too many pages: the same answers each time.
  for (int i = 0; i < 4; ++i)
    PushModalScript([choices](QDialog& dialog) {
      // Only the options dialog is accepted; another dialog is rejected, so the run does not wait
      // for a user. The choices are captured by value, giving each queued script its own copy.
      if (auto* d = dynamic_cast<CMidiToEnfDlg*>(&dialog)) {
        d->Choose(choices);
        d->accept();
      } else {
        dialog.reject();
      }
    });
  ClearModalLog();
  // Stays at failure until the score has been written and counted.
  int result = 1;
  {
    CEMFDoc doc;
    // The bit is set only around OnNewDocument and cleared before the outcome is examined, so the
    // failure branches do not leave it behind.
    DocumentHost().AppModeBits() |= app_mode::kMidiConversion;
    const bool made = doc.OnNewDocument();
    DocumentHost().AppModeBits() &= ~app_mode::kMidiConversion;
    if (!made || !doc.GetScore()) {
      const QString message = ModalLog().isEmpty() ? QStringLiteral("the conversion was refused") : ModalLog().back();
      std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    } else if (!doc.GetScore()->WriteEnf(QString::fromLocal8Bit(out.c_str()))) {
      std::fprintf(stderr, "%s: not written\n", out.c_str());
    } else {
      const Counts c = CountScore(StoreGetCurrentHeader(doc.GetStore()));
      std::printf("staves %d\npages %d\nsystems %d\nmeasures %d\nnotes %d\n", c.staves, c.pages, c.systems, c.measures,
                  c.notes);
      result = 0;
    }
    // Reached after success and failure alike, while doc is still in scope.
    doc.DeleteContents();
  }
  // Drops the answers that were queued but not used.
  ClearModalScripts();
  // The source is closed only if it is still the current document after the conversion.
  if (CurrentMidiDocBase() == source) TheMidiDocumentFactory().CloseMidiDocument(source);
  return result;
}
