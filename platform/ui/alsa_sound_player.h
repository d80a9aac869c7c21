// The sound player over the ALSA PCM device "default": one sound at a time, played on a thread of
// its own.
#pragma once

#include <atomic>
#include <thread>

#include "platform/ui/sound_player.h"

struct WaveFormat {
  int channels = 0;
  int rate = 0;
  int bits = 0;           // 8 or 16
  qsizetype dataOffset = 0;
  qsizetype dataSize = 0;
};
// The format and sample data of a RIFF WAVE file with PCM samples; false for anything else.
bool ParseWave(const QByteArray& wave, WaveFormat* format);

class AlsaSoundPlayer : public SoundPlayer {
 public:
  AlsaSoundPlayer() = default;
  ~AlsaSoundPlayer() override;
  bool PlayAsync(const QByteArray& wave) override;
  void Stop() override;

 private:
  std::thread thread_;
  std::atomic<bool> stop_{false};
};
