// The score document's MIDI partner service over the pairs registry and the rendering: partners
// made, named, marked and refreshed, the Playback menu's options, the MIDI export and the virtual
// drum kit of a score's partner.
#pragma once

class ScoreMidiService;

ScoreMidiService& PairedScoreMidi();
