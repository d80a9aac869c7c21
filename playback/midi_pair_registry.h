// The registry of score and MIDI document pairs: every score document has a MIDI partner, found by
// its score store. The score side calls these with its store first and its header second.
#pragma once

#include <QString>
#include <QStringList>

class MidiDocBase;
struct ScoreHeader;
struct ScoreStore;

struct ScoreMidiPair {
  ScoreStore* store = nullptr;
  ScoreHeader* header = nullptr;
  MidiDocBase* midiDoc = nullptr;
  bool quiet = false;  // the store's playback is quiet (EnableStorePlayback): the partner is not found
};

constexpr int kMaxScoreMidiPairs = 20;

// Switches the bridge on (1) or off (0) for every store; the previous state, 1 when it was on.
int EnableMidiBridge(int on);
bool MidiBridgeDisabled();
// The same for one store, whose session keeps it (EnableStorePlayback); the previous state.
int EnableStoreMidiBridge(ScoreStore* store, int on);
bool StoreMidiBridgeDisabled(ScoreStore* store);
// The partner of a store (it becomes current); a given header replaces the pair's. None while the
// bridge is off, for every store or for this one.
MidiDocBase* LookupScoreMidDoc(ScoreStore* store, ScoreHeader* header);
MidiDocBase* GetScoreMidDoc(ScoreStore* store, ScoreHeader* header);
// The header registered for a store, whether the bridge is on or not.
ScoreHeader* FindScoreOfStore(ScoreStore* store);
int CountUnboundScoreMidiPairs();
// A linked partner when both are given, else a document of its own; 1 when one was made (none for a
// quiet store). A refusal
// or failure leaves the registry and the current document as they were.
int CreateScoreMidDoc(ScoreStore* store, ScoreHeader* header);
int DestroyScoreMidDoc(ScoreStore* store);
// Names the partner after its score ("Waltz.enf" -> "Waltz.mid"); 0 when the score has none.
int RenameScoreMidDoc(ScoreStore* store, ScoreHeader* header, const QString& path, const QString& title);
// The names of a score made from the current MIDI document ("Dance.rmi" -> "Dance.enf"); 0 when
// there is no current document.
int DeriveScoreNamesFromMidDoc(QString* path, QString* title);
// Appends the file extensions of the template of the kind mask (".mid;*.rmi" gives ".mid", ".rmi").
void CollectTemplateExtensions(unsigned mask, QStringList* extensions);

// The registry's entries, for inspection.
int ScoreMidiPairCount();
const ScoreMidiPair& ScoreMidiPairAt(int index);
