/*
 * Plays one PCM wave at a time through ALSA. PlayAsync ends the sound before it, parses the
 * header, opens the device on the calling thread and hands the handle with its own copy of the
 * samples to a thread, which writes them in chunks and closes the device. Stop raises stop_, which
 * the thread reads between chunks, and waits for the thread.
 */
#include "platform/ui/alsa_sound_player.h"

#include <alsa/asoundlib.h>

#include "platform/bytes.h"

bool ParseWave(const QByteArray& wave, WaveFormat* format) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(wave.constData());
  const qsizetype size = wave.size();
  if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) return false;
  WaveFormat f;
  bool pcm = false;
  for (qsizetype at = 12; at + 8 <= size;) {
    const uint32_t length = GetLE32(bytes + at + 4);
    const qsizetype body = at + 8;
    // Compared unsigned in 64 bits, so a length near 4 GiB can't turn negative; past this test the
    // body lies within the buffer.
    if (length > static_cast<uint64_t>(size - body)) return false;
    if (std::memcmp(bytes + at, "fmt ", 4) == 0 && length >= 16) {
      pcm = GetLE16(bytes + body) == 1;
      f.channels = GetLE16(bytes + body + 2);
      f.rate = static_cast<int>(GetLE32(bytes + body + 4));
      f.bits = GetLE16(bytes + body + 14);
    } else if (std::memcmp(bytes + at, "data", 4) == 0) {
      f.dataOffset = body;
      f.dataSize = length;
    }
    // Chunk bodies are padded to an even length: 5 bytes at 20 put the next header at 26.
    at = body + length + (length & 1);
  }
  if (!pcm || f.channels < 1 || f.channels > 8 || f.rate < 1000 || f.rate > 192000 || (f.bits != 8 && f.bits != 16) ||
      f.dataSize <= 0)
    return false;
  *format = f;
  return true;
}

AlsaSoundPlayer::~AlsaSoundPlayer() { Stop(); }

void AlsaSoundPlayer::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  // Lowered after the join, or the next thread would end before its first chunk.
  stop_ = false;
}

bool AlsaSoundPlayer::PlayAsync(const QByteArray& wave) {
  Stop();
  WaveFormat format;
  if (!ParseWave(wave, &format)) return false;
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) return false;
  const snd_pcm_format_t sampleFormat = format.bits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
  if (snd_pcm_set_params(pcm, sampleFormat, SND_PCM_ACCESS_RW_INTERLEAVED, static_cast<unsigned>(format.channels),
                         static_cast<unsigned>(format.rate), 1, 200000) < 0) {
    snd_pcm_close(pcm);
    return false;
  }
  thread_ = std::thread([this, pcm, format, data = wave.mid(format.dataOffset, format.dataSize)] {
    const int frameBytes = format.channels * format.bits / 8;
    const auto* samples = reinterpret_cast<const uint8_t*>(data.constData());
    snd_pcm_uframes_t left = static_cast<snd_pcm_uframes_t>(data.size() / frameBytes);
    while (left > 0 && !stop_) {
      const snd_pcm_uframes_t chunk = std::min<snd_pcm_uframes_t>(left, 1024);
      snd_pcm_sframes_t written = snd_pcm_writei(pcm, samples, chunk);
      // A successful recovery gives 0, so the loop sends the same chunk again.
      if (written < 0) written = snd_pcm_recover(pcm, static_cast<int>(written), 1);
      if (written < 0) break;
      samples += written * frameBytes;
      left -= static_cast<snd_pcm_uframes_t>(written);
    }
    if (stop_) snd_pcm_drop(pcm);
    else snd_pcm_drain(pcm);
    snd_pcm_close(pcm);
  });
  return true;
}
