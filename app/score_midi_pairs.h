// What document opening needs of the score/MIDI pairs of playback: how many pairs have no score,
// destroying the unbound MIDI document, and closing or renaming a score's MIDI partner.
#pragma once

#include <QString>

class Document;

class ScoreMidiPairsService {
 public:
  virtual ~ScoreMidiPairsService() = default;
  virtual int CountUnboundScoreMidiPairs() { return 0; }
  // With no store: the MIDI document that belongs to no score.
  virtual void DestroyScoreMidDoc() {}
  // Makes a MIDI document that belongs to no score.
  virtual void CreateScoreMidDoc() {}
  // Closes every window of the score's MIDI partner and keeps the partner.
  virtual void CloseMidiPartnerWindows(Document* score) { (void)score; }
  virtual void RenameScoreMidDoc(Document* score) { (void)score; }
};

ScoreMidiPairsService& ScoreMidiPairs();
ScoreMidiPairsService* SetScoreMidiPairsService(ScoreMidiPairsService* service);
// The pairs of playback's registry.
ScoreMidiPairsService& PlaybackScoreMidiPairs();
