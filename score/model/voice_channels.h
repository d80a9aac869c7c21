// MIDI (output, channel) pairs of the voices: the channel search over the enabled outputs, the
// assignment of a pair to voices with its usage counting, and the assignment of free pairs to every
// voice that has notes. Outputs are ordinals among the enabled outputs; 255 means no pair.
#pragma once

#include <cstdint>

#include "score/model/score_store.h"

constexpr int kDrumChannel = 9;
constexpr int kUsedVoiceFlags = kMaxStaves * 4;

// The search's start: output 0, channel 0, direction +1.
void ChannelIteratorReset(int* output, int* channel, int* direction);
// The next pair of the zig-zag over the enabled outputs, never on the drum channel: up through the
// channels of each output to the last enabled output, then back down.
// The outputs are those the header's store's partner enables (one without a header).
void ChannelIteratorStep(int* output, int* channel, int* direction, const ScoreHeader* header = nullptr);

int ScoreClearSoloPair(ScoreHeader* header);

// Copies into the record the ten bytes of the first other voice of the part on the record's pair,
// keeping the record's in-use byte; 1 when one was found.
int VoiceAdoptSharedSettings(uint8_t* record, uint8_t* part, int skippedStaff, int skippedVoice);
// Gives the voice range of the row's part the pair, counting the usage of in-use voices over; with
// `outputIsOrdinal` clear the output is a device port. 0 on invalid arguments.
int VoiceAssignChannel(ScoreHeader* header, int row, int staff, int voice, int output, int channel,
                       bool outputIsOrdinal);

// The first search of a score: the first pair without users from (0, 0); (0, 0) when every pair
// has users.
int ScoreStartChannelSearch(ScoreHeader* header, int* output, int* channel);
// The pair the search stands on, then the search moves on to the next pair without users.
int ScoreFindFreeChannel(ScoreHeader* header, int* output, int* channel);

// Marks flags[staff identifier * 4 + voice] for every voice with stems in any staff of the part
// (entered on the row); 0 when a block cannot be entered or an identifier is above 35.
int PartCollectUsedVoices(ScoreHeader* header, int row, int part, uint32_t flags[kUsedVoiceFlags]);

// Gives every voice with stems but no pair a free pair; unused voices off the drum channel lose
// theirs. Usage counters are left as they are. Walks the parts with row 3.
int ScoreAssignVoiceChannels(ScoreHeader* header);
