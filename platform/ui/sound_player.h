// Plays a WAVE sound without waiting for its end. The program plays through the ALSA player; this
// base has no device and fails, as tests and machines without sound do.
#pragma once

#include <QByteArray>

class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  // Starts `wave` (a RIFF WAVE file's bytes, 8- or 16-bit PCM), stopping the sound that plays;
  // false when it cannot be played.
  virtual bool PlayAsync(const QByteArray& wave) { (void)wave; return false; }
  virtual void Stop() {}
};
