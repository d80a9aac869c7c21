// Receives the timer library's reports for the current MIDI document until the main frame routes
// them: 0x506 to the position, 0x507 and 0x508 to the refill, 0x509 to the recorder, 0x50A-0x510 to
// the document's handlers. A report of 0x506-0x509 that arrives while one of them is handled is
// posted again, so none is lost.
#pragma once

#include <QObject>

class CMidiPlayer;
class CMidiRecorder;

class EngineMessageReceiver : public QObject {
 public:
  EngineMessageReceiver() = default;
  void set_player(CMidiPlayer* player) { player_ = player; }
  void set_recorder(CMidiRecorder* recorder) { recorder_ = recorder; }

 protected:
  void customEvent(QEvent* event) override;

 private:
  CMidiPlayer* player_ = nullptr;
  CMidiRecorder* recorder_ = nullptr;
  bool busy_ = false;
};
