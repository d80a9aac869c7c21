// What the application's start-up, exit, key filter and About box ask of the program's subsystems.
// The application object is given them (StartupServices: the program's unless a test gives others);
// the playback options are a seam whose null service stands until playback installs its own.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

class CNotationApp;
class MainFrameBase;
class SoundPlayer;

// The MIDI timer library and the MIDI input ports. After UnloadTimerEngine every call of the
// library answers "not loaded" and fails cleanly.
class TimerLibraryService {
 public:
  virtual ~TimerLibraryService() = default;
  // False when the library cannot be loaded; it has shown its own message then. Null: loaded.
  virtual bool LoadTimerEngine() { return true; }
  virtual void UnloadTimerEngine() {}
  // Null: the system has no MIDI input device.
  virtual int MidiInputDeviceCount() { return 0; }
  virtual void OpenMidiInputs(uint32_t mask) { (void)mask; }
  virtual void CloseMidiInputs() {}
  virtual void MidiMessage(uint32_t message, uint32_t parameter) { (void)message, (void)parameter; }
};

// The playback renderer's program-wide options (no score: the defaults of new scores).
class PlaybackOptionsService {
 public:
  virtual ~PlaybackOptionsService() = default;
  virtual void SetLockToTimeSignature(bool on) { (void)on; }
  virtual void SetGraceNotePlayback(bool on) { (void)on; }
  virtual void SetSwingPlayback(bool on) { (void)on; }
  virtual void SetTrillDirection(bool on) { (void)on; }
  virtual void SetScoreMidiOption(bool on) { (void)on; }
};

// The user's instrument names and the text style library.
class ScoreLibrariesService {
 public:
  virtual ~ScoreLibrariesService() = default;
  virtual void LoadCustomInstrumentNames(const QString& path) { (void)path; }
  // Null: the five built-in text styles, nothing to load.
  virtual void CreateTextStyleList() {}
  virtual void DestroyTextStyleList() {}
};

// Scanner detection. Null: no scanner driver.
class ScannerDetectionService {
 public:
  virtual ~ScannerDetectionService() = default;
  virtual bool TwainDriversPresent() { return false; }
};

// The score documents' auto-save backup and undo snapshot files.
class CrashRecoveryService {
 public:
  virtual ~CrashRecoveryService() = default;
  virtual bool AutoSaveFileExists(const QString& path) { (void)path; return false; }
  // The path of the retrieved job to open; empty when there is none.
  virtual QString RecoverAutoSaveFile() { return {}; }
  // Every retrieved job, in order (the default: the one of RecoverAutoSaveFile).
  virtual QStringList RecoverAutoSaveFiles() {
    const QString path = RecoverAutoSaveFile();
    return path.isEmpty() ? QStringList() : QStringList{path};
  }
  virtual void DeleteAutoSaveFile() {}
  // The number of undo snapshot files of earlier runs that were removed.
  virtual int DeleteStaleUndoFiles() { return 0; }
  // Every modified score document writes its auto-save backup now (after a critical error).
  virtual void WriteAutoSaveBackups() {}
};

// The document templates and the program's main frame.
class ShellWindowsService {
 public:
  virtual ~ShellWindowsService() = default;
  // Registers the six templates (the score template, then the score file type with the shell, then
  // the others) with the application. Null: none.
  virtual void RegisterDocTemplates(CNotationApp& app) { (void)app; }
  // The main frame loaded from resource 128; nullptr when it could not be created (also when a
  // program already runs and took this start's files). Null: the framework's main frame.
  virtual MainFrameBase* CreateMainFrame();
};

// The current MIDI document as the key filter and the About box reach it. Null: none.
class CurrentMidiDocService {
 public:
  virtual ~CurrentMidiDocService() = default;
  virtual bool HasCurrentMidDoc() { return false; }
  // The virtual drum kit of the current MIDI document is on.
  virtual bool DrumKitActive() { return false; }
  // Plays (down) or ends the drum note of a key (Qt key and modifiers, auto-repeat).
  virtual void PlayDrumKey(int key, int modifiers, bool autoRepeat, bool down) {
    (void)key, (void)modifiers, (void)autoRepeat, (void)down;
  }
  // The recorder's step-entry window is open with step entry on.
  virtual bool StepEntryActive() { return false; }
  // A step-entry key (type 0 key-down, 1 key-up, 2 character, 3 command) for the step-entry window;
  // `key` is the Qt key or the command id, `modifiers` the Qt::KeyboardModifiers of a key.
  virtual void SendStepEntryKey(int type, int key, int modifiers) { (void)type, (void)key, (void)modifiers; }
  virtual void Rewind() {}
  virtual void PlayPause() {}
  // Pauses playback or recording; true when something was paused.
  virtual bool SuspendMidiPlayback() { return false; }
  virtual void ResumeMidiPlayback() {}
};

PlaybackOptionsService& PlaybackMenuOptions();
PlaybackOptionsService* SetPlaybackOptionsService(PlaybackOptionsService* service);

// The subsystems an application object works with; none is owned.
struct StartupServices {
  TimerLibraryService* timerLibrary;
  ScoreLibrariesService* scoreLibraries;
  ScannerDetectionService* scannerDetection;
  CrashRecoveryService* crashRecovery;
  ShellWindowsService* shellWindows;
  CurrentMidiDocService* currentMidiDoc;
  SoundPlayer* sounds;
};
// The program's (app/services.cpp).
StartupServices ProgramStartupServices();
// The null services of the classes above, for tests that fake only some.
StartupServices NullStartupServices();
