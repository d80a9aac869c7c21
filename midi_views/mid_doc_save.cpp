// Saving a MIDI document as a Standard MIDI File or RIFF MIDI file, and its names.
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <algorithm>

#include "midi/model/midi_sequence.h"
#include "midi_views/mid_doc.h"
#include "platform/docview/doc_template.h"
#include "platform/resources.h"
#include "platform/ui/modal.h"
#include "score/document/emf_doc.h"

namespace {

// The order matters: the save dialog takes the position in this list plus 1 as the file format, 1
// to 4.
constexpr unsigned kFilterStrings[4] = {24686, 24687, 24688, 24689};
constexpr unsigned kSaveAsTitle = 61441;
constexpr unsigned kSaveTitle = 61444;

}  // namespace

// One folder for all documents, empty until a save dialog has been accepted.
QString& CMidDoc::LastMidiFolder() {
  static QString folder;
  return folder;
}

void CMidDoc::RegisterSaveCommands() {
  OnCommand(57603, [this] { OnFileSave(); });
  OnUpdateCommand(57603, [this](CmdUI& ui) { ui.Enable(IsModified()); });
  OnCommand(57604, [this] { OnFileSaveAs(); });
  OnUpdateCommand(57604, [](CmdUI& ui) { ui.Enable(true); });
}

// Formats 1 and 2 are plain files, 3 and 4 RIFF files; the even ones hold format 1 songs. A format
// 1 song from a plain file gives 4 - 0 - 2 = 2, a format 0 song from RIFF gives 4 - 1 - 0 = 3. A
// format chosen in an earlier save wins over both.
int CMidDoc::LoadedFileFormat() {
  if (savedFormat_) return savedFormat_;
  const int plain = sequence.header().format == 1 ? 0 : 1;
  const int riff = sequence.ReadFromRiff() ? 0 : 2;
  return 4 - plain - riff;
}

void CMidDoc::OnFileSave() {
  const QFileInfo file(GetPathName());
  // A file that is gone or cannot be written leads to an empty path, which makes DoSave ask for a
  // name.
  const bool usable = !GetPathName().isEmpty() && file.exists() && file.isReadable() && file.isWritable();
  DoSave(usable ? GetPathName() : QString(), true);
}

void CMidDoc::OnFileSaveAs() { DoSave(QString(), true); }

bool CMidDoc::DoSave(const QString& givenPath, bool replace) {
  // The score's name is taken first, because the proposed file name below is built from the path
  // and title.
  if (IsLinked()) TakeNameFromScore();
  QString path = givenPath;
  // Saved under its own name, a song keeps the format it was read in.
  int format = LoadedFileFormat();
  if (path.isEmpty()) {
    path = GetPathName();
    if (replace && path.isEmpty()) {
      // Proposes at most 8 characters, cut at the first space or special character: "My Song#2"
      // becomes "My" plus the extension.
      QString name = GetTitle().left(8);
      const qsizetype cut = name.indexOf(QRegularExpression(QStringLiteral("[ #%;/\\\\]")));
      if (cut >= 0) name = name.left(cut);
      QString ext;
      if (DocTemplate* t = GetDocTemplate()) ext = t->GetDocString(DocTemplate::filterExt).section(';', 0, 0);
      else if (const std::function<DocTemplate*(unsigned)>& of = TemplateOf(); of && of(2))
        ext = of(2)->GetDocString(DocTemplate::filterExt).section(';', 0, 0);
      if (ext.isEmpty()) ext = QStringLiteral(".mid");
      path = name + ext;
    }
    format = PromptForMidiFileName(path, replace ? kSaveAsTitle : kSaveTitle, 0x804);
    // Format 0 means the dialog was cancelled or gave no usable choice; nothing is written.
    if (format == 0) return false;
  }
  if (!SaveMidiFile(path, format)) return false;  // the old file stays whole; nothing is deleted
  // A linked song, or a save without replace, writes the file but keeps the document's own path
  // and format.
  if (replace && !IsLinked()) {
    savedFormat_ = format;
    SetPathName(path, true);
    UpdateFrameTitles();
  }
  return true;
}

bool CMidDoc::OnSaveDocument(const QString& path) { return SaveMidiFile(path, LoadedFileFormat()) != 0; }

int CMidDoc::SaveMidiFile(const QString& path, int format) {
  if (path.isEmpty() || format < 1 || format > 4) return 0;
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  SetCurrentMidDoc(this);
  const int saved = sequence.SaveFile(path.toStdString(), format);
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) QGuiApplication::restoreOverrideCursor();
  if (!saved) return 0;
  // Cleared only after the file is written, so a failed save leaves the document marked as
  // modified.
  SetModifiedFlag(false);
  return 1;
}

int CMidDoc::PromptForMidiFileName(QString& path, unsigned titleId, unsigned flags) {
  (void)flags;  // the dialog always asks before overwriting and has no read-only box
  QFileDialog dialog(nullptr, HasResString(titleId) ? LoadResString(titleId) : QString());
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::DontUseNativeDialog, IsHeadless());
  QStringList filters;
  for (unsigned id : kFilterStrings) filters << LoadResString(id);
  dialog.setNameFilters(filters);
  QString name = path;
  // Both separators are searched, since the path may use either.
  const qsizetype slash = std::max(name.lastIndexOf('/'), name.lastIndexOf('\\'));
  if (slash >= 0) name = name.mid(slash + 1);
  // The extension follows the chosen filter.
  const qsizetype dot = name.lastIndexOf('.');
  // Only the last extension goes: "a.b.mid" is offered as "a.b".
  if (dot >= 0) name = name.left(dot);
  name = name.left(260);
  const int initial = std::clamp(LoadedFileFormat(), 1, 4);
  dialog.selectNameFilter(filters[initial - 1]);
  // The folder of the last accepted save comes before the one in the proposed path.
  if (!LastMidiFolder().isEmpty()) dialog.setDirectory(LastMidiFolder());
  else if (slash >= 0) dialog.setDirectory(path.left(slash));
  dialog.selectFile(name);
  if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return 0;
  // An unknown filter gives -1 + 1 = 0, which is refused below like a cancel.
  const int format = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
  if (format < 1) return 0;
  QString chosen = dialog.selectedFiles().front();
  const qsizetype chosenSlash = chosen.lastIndexOf('/');
  if (chosenSlash >= 0) LastMidiFolder() = chosen.left(chosenSlash);
  const QString chosenName = chosen.mid(chosenSlash + 1);
  // A name that already has a dot is left alone. Otherwise "song" becomes "song.mid" for formats 1
  // and 2 and "song.rmi" for 3 and 4.
  if (!chosenName.contains('.')) chosen += format <= 2 ? QStringLiteral(".mid") : QStringLiteral(".rmi");
  path = chosen;
  return format;
}

void CMidDoc::TakeNameFromScore() {
  // Without a link, or when the score's document is not found, the song keeps its present name.
  if (CEMFDoc* score = scoreLink.header ? FindScoreDocument(scoreLink.header) : nullptr)
    TakeNameFromScore(score->GetPathName(), score->GetTitle());
}

QString CMidDoc::GetBaseTitle(bool withExtension) const {
  const QString& title = GetTitle();
  if (withExtension) return title;
  // The last dot counts: "a.b.mid" gives "a.b".
  const qsizetype dot = title.lastIndexOf('.');
  return dot < 0 ? title : title.left(dot);
}
