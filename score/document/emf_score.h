// The score object of a score document as far as ENF files need it: the store and its current
// header, the version of the file last read, the link identifier counter, the text styles and the
// drum pattern, with the ENF reader and writer.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "score/document/drum_pattern.h"
#include "score/model/text_style_list.h"
#include "score/model/score_store.h"

class CBufferedFile;
class SaveFile;
struct ShortPoint;

// Score engine operations the reader calls; the engine installs its own. The null service keeps
// converted curves straight (inner points at a third and two thirds), leaves lyric connections and
// the tempo buffer alone.
class EnfEngineService {
 public:
  virtual ~EnfEngineService() = default;
  virtual void ConvertLegacyCurve(ShortPoint first, ShortPoint second, bool endOnTop, ShortPoint* a, ShortPoint* b,
                                  bool tie) = 0;
  virtual void UpdateLyricConnections(ScoreHeader* header, int row) = 0;
  virtual void RebuildTempoBuffer(ScoreHeader* header) = 0;
};
EnfEngineService& EnfEngine();
EnfEngineService* SetEnfEngineService(EnfEngineService* service);

class CEMFScore {
 public:
  // The store is the document's; the object does not own it.
  explicit CEMFScore(ScoreStore* store);

  ScoreStore* GetStore() const { return m_pStore; }
  ScoreHeader* GetHeader() const { return m_pHeader; }
  void SetScoreHeader(ScoreHeader* header);
  CTextStyleList& TextStyles() { return m_styles; }
  CDrumPattern& DrumPattern() { return m_drumPattern; }

  // 1 on success, 0 after a message.
  int ReadEnf(const QString& path);
  int CheckFileVersion();
  // Writes through a save file: the target is replaced only when everything was written.
  int WriteEnf(const QString& path);
  int WriteEnf(std::unique_ptr<SaveFile> device);

  uint16_t m_nFileVersion = 0;
  uint16_t m_nNextLinkId = 1;

 private:
  friend class EnfReader;
  friend class EnfWriter;

  ScoreStore* m_pStore;
  ScoreHeader* m_pHeader = nullptr;
  CTextStyleList m_styles;
  CDrumPattern m_drumPattern;
};
