// The codes with which a MIDI document tells its views what changed, and the records that travel
// with the codes that carry a horizontal mapping.
#pragma once

#include <cstdint>

#include "midi/model/midi_document_core.h"

enum MidiViewHint : int {
  kHintRefresh = 0,           // a console asks for a refresh; the views do nothing
  kHintSyncOn = 1,            // ViewPositionHint: Synchronize was switched on
  kHintSyncScroll = 2,        // ViewPositionHint: a view scrolled while Synchronize is on
  kHintShowTime = 4,          // record.track holds the time to show at the left edge
  kHintExtent = 5,            // record.track holds the horizontal extent (ticks) to show
  kHintPosition = 6,          // record.track holds the play position (INT_MAX: none)
  kHintMarker = 7,            // record.objects: play range or measure markers to redraw
  kHintFormats = 8,           // time or velocity format changed
  kHintInstrumentName = 9,    // an instrument name event changed: names drawn from it are redrawn
  kHintInstruments = 10,      // instrument settings changed: the keyboard strip is redrawn
  kHintKeyboard = 11,         // the keyboard strip's labels changed (name set, drum names)
  kHintTrackList = 14,        // tracks may be gone; closing ends
  kHintSongLength = 17,       // record (optional): the time range as objects' extents
  kHintEventsRangeChanged = 18,  // events changed in place, their extents may have grown
  kHintEventsChanged = 19,    // events changed in place (channel, velocity), same extents
  kHintEventsMoved = 20,
  kHintSelection = 21,
  kHintEventsRemoved = 22,
  kHintEventsInserted = 23,
  kHintTrackDeleted = 24,     // record.track
  kHintTrackCreated = 25,     // record.track
  kHintTrackRenamed = 26,     // record.track
  kHintRangeSelection = 27,   // a range selection changed: everything is redrawn
  kHintRedrawAll = 28,
  // Events removed with a flag per object. The graphical views redraw only for a record whose
  // track field holds -1 (the removal was of a controller curve of any track); otherwise the
  // controller panes that sent it have redrawn themselves.
  kHintEventsRemovedFlagged = 29,
  kHintLinkedPosition = 30,   // ViewPositionHint passed to the next linked view; ignored
  kHintEmptying = 31,         // the bridge empties the document; closing starts
  kHintKaraokeLines = 32,
};

// The horizontal part of a view's mapping.
struct ViewPosition {
  int32_t WindXOrg = 0, WindXExt = 0, ViewXOrg = 0, ViewXExt = 0, KeybWidth = 0;
};

// The record of hints 1, 2 and 30.
struct ViewPositionHint : CMidiUpdateHint {
  ViewPosition position;
};
