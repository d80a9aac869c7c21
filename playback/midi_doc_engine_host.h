// The engine host of the MIDI documents: the player's and recorder's questions answered by the
// current MIDI document, its reports passed to the document's handlers, thru through the
// current document's outputs and forced channel.
#pragma once

class MidiEngineHost;

MidiEngineHost& PlaybackEngineHost();
