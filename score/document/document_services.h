// What the score document asks of the application and of libraries built above or beside it.
// Each is a seam with a null service until its owner installs the real one (app/services.cpp).
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class CDrumPattern;
class CEMFDoc;
class CEMFScore;
class CScore;
struct NewScoreSettings;
struct ScoreHeader;
struct ScoreStore;
struct ImageAssociation;

// The record by which a command tells the page layout which part and system to keep in view; the
// score engine defines it with its layout.
struct PositionHint;

// The application around the documents.
class ScoreDocumentHost {
 public:
  virtual ~ScoreDocumentHost() = default;
  // The application's mode word (AppModeBits). Null: a word of its own.
  virtual uint32_t& AppModeBits();
  // Minutes of the system clock (tick count / 60,000). Null: the steady clock.
  virtual uint32_t NowMinutes();
  // A command posted to the main window (Save As after a conversion). Null: nothing.
  virtual void PostMainCommand(unsigned id) { (void)id; }
  // A command run by the main window before the call returns (File New per Score Structure
  // request). Null: nothing.
  virtual void RunMainCommand(unsigned id) { (void)id; }
  // A command posted to the document's active score view (zoom after a recognition). Null: nothing.
  virtual void PostViewCommand(CEMFDoc& doc, unsigned id) { (void)doc, (void)id; }
  // An image file opened in an image window (the System Report's image editor). Null: nothing.
  virtual void OpenImageFile(const QString& path) { (void)path; }
  // A document's new store: the program installs on it the playback partner that hears its change
  // notices and the score engine's layout and chord editing. Null: nothing (no partner, no engine).
  virtual void AttachStore(ScoreStore* store) { (void)store; }
};

// The page layout and new-score set-up a score document does: the score engine's
// (EngineScoreSetup) unless the document is given another (CEMFDoc::UseScoreSetup).
class ScoreSetupService {
 public:
  virtual ~ScoreSetupService() = default;
  // Lays the parts, pages and systems of `source` out into `score`'s current header; 0 when the
  // user refused to enlarge a page.
  virtual int ReflowPages(CScore& score, CScore& source, PositionHint* hint) = 0;
  // Builds a new score with empty staves from the settings; 0 after a message.
  virtual int SetUpNewScore(CEMFScore& score, const NewScoreSettings& settings) = 0;
};

// The score's MIDI partner, playback rendering and MIDI export. Null: no partner, nothing rendered,
// every export fails.
class ScoreMidiService {
 public:
  virtual ~ScoreMidiService() = default;
  virtual void CreatePartner(ScoreStore* store) { (void)store; }
  virtual void DestroyPartner(ScoreStore* store) { (void)store; }
  virtual bool HasPartner(ScoreStore* store) { (void)store; return false; }
  virtual void RenamePartner(ScoreStore* store, const QString& path, const QString& title) {
    (void)store, (void)path, (void)title;
  }
  virtual bool PartnerModified(ScoreStore* store) { (void)store; return false; }
  virtual void SetPartnerModified(ScoreStore* store, bool modified) { (void)store, (void)modified; }
  // Brings the partner back in line with the score (it may ask the user).
  virtual void RefreshPartner(ScoreStore* store) { (void)store; }
  virtual void RenderScorePlayback(ScoreHeader* header, int row, int flags) { (void)header, (void)row, (void)flags; }
  virtual void PrepareOutput(ScoreStore* store) { (void)store; }
  // The store's score renders without articulations and ornaments while on.
  virtual void SetRenderWithoutArticulations(ScoreStore* store, bool on) { (void)store, (void)on; }
  // The Playback menu's options (a PlaybackMenuOption): the value, and setting it, which renders the
  // store's score again when the value changed (1 rendered).
  enum PlaybackMenuOption : int { kLockToTimeSignature, kGraceNotesBeforeBeat, kSwing, kTrillsUp };
  virtual int GetPlaybackOption(int option) { (void)option; return 0; }
  virtual int SetPlaybackOption(int option, int value, ScoreStore* store) {
    (void)option, (void)value, (void)store;
    return 0;
  }
  // Writes the partner as a Standard MIDI File of type 1 (format 0) or 2 (format 1); false when
  // no file was written.
  virtual bool ExportMidiFile(ScoreStore* store, const QString& path, int type) {
    (void)store, (void)path, (void)type;
    return false;
  }
  // The partner's opening tempo in quarter notes per minute (the sign is ignored); false without a
  // partner or for tempo 0.
  virtual bool SetOpeningTempo(ScoreStore* store, int tempo) { (void)store, (void)tempo; return false; }
  // Finds or makes the partner and rebuilds its measure map, tempo and repeat marks from its events.
  virtual void RefreshMaps(ScoreStore* store) { (void)store; }
  // The partner's virtual drum kit: on or off, its definition, and the command's enable and check
  // states.
  virtual void ToggleVirtualDrumKit(ScoreStore* store) { (void)store; }
  virtual void EditVirtualDrumKit(ScoreStore* store) { (void)store; }
  virtual void GetVirtualDrumKitState(ScoreStore* store, bool* enabled, bool* checked) {
    (void)store;
    *enabled = *checked = false;
  }
  // Opens a view of the partner (kind 0 the New MIDI View choice, 1-4 piano roll, event list,
  // overview, karaoke) on a track (127: none in particular), making the partner when needed; 0 when
  // there is none to show.
  virtual int OpenMidiWindow(ScoreStore* store, ScoreHeader* header, int kind, int track) {
    (void)store, (void)header, (void)kind, (void)track;
    return 0;
  }
  // The renderer's indication that notes of a third or fourth voice of the store's score were
  // dropped: cleared before a recognition, read after it.
  virtual void ResetVoicesDropped(ScoreStore* store) { (void)store; }
  virtual bool WereVoicesDropped(ScoreStore* store) { (void)store; return false; }
  // The renderer's marking of the stems whose beams it regrouped in the store's score: off while a
  // recognition fills the score, on again after it.
  virtual void RenderMarkingOff(ScoreStore* store) { (void)store; }
  virtual void RenderMarkingOn(ScoreStore* store) { (void)store; }
};

// The roads that make a new score from something else. Null: each fails with 0.
class ScoreRoadsService {
 public:
  virtual ~ScoreRoadsService() = default;
  // Converts the current MIDI document into the document's score; its path and title come back.
  virtual int ConvertMidiDocument(CEMFDoc& doc, QString* midiPath, QString* midiTitle) {
    (void)doc, (void)midiPath, (void)midiTitle;
    return 0;
  }
  virtual int NewScoreByRecognition(CEMFDoc& doc) { (void)doc; return 0; }
  // Runs the recognition engine over the document's page list into its store's current score, the
  // document answering the engine's prepare step; the pages recognised, negative on failure or
  // Cancel. Null: -1.
  virtual int RecognizeImageFiles(CEMFDoc& doc) { (void)doc; return -1; }
  virtual int NewScoreFromSystemManager(CEMFDoc& doc) { (void)doc; return 0; }
  // Builds the running Score Structure request's score; -1 when no request is running.
  virtual int NewScoreFromStructure(CEMFDoc& doc) { (void)doc; return 0; }
  // Imports the NIFF file the import command chose; its path comes back.
  virtual int NewScoreFromNiff(CEMFDoc& doc, QString* niffPath) { (void)doc, (void)niffPath; return 0; }
};

// The clean-up of a recognised score, pass by pass (CEMFDoc::FinishRecognition runs them in this
// order; the note, slur and tie pass only for a first part of several pages). Null: every pass
// leaves the score as it is.
class RecognitionFinishingService {
 public:
  enum Pass : int {
    kMatchGuitarChords, kStemEnds, kSignatures, kJoinVoices, kNoteSlurTies, kBeamsSlurs, kStemNotes, kFinalPass,
  };
  virtual ~RecognitionFinishingService() = default;
  // `tolerance` is the Join Voices pass's, else 0.
  virtual void RunPass(CEMFDoc& doc, int pass, int tolerance) { (void)doc, (void)pass, (void)tolerance; }
};

// NIFF and FFIN export and the Error Check. Null: exports answer 2 (file error), no check runs.
class ScoreExportService {
 public:
  virtual ~ScoreExportService() = default;
  // 0 on success, 1 out of memory, 2 file error. `version` 0 "6a", 1 "6b".
  virtual int ExportNiffParts(CEMFScore& score, const QString& path, int version, bool compatible) {
    (void)score, (void)path, (void)version, (void)compatible;
    return 2;
  }
  virtual int ExportFfin(CEMFScore& score, const QString& path) { (void)score, (void)path; return 2; }
  virtual void RunErrorCheck(CEMFDoc& doc) { (void)doc; }
};

// The Tempo dialog: the score's tempo (quarter notes per minute, the mark's beat counted from
// it) and beat (a duration word) in; the chosen beat and the tempo in quarter notes per minute
// out. Visibility: 1 the mark shown, 0 hidden, -1 not asked (the box checked and disabled).
struct TempoRequest {
  int tempo = 120;
  int beat = 4;
  int quarterTempo = 120;
  int visibility = 1;
};

// The document's dialogs.
class ScoreDialogsService {
 public:
  virtual ~ScoreDialogsService() = default;
  // The Tempo dialog; false on Cancel. Null: Cancel.
  virtual bool RunTempoDialog(TempoRequest& request) { (void)request; return false; }
  // The Drum Set dialog on the 25 bytes of the drum set record (the drum key of each staff
  // position 0-24, 0 none); false on Cancel. Null: Cancel.
  virtual bool RunDrumSetDialog(uint8_t* record) { (void)record; return false; }
  // The Automatic Drum Track dialog on a copy of the pattern, copied back on OK; false on Cancel.
  // Null: Cancel.
  virtual bool RunAutomaticDrumTrack(CDrumPattern& pattern) { (void)pattern; return false; }
  // The New Score Document dialog on `settings`; false on Cancel. Null: the initial values, OK.
  virtual bool RunNewScoreDialog(NewScoreSettings& settings) { (void)settings; return true; }
  // A save dialog: `filters` in order, `*filterIndex` 1-based in and out, the proposed path; the
  // chosen path, empty on Cancel.
  virtual QString RunSaveDialog(const QString& proposed, const QStringList& filters, const QString& defaultSuffix,
                                int* filterIndex);
};

// What Undo and Redo ask of the engine after a switch of versions (besides laying out the
// arpeggios, which the document does itself). Null: nothing.
class ScoreEditAftercareService {
 public:
  virtual ~ScoreEditAftercareService() = default;
  // Beam groups of the row's staff made whole; true when the staff changed (its chords are then
  // brought up to date).
  virtual bool NormalizeBeamGroups(CEMFScore& score, int row) { (void)score, (void)row; return false; }
  // Clears the selection from part level down.
  virtual void ClearSelection(CEMFScore& score) { (void)score; }
};

// What the Go To dialog shows and what the user chose in it.
struct GoToRequest {
  int part = 1, page = 1, measure = 1;          // 1-based, shown and chosen
  int partCount = 1, pageCount = 1;
  int firstMeasure = 1, lastMeasure = 1;
  bool newWindowAllowed = false;
  int target = 0;                               // 0 part, 1 page, 2 measure
  bool newWindow = false;
};

ScoreDocumentHost& DocumentHost();
ScoreDocumentHost* SetScoreDocumentHost(ScoreDocumentHost* service);
ScoreMidiService& ScoreMidi();
ScoreMidiService* SetScoreMidiService(ScoreMidiService* service);
ScoreRoadsService& ScoreRoads();
ScoreRoadsService* SetScoreRoadsService(ScoreRoadsService* service);
RecognitionFinishingService& RecognitionFinishing();
RecognitionFinishingService* SetRecognitionFinishingService(RecognitionFinishingService* service);
ScoreExportService& ScoreExport();
ScoreExportService* SetScoreExportService(ScoreExportService* service);
ScoreDialogsService& ScoreDialogs();
ScoreDialogsService* SetScoreDialogsService(ScoreDialogsService* service);
ScoreEditAftercareService& ScoreEditAftercare();
ScoreEditAftercareService* SetScoreEditAftercareService(ScoreEditAftercareService* service);

// The filter entries of a file dialog resource record: description and pattern pairs separated by
// zero bytes; the descriptions come back (each already naming its pattern).
QStringList LoadFilterList(unsigned id);
