// The program's engine host of the MIDI documents: the documents' host with the input errors in
// the program's message box.
#pragma once

class MidiEngineHost;

MidiEngineHost& PlaybackEngineHost();
