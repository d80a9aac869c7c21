// The score object of a score document: the score engine plus what belongs to the document's file:
// the version of the file last read, the auto-save stamp and edit count, the drum pattern, the ENF
// reader and writer, and the undo snapshot files.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "score/document/drum_pattern.h"
#include "score/document/score_text_editor.h"
#include "score/engine/score_engine.h"
#include "score/model/score_store.h"

class CBufferedFile;
class SaveFile;

class CEMFScore : public CScoreEngine {
 public:
  // The store is the document's; the object does not own it. Without a header the object works on
  // the store's current header (none for a null store).
  explicit CEMFScore(ScoreStore* store);
  CEMFScore(ScoreStore* store, ScoreHeader* header);
  ~CEMFScore() override;

  ScoreHeader* GetHeader() { return GetScoreHeader(); }
  CDrumPattern& DrumPattern() { return m_drumPattern; }

  // 1 on success, 0 after a message.
  int ReadEnf(const QString& path);
  int CheckFileVersion();
  // Writes through a save file: the target is replaced only when everything was written.
  int WriteEnf(const QString& path);
  int WriteEnf(std::unique_ptr<SaveFile> device);

  // Auto-save: due by the settings' mode, minutes and edits; AutoSave writes the backup to `path`.
  int IsAutoSaveDue() const;
  int AutoSave(const QString& path);
  // The backup this object wrote last; deleted with the object.
  const QString& AutoSavePath() const { return m_strAutoSavePath; }
  void ForgetAutoSavePath() { m_strAutoSavePath.clear(); }
  // Undo snapshot files of the whole score; the name of the new file goes to `name`.
  int WriteSnapshotFile(QString* name);
  int ReadSnapshotFile(const QString& name);

  // In-place editing of texts and lyrics (lyric_entry.cpp).
  CScoreTextEditor& Editor() { return m_TextEditor; }
  // Lyric tool click: 3 to repaint the system, else 0.
  int ApplyLyricTool(int tool, const RECT& click, const CScaleRatio* zoom);
  // Key-down (character false, a virtual key) or character while a lyric is edited; 1 when consumed.
  int HandleKey(int row, int key, bool character);
  // Writes the editor's text back into its column and sets the lyric band to repaint; the offset.
  int RepaintEditedText(int row, int column);
  // The band of the row's staff where its verse lines stand (page units, grown by 10).
  RECT LyricBand(int row);
  // The editor's state into the engine's, which drawing and measuring read.
  void SyncTextEdit() { m_TextEditor.SyncTo(textEditor); }

  uint32_t m_nAutoSaveStamp = 0;
  int32_t m_nEditCount = 0;
  uint16_t m_nFileVersion = 0;

 private:
  friend class EnfReader;
  friend class EnfWriter;

  CDrumPattern m_drumPattern;
  CScoreTextEditor m_TextEditor;
  QString m_strAutoSavePath;
};
