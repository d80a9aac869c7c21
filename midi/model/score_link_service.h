// What the score-linked event kinds ask of the score they mirror. The score bridge installs the
// real service; until then a null service does nothing.
#pragma once

class CMidiEvent;

class ScoreLinkService {
 public:
  virtual ~ScoreLinkService() = default;
  // A velocity changed by a hairpin or a dynamic mark goes back to the score note.
  virtual void WriteNoteVelocityToScore(CMidiEvent& /*note*/, int /*velocity*/) {}
};

ScoreLinkService& TheScoreLinkService();
// Installs a service (nullptr restores the null one); returns the previous one.
ScoreLinkService* SetScoreLinkService(ScoreLinkService* service);
