/*
 * Joins a MIDI song to the document framework: it creates and opens songs, keeps frames and titles
 * in step, shares brushes and pens among the views, and builds such documents for the score
 * bridge. Two base classes each hold part of the state, so several overrides forward to both. The
 * link to a score and the auto-delete flag decide what losing the last view does. Each
 * AcquireDrawingObjects needs a matching ReleaseDrawingObjects.
 */
#include "midi_views/mid_doc.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <vector>

#include "midi/engine/instrument_names.h"
#include "midi/engine/midi_player.h"
#include "midi/model/midi_device_tables.h"
#include "midi_views/midi_frames.h"
#include "platform/docview/doc_template.h"
#include "platform/docview/mdi_child_frame.h"
#include "platform/docview/view.h"
#include "platform/ui/draw_context.h"
#include "platform/ui/key_state.h"
#include "shell/message_box.h"
#include "playback/links/score_write_back.h"
#include "score/model/block_cursor.h"

namespace {

constexpr unsigned kProgramTitle = 57344;

constexpr QRgb kNoteColors[16] = {
    qRgb(0, 0, 0),     qRgb(255, 0, 0),   qRgb(0, 255, 0),     qRgb(0, 0, 255),   qRgb(0, 255, 255), qRgb(255, 0, 255),
    qRgb(255, 255, 0), qRgb(255, 128, 0), qRgb(128, 128, 128), qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(0, 0, 128),
    qRgb(0, 128, 128), qRgb(128, 0, 128), qRgb(128, 128, 0),   qRgb(192, 192, 192)};

// Brushes of each colour mode; mode 2 has one per part of the score.
constexpr int kBrushesOfMode[8] = {4, 16, -1, 16, 4, 4, 5, 0};

}  // namespace

std::function<int()>& CMidDoc::OpenDocumentCount() {
  static std::function<int()> count;
  return count;
}

std::function<DocTemplate*(unsigned)>& CMidDoc::TemplateOf() {
  static std::function<DocTemplate*(unsigned)> templates;
  return templates;
}

CMidDoc::CMidDoc(QObject* mainWindow) : MidiDocBase(mainWindow) {
  set_observer(&viewObserver_);
  OnCommand(22411, [this] { OnViewNewMIDIView(); });
  OnCommand(57648, [this] { OnViewNewMIDIView(); });
  OnCommandRange(33131, 33134, [this](unsigned id) { OnWindowPianoRollRange(id); });
  RegisterDocumentCommands();
  RegisterSaveCommands();
}

CMidDoc::~CMidDoc() {
  // viewObserver_ is destroyed before the base classes are, so their pointer to it has to go
  // first.
  set_observer(nullptr);
  // The views may still hold references; the drawing objects go with the document.
  drawingReferences_ = 0;
}

bool CMidDoc::OnNewDocument() {
  if (!Document::OnNewDocument()) return false;
  return SetupNewDocument(true, false, false) != 0;
}

bool CMidDoc::OnOpenDocument(const QString& path) {
  if (!Document::OnOpenDocument(path)) return false;
  // A format left from an earlier save would otherwise outrank that of the file being loaded.
  savedFormat_ = 0;
  std::string message;
  const bool opened = OpenMidiFile(path, true, false, true, &message) != 0;
  if (!message.empty()) {
    // What was salvaged of a damaged file differs from the file: saving it is asked for.
    if (opened) SetModifiedFlag(true);
    ShowMessageBoxCaption(kProgramTitle, QString::fromStdString(message), 0, MB_OK | (opened ? MB_ICONEXCLAMATION : MB_ICONSTOP),
                          nullptr);
  }
  return opened;
}

bool CMidDoc::OnCmdMsg(unsigned id, Pass pass, CmdUI* ui) {
  // Set before routing, whatever the pass, so that a handler asking for the current document gets
  // this one.
  SetCurrentMidDoc(this);
  return Document::OnCmdMsg(id, pass, ui);
}

void CMidDoc::DeleteContents() {
  const std::function<int()>& count = OpenDocumentCount();
  DeleteMidiContents(!count || count() <= 1);
}

bool CMidDoc::CanCloseFrame(MdiChildFrame* frame) {
  if (!autoDelete()) return true;  // a score's partner never asks to be saved
  return Document::CanCloseFrame(frame);
}

void CMidDoc::SetPathName(const QString& path, bool addToRecent) {
  if (path.isEmpty()) return;
  Document::SetPathName(path, addToRecent);
}

void CMidDoc::SetAutoDelete(bool on) {
  MidiDocBase::SetAutoDelete(on);
  Document::SetAutoDelete(on);
}

void CMidDoc::OnChangedViewList() {
  // Runs on each change of the view list, even when the base handler is skipped because the
  // document is linked, still has views or is not auto-deleting.
  RegisterLinkedPanes();
  // A linked document stays alive without windows.
  if (IsLinked() || !Views().empty() || !autoDelete()) return;
  Document::OnChangedViewList();
}

void CMidDoc::UpdateFrameTitles() {
  for (View* view : Views()) {
    MdiChildFrame* frame = view->GetParentFrame();
    if (!frame) continue;
    const QString text = frame->windowTitle();
    // The text from the first colon on is kept: with the new title Song, a frame reading
    // "Untitled: Piano" becomes "Song: Piano".
    const qsizetype colon = text.indexOf(':');
    SetMidiFrameTitle(frame, colon < 0 ? GetTitle() : GetTitle() + text.mid(colon));
    view->update();
  }
}

void CMidDoc::HideFrames() {
  for (View* view : Views())
    if (MdiChildFrame* frame = view->GetParentFrame()) frame->hide();
}

void CMidDoc::ShowFrames() {
  for (View* view : Views())
    if (MdiChildFrame* frame = view->GetParentFrame()) frame->show();
}

int CMidDoc::CloseViewFrames() {
  const bool autoDelete = this->autoDelete();
  // With auto-delete on, losing the last view would reach the base handler in OnChangedViewList,
  // which could delete the document during this loop.
  MidiDocBase::SetAutoDelete(false);
  Document::SetAutoDelete(false);
  // Frames are gathered first because deleting one changes the view list. A frame shared by
  // several views is added once, and its QPointer turns null if it is destroyed in the meantime.
  std::vector<QPointer<MdiChildFrame>> frames;
  for (View* view : Views())
    if (MdiChildFrame* frame = view->GetParentFrame())
      if (std::find(frames.begin(), frames.end(), frame) == frames.end()) frames.emplace_back(frame);
  int result = 1;
  for (const QPointer<MdiChildFrame>& frame : frames) {
    if (!frame) continue;
    if (!CanCloseFrame(frame)) {
      result = 0;
      break;
    }
    delete frame.data();
  }
  SetAutoDelete(autoDelete);
  return result;
}

void CMidDoc::AcquireDrawingObjects(bool viewShowsAllTracks) {
  // An unlinked document uses mode 3. A linked one uses the low two bits of colorMode, or 5 when
  // they are 0: colorMode 6 gives mode 2, a brush per part, and colorMode 4 gives mode 5 with 4
  // brushes.
  const int mode = !IsLinked() ? 3 : ((colorMode & 3) ? (colorMode & 3) : 5);
  // Later callers just add a reference, so the first one's viewShowsAllTracks fixes the pens until
  // the count returns to 0.
  if (drawingReferences_++ != 0) return;
  int count = 16;
  if (IsLinked()) {
    count = kBrushesOfMode[mode];
    if (count < 0) count = scoreLink.header ? ScoreGetPartCount(scoreLink.header) : 0;
  }
  brushCount_ = std::clamp(count, 0, kMaxBrushes);
  for (int i = 0; i < brushCount_; ++i) {
    // The modulo keeps the index inside the table when a score has more than 16 parts, whose
    // colours come from GetPartColor.
    const QColor fixed(kNoteColors[i % 16]);
    brushes_[i] = QBrush(mode == 2 && IsLinked() ? ToQColor(static_cast<COLORREF>(GetPartColor(*this, i))) : fixed);
  }
  pens_[0] = viewShowsAllTracks ? QPen(Qt::NoPen) : QPen(QColor(Qt::white), 1, Qt::SolidLine);
  pens_[1] = QPen(QColor(255, 0, 0), viewShowsAllTracks ? 2 : 3, Qt::SolidLine);
  pens_[2] = QPen(Qt::NoPen);
}

int CMidDoc::GetProgramName(char* buffer, int length, int program, int port, int instrumentSet) const {
  return LookupProgramName(program, buffer, length, static_cast<int>(GetMelodicNameSet(port, instrumentSet)));
}

int CMidDoc::GetDrumName(char* buffer, int length, int note, int port, int instrumentSet) const {
  return LookupDrumName(note, buffer, length, static_cast<int>(GetDrumNameSet(port, instrumentSet)));
}

void CMidDoc::ReleaseDrawingObjects() {
  // A surplus release must not push the count below 0, or the next acquire would return without
  // making the objects.
  if (drawingReferences_ <= 0) {
    drawingReferences_ = 0;
    return;
  }
  if (--drawingReferences_ != 0) return;
  for (int i = 0; i < brushCount_; ++i) brushes_[i] = QBrush();
  pens_.fill(QPen());
  brushCount_ = 0;
}

void CMidDoc::SetTrackSettings(int track, const ViewMapping* mapping) {
  // The keys are read at the moment of the call and count just when no mapping is given.
  const bool clearAll = !mapping && ShiftAndCtrlHeld();
  if (clearAll) QApplication::beep();
  MidiDocumentCore::SetTrackSettings(track, mapping, clearAll);
}

// ---- Factory ----

MidiDocBase* MidDocFactory::CreateMidiDocument(QObject* mainWindow) { return new CMidDoc(mainWindow); }

void MidDocFactory::CloseMidiDocument(MidiDocBase* doc) {
  // A null doc fails the cast and ends in delete, which then does nothing.
  if (auto* midDoc = dynamic_cast<CMidDoc*>(doc)) midDoc->OnCloseDocument();  // deletes it
  else delete doc;
}

void MidDocFactory::SetDefaultTitle(MidiDocBase& doc) {
  auto* midDoc = dynamic_cast<CMidDoc*>(&doc);
  // The mask 30 is 2 + 4 + 8 + 16, the four kind bits listed at TemplateOf. Without a template the
  // base class sets the title.
  DocTemplate* t = templates_ ? templates_(30) : nullptr;
  if (midDoc && t) t->SetDefaultTitle(midDoc);
  else MidiDocumentFactory::SetDefaultTitle(doc);
}

void MidDocFactory::AddToOverviewTemplate(MidiDocBase& doc) {
  auto* midDoc = dynamic_cast<CMidDoc*>(&doc);
  DocTemplate* t = templates_ ? templates_(2) : nullptr;
  if (midDoc && t) t->AddDocument(midDoc);
  else MidiDocumentFactory::AddToOverviewTemplate(doc);
}

QString MidDocFactory::TemplateFilterExtensions(unsigned mask) {
  DocTemplate* t = templates_ ? templates_(mask) : nullptr;
  return t ? t->GetDocString(DocTemplate::filterExt) : MidiDocumentFactory::TemplateFilterExtensions(mask);
}
