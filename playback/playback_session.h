// One playback session: what the rendering of one score store into its MIDI partner keeps. It owns
// the drivers' switches (a batch runs, a whole score renders, the partner is told after a render),
// the measure renderer's pooled tables and slide starts, what the renders report to the roads (a
// voice dropped, the stems whose beams changed) and the road's choices for it (marking those stems,
// plain rendering); the store, its partner and the score stay the program's, lent to it.
//
// A store has one session, made on first use and freed with the store (PlaybackSessionOf). Its
// options are built at the edge: the program's roads take them from the settings when a rendering
// begins (ProgramPlaybackSession); a tool or a test sets them itself. Nothing of a session is shared:
// two sessions may render two stores on two threads at once, as far as the score and MIDI models
// they write let them.
#pragma once

#include <memory>
#include <vector>

#include "playback/beam_regrouping.h"
#include "playback/glissando_swing.h"
#include "playback/measure_table.h"
#include "playback/playback_options.h"

struct ScoreHeader;
struct ScoreStore;

// Measure tables in use by nested renders, kept for the next render (each edit renders a measure).
class MeasureTablePool {
 public:
  // A table for one render, handed back on the way out; null when none could be made.
  class Lease {
   public:
    explicit Lease(MeasureTablePool& pool);
    ~Lease();
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    MeasurePlaybackTable* get() const { return table_; }

   private:
    MeasureTablePool& pool_;
    MeasurePlaybackTable* table_ = nullptr;
  };

 private:
  std::vector<std::unique_ptr<MeasurePlaybackTable>> tables_;
  int inUse_ = 0;
};

class PlaybackSession {
 public:
  explicit PlaybackSession(ScoreStore* store = nullptr, const PlaybackOptions& options = {})
      : store(store), options(options) {}
  PlaybackSession(const PlaybackSession&) = delete;
  PlaybackSession& operator=(const PlaybackSession&) = delete;

  // The store whose score renders into its partner (lent).
  ScoreStore* const store;
  // What the renderer reads of the settings; set before a rendering.
  PlaybackOptions options;

  // The drivers' switches: a driver's batch runs (measure renders leave the partner's
  // notification to it); a whole score renders (0 outside); off while a whole score renders
  // (measure renders leave the staves' track set-up to it); the partner is told after a render.
  bool batchRunning = false;
  int scoreRenderDepth = 0;
  bool fullScoreRender = true;
  bool notifyAfterRender = true;

  // The measure renderer's own batch, its tables and the slide starts of the batch.
  bool measureBatchRunning = false;
  MeasureTablePool tables;
  GlissandoTable glissandi;
  // The last collection found no measure event at its barline; how often the last measure render
  // collected its measure (its retries included).
  bool missingEvent = false;
  int renderAttempts = 0;

  // A stem had to go into the last allowed voice (kept until the road clears it).
  bool voiceOverflow = false;
  // The stems whose beam record the rendering replaced (marking on at start).
  StemChangeMarks changedStems;
  // Articulations and ornaments are not rendered (a MIDI file written without them).
  bool plainRendering = false;
  // The store's playback is off: nothing renders and its partner is not found (a batch
  // recognition filling the score; EnableStorePlayback).
  bool quiet = false;

  // A rendering of the session runs (a driver, a whole score or a measure).
  bool Rendering() const { return batchRunning || measureBatchRunning || scoreRenderDepth > 0; }
};

// The session of a store, made on first use; it lives until DestroyPlaybackSession (the store's
// end). Safe to call from several threads.
PlaybackSession& PlaybackSessionOf(ScoreStore* store);
void DestroyPlaybackSession(ScoreStore* store);

// The session of the renders that reach the renderer without one (the model's bridge, undo, the
// program's commands): the session rendering on this thread, else that of the header's store, whose
// options are then taken from the settings, a rendering beginning there.
PlaybackSession& ProgramPlaybackSession(const ScoreHeader* header);
// A store's session for a render the program starts on it (Refresh MIDI): its options are taken
// from the settings unless one of its renders runs.
PlaybackSession& ProgramPlaybackSession(ScoreStore* store);

// Marks the session as rendering on this thread while it lives, so that renders reached through
// the model's bridge on the way render in it.
class ActivePlaybackSession {
 public:
  explicit ActivePlaybackSession(PlaybackSession& session);
  ~ActivePlaybackSession();
  ActivePlaybackSession(const ActivePlaybackSession&) = delete;
  ActivePlaybackSession& operator=(const ActivePlaybackSession&) = delete;

 private:
  PlaybackSession* previous_;
};
