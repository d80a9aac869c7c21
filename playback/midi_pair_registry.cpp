/*
 * Pairs each score store with its MIDI document in a small fixed table, and converts file names
 * between the two sides. CreateScoreMidDoc fills the table, the lookups search it by store, and
 * DestroyScoreMidDoc closes the gap it leaves. Two switches, one for all stores and one per store,
 * hide partners from the lookup without removing them.
 */
#include "playback/midi_pair_registry.h"

#include <QFileInfo>
#include <array>
#include <new>

#include "midi/engine/midi_player.h"
#include "playback/midi_doc_base.h"
#include "score/model/score_store.h"
#include "playback/midi_document_factory.h"
#include "playback/playback_session.h"
#include "midi/model/song_time.h"

namespace {

constexpr unsigned kScoreKind = 1, kOverviewKind = 2, kMidiKinds = 30, kImageKind = 32;

struct PairRegistry {
  std::array<ScoreMidiPair, kMaxScoreMidiPairs> pairs{};
  int count = 0;
};
PairRegistry g_registry;
int g_bridgeDisabled = 0;

// Only the first `count` entries are live, so the search stops there; -1 means the store has no
// pair.
int FindPair(const ScoreStore* store) {
  for (int i = 0; i < g_registry.count; ++i)
    if (g_registry.pairs[i].store == store) return i;
  return -1;
}

// Replaces the file name's last extension when it is one of `from` (compared without case),
// keeping the folder and the rest of the name as they are.
QString ReplaceExtension(const QString& text, const QStringList& from, const QString& to) {
  const qsizetype slash = std::max(text.lastIndexOf('/'), text.lastIndexOf('\\'));
  const qsizetype dot = text.lastIndexOf('.');
  // Leaves names without a real extension alone: in "songs/.enf" the dot opens the name, and in
  // "a.b/Waltz" it belongs to the folder.
  if (dot <= slash + 1) return text;
  const QString extension = text.mid(dot);
  for (const QString& e : from)
    if (extension.compare(e, Qt::CaseInsensitive) == 0) return text.left(dot) + to;
  return text;
}

}  // namespace

int EnableMidiBridge(int on) {
  const int wasOn = g_bridgeDisabled ? 0 : 1;
  g_bridgeDisabled = on ? 0 : 1;
  return wasOn;
}

bool MidiBridgeDisabled() { return g_bridgeDisabled != 0; }

int EnableStoreMidiBridge(ScoreStore* store, int on) {
  PlaybackSession& session = PlaybackSessionOf(store);
  const int wasOn = session.quiet ? 0 : 1;
  // The session holds the setting even while the store has no pair. An existing pair gets a copy,
  // which LookupScoreMidDoc reads, so both must change together.
  session.quiet = on == 0;
  const int i = FindPair(store);
  if (i >= 0) g_registry.pairs[i].quiet = session.quiet;
  return wasOn;
}

bool StoreMidiBridgeDisabled(ScoreStore* store) { return g_bridgeDisabled || PlaybackSessionOf(store).quiet; }

MidiDocBase* LookupScoreMidDoc(ScoreStore* store, ScoreHeader* header) {
  if (g_bridgeDisabled) return nullptr;
  const int i = FindPair(store);
  if (i < 0 || g_registry.pairs[i].quiet) return nullptr;
  ScoreMidiPair& pair = g_registry.pairs[i];
  SetCurrentMidDoc(pair.midiDoc);
  // A null header keeps the registered one. A new one goes to both the document and the pair,
  // which must agree.
  if (header) {
    pair.midiDoc->scoreLink.header = header;
    pair.header = header;
  }
  return pair.midiDoc;
}

MidiDocBase* GetScoreMidDoc(ScoreStore* store, ScoreHeader* header) { return LookupScoreMidDoc(store, header); }

ScoreHeader* FindScoreOfStore(ScoreStore* store) {
  const int i = FindPair(store);
  return i < 0 ? nullptr : g_registry.pairs[i].header;
}

int CountUnboundScoreMidiPairs() {
  int n = 0;
  for (int i = 0; i < g_registry.count; ++i)
    if (!g_registry.pairs[i].store && !g_registry.pairs[i].header) ++n;
  return n;
}

int CreateScoreMidDoc(ScoreStore* store, ScoreHeader* header) {
  const bool linked = store && header;
  // A switched-off store, one that already has a partner and a full table of 20 pairs are refused
  // before a document is made.
  if (linked && (StoreMidiBridgeDisabled(store) || LookupScoreMidDoc(store, header) ||
                 g_registry.count >= kMaxScoreMidiPairs))
    return 0;
  // Kept so that a failure further down can make the former document current again.
  MidiDocumentCore* const previous = CurrentMidDoc();
  MidiDocumentFactory& factory = TheMidiDocumentFactory();
  QObject* const mainWindow = factory.MainWindow();
  MidiDocBase* doc = nullptr;
  try {
    doc = factory.CreateMidiDocument(mainWindow);
  } catch (const std::bad_alloc&) {
    doc = nullptr;
  }
  if (!doc) {
    SetCurrentMidDoc(previous);
    return 0;
  }
  factory.SetDefaultTitle(*doc);
  doc->scoreLink.store = linked ? store : nullptr;
  doc->scoreLink.header = linked ? header : nullptr;
  // Marks the document busy while it is set up; the count is taken back at the end.
  doc->scoreLink.busyCount = 1;
  doc->SetAutoDelete(!linked);
  doc->ResetChannelStates(false);
  if (!doc->SetupNewDocument(!linked, false, false)) {
    // Out of memory: nothing is registered and the current document stays.
    factory.CloseMidiDocument(doc);
    SetCurrentMidDoc(previous);
    return 0;
  }
  // The pair is entered only after setup succeeded, so a failure has no entry to undo. Its quiet
  // flag starts false, which is right because quiet stores were refused above.
  if (linked) g_registry.pairs[g_registry.count++] = {store, header, doc};
  else factory.AddToOverviewTemplate(*doc);  // the template owns it
  if (factory.ConversionRunning()) doc->HideFrames();
  if (linked) factory.NameAfterScore(*doc, header);
  SetCurrentMidDoc(doc);
  SetTickRate(doc->tickRate);
  SetWholeNoteTicks(doc->wholeNoteTicks);
  if (doc->scoreLink.busyCount > 0) --doc->scoreLink.busyCount;
  return 1;
}

int DestroyScoreMidDoc(ScoreStore* store) {
  const int i = g_registry.count ? FindPair(store) : -1;
  if (i < 0) return 0;
  MidiDocBase* doc = g_registry.pairs[i].midiDoc;
  // Later pairs move down one place to keep the live entries together: removing index 1 of 4 moves
  // 2 and 3 to 1 and 2. Indexes held from before are no longer valid.
  for (int j = i; j + 1 < g_registry.count; ++j) g_registry.pairs[j] = g_registry.pairs[j + 1];
  g_registry.pairs[--g_registry.count] = ScoreMidiPair{};
  // The pair is gone and the links are cleared before closing, so nothing that runs during the
  // close can reach the score through this document or find it by its store.
  doc->scoreLink.header = nullptr;
  doc->scoreLink.store = nullptr;
  TheMidiDocumentFactory().CloseMidiDocument(doc);
  return 1;
}

void CollectTemplateExtensions(unsigned mask, QStringList* extensions) {
  const QString filter = TheMidiDocumentFactory().TemplateFilterExtensions(mask);
  // For ".mid;*.rmi" the first piece runs from 0 to the semicolon at 4; the search for the next
  // dot then skips the star and takes ".rmi" to the end.
  qsizetype from = filter.indexOf('.');
  while (from >= 0) {
    const qsizetype end = filter.indexOf(';', from);
    extensions->append(filter.mid(from, end < 0 ? -1 : end - from));
    from = end < 0 ? -1 : filter.indexOf('.', end);
  }
}

int RenameScoreMidDoc(ScoreStore* store, ScoreHeader* header, const QString& path, const QString& title) {
  MidiDocBase* doc = LookupScoreMidDoc(store, header);
  if (!doc) return 0;
  QStringList midi;
  CollectTemplateExtensions(kMidiKinds, &midi);
  QString newPath = path, newTitle = title;
  // Without a MIDI extension to put in, the names are used as given. Otherwise only score and
  // image extensions are replaced, so "Waltz.1" stays whole.
  if (!midi.isEmpty()) {
    QStringList others;
    CollectTemplateExtensions(kScoreKind, &others);
    CollectTemplateExtensions(kImageKind, &others);
    newPath = ReplaceExtension(path, others, midi.front());
    newTitle = ReplaceExtension(title, others, midi.front());
  }
  doc->SetPathName(newPath, false);
  doc->SetTitle(newTitle);
  doc->UpdateFrameTitles();
  return 1;
}

// Both pointers must be valid. They are written only when there is a current document, so on 0 the
// caller's strings are unchanged.
int DeriveScoreNamesFromMidDoc(QString* path, QString* title) {
  MidiDocBase* doc = CurrentMidiDocBase();
  if (!doc) return 0;
  QStringList score;
  CollectTemplateExtensions(kScoreKind, &score);
  *path = doc->PathName();
  *title = doc->Title();
  if (!score.isEmpty()) {
    QStringList others;
    CollectTemplateExtensions(kMidiKinds, &others);
    CollectTemplateExtensions(kImageKind, &others);
    *path = ReplaceExtension(*path, others, score.front());
    *title = ReplaceExtension(*title, others, score.front());
  }
  return 1;
}

int ScoreMidiPairCount() { return g_registry.count; }
// The index is not checked: keep it from 0 to below ScoreMidiPairCount(). The reference is to a
// table slot, which may hold another pair after a removal.
const ScoreMidiPair& ScoreMidiPairAt(int index) { return g_registry.pairs[index]; }
