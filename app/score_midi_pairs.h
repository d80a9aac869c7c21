// What document opening does to a score's MIDI partner of playback's registry: its windows closed
// (the partner kept), and its names taken from the score.
#pragma once

class Document;

// Closes every window of the score document's MIDI partner and keeps the partner.
void CloseMidiPartnerWindows(Document* score);
// Names the score document's partner after it; nothing for another document.
void RenameScoreMidiPartner(Document* score);
