/*
 * Covers what a score does with files apart from reading and writing the ENF format itself:
 * message texts, the timing and lifetime of its automatic backup, whole-score snapshots and the
 * version check. IsAutoSaveDue weighs the edit count and the minutes since the last stamp; a
 * successful AutoSave resets both, while a failed one leaves them as they were. The destructor
 * deletes the backup whose path is still remembered, so a caller that wants to keep that file must
 * call ForgetAutoSavePath first.
 */
#include "score/document/emf_score.h"

#include <QDir>
#include <QFile>

#include "shell/message_box.h"
#include "settings/settings_records.h"
#include "platform/instance_files.h"
#include "platform/resources.h"
#include "score/document/document_services.h"
#include "score/document/auto_save.h"
#include "score/document/enf_format.h"
#include "score/document/enf_messages.h"
#include "score/model/score_snapshot_file.h"

int ShowEnfMessage(unsigned id, unsigned type, const QString& arg) {
  QString text = LoadResString(id);
  // Tests for null, not empty: an empty but non-null argument is still put into the placeholder.
  if (!arg.isNull()) text = text.arg(arg);
  return ShowMessageBoxCaption(enf::kCaption, text, 0, type, nullptr);
}

QString EnfReadFailureText(EnfReadFailure failure, const QString& path, const QString& reason) {
  const QString name = QDir::toNativeSeparators(path);
  switch (failure) {
    case EnfReadFailure::kEmpty: return LoadResString(enf::kMsgEmptyFile).arg(name);
    case EnfReadFailure::kNotScore: return LoadResString(enf::kMsgNotScore).arg(name);
    case EnfReadFailure::kEndsEarly: return LoadResString(enf::kMsgEndsEarly).arg(name);
    case EnfReadFailure::kNoPermission: return LoadResString(enf::kMsgNoPermission).arg(name);
    // Leaves the switch for the general text below, the one message that also takes the reason.
    case EnfReadFailure::kUnreadable: break;
  }
  return LoadResString(enf::kMsgUnreadable).arg(name, reason);
}

CEMFScore::CEMFScore(ScoreStore* store) : CEMFScore(store, store ? StoreGetCurrentHeader(store) : nullptr) {}

CEMFScore::CEMFScore(ScoreStore* store, ScoreHeader* header)
    : CScoreEngine(store, header), m_nAutoSaveStamp(DocumentHost().NowMinutes()) {}

CEMFScore::~CEMFScore() {
  ForgetTextEdit(this);
  if (!m_strAutoSavePath.isEmpty()) DeleteAutoSaveFile(m_strAutoSavePath);
}

int CEMFScore::IsAutoSaveDue() const {
  const ScoreDocumentSettings& settings = theScoreDocumentSettings;
  // Unsigned subtraction survives a wrap of the minute counter: a stamp of 0xFFFFFFFE and a
  // present value of 3 give 5.
  const uint32_t elapsed = DocumentHost().NowMinutes() - m_nAutoSaveStamp;
  const bool byTime = m_nEditCount != 0 && elapsed >= settings.autoSaveMinutes;
  const bool byEdits = m_nEditCount >= static_cast<int32_t>(settings.autoSaveEdits);
  switch (settings.autoSaveMode) {
    case 0: return byTime ? 1 : 0;
    case 1: return byEdits ? 1 : 0;
    case 2: return byTime || byEdits ? 1 : 0;
    default: return 0;
  }
}

int CEMFScore::AutoSave(const QString& path) {
  if (path.isEmpty()) return 0;
  // Made private first: the save keeps the mode of the file it replaces.
  const bool made = CreatePrivateFile(path);
  // On failure a file created just above is removed, but a backup that was there before the call
  // is left in place.
  if (!WriteEnf(path)) {
    if (made) QFile::remove(path);
    return 0;
  }
  m_strAutoSavePath = path;
  m_nAutoSaveStamp = DocumentHost().NowMinutes();
  m_nEditCount = 0;
  return 1;
}

int CEMFScore::WriteSnapshotFile(QString* name) {
  ScoreHeader* header = Header();
  if (!header) return 0;
  LeaveToDepth(3, kDepthScore);
  if (CursorGetDepth(header, 3) != kDepthScore) return 0;
  const QString path = NewScoreSnapshotPath();
  if (path.isEmpty()) return 0;
  // A snapshot that could not be written completely is deleted, and the caller's name stays
  // untouched.
  if (!WriteScoreSnapshot(header, path)) {
    QFile::remove(path);
    return 0;
  }
  if (name) *name = path;
  return 1;
}

int CEMFScore::ReadSnapshotFile(const QString& name) {
  ScoreHeader* header = Header();
  if (!header) return 0;
  LeaveToDepth(3, kDepthScore);
  if (CursorGetDepth(header, 3) != kDepthScore) return 0;
  return ReadScoreSnapshot(header, name) ? 1 : 0;
}

int CEMFScore::CheckFileVersion() {
  if (enf::IsAcceptedVersion(m_nFileVersion)) return 1;
  ShowEnfMessage(enf::kMsgBadVersion, MB_ICONSTOP);
  return 0;
}
