// Every method of the engine's services answers with the program's own body, not the null one:
// the playback engine host, the score's playback partner, the transport shell and the MIDI
// document as playback sees it. Each method is looked up on the program's object and on the
// null object; the bodies a call would run must differ. The methods come from the services'
// headers, so a method added there without the program's body fails here.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <functional>
#include <vector>

#include "app/playback_transport_service.h"
#include "midi/engine/engine_host.h"
#include "midi_views/mid_doc.h"
#include "playback/links/playback_engine_host.h"
#include "playback/midi_doc_base.h"
#include "playback/score_bridge.h"
#include "playback/score_transport.h"
#include "score/model/model_services.h"

namespace {

// The function a call of the method on the object runs (g++'s bound member function pointer).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
template <class C, class R, class... A>
const void* MethodBody(C& object, R (C::*method)(A...)) {
  // Binding the pointer to an object resolves the virtual call without making it, so the result is
  // the address of the override that object's class would run. No service method is executed,
  // which is why even methods that open dialogs or send MIDI can be in the tables. Two objects
  // that give the same address share one body.
  return reinterpret_cast<const void*>((R(*)(C*, A...))(object.*method));
}
// A pointer to a const method has a type of its own, which the overload above can't match, so
// const queries need this second form.
template <class C, class R, class... A>
const void* MethodBody(C& object, R (C::*method)(A...) const) {
  return reinterpret_cast<const void*>((R(*)(const C*, A...))(object.*method));
}
#pragma GCC diagnostic pop

template <class C>
struct Method {
  // Compared with the names read from the header, so it has to be the bare method name without
  // class or parameters.
  QString name;
  std::function<const void*(C&)> body;
};
// The name and the lookup come from the same token, so they can't drift apart. &C::m has to mean a
// single method: a name with several overloads would leave the template arguments undecided and
// not compile.
#define SERVICE_METHOD(C, m) Method<C>{QStringLiteral(#m), [](C& o) { return MethodBody(o, &C::m); }}

// The virtual methods the class declares in the header (destructors left out).
QStringList DeclaredVirtuals(const char* header, const QString& className) {
  QFile file(QStringLiteral(ORVANTA_SOURCE_DIR "/") + QString::fromLatin1(header));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QString text = QString::fromUtf8(file.readAll());
  // Comments go first, so that a brace or the word virtual inside one can't upset the brace count
  // or add a name. The dot has to match line ends for block comments that run over several lines.
  text.remove(QRegularExpression(QStringLiteral(R"(//[^\n]*|/\*.*?\*/)"),
                                 QRegularExpression::DotMatchesEverythingOption));
  // The class name may be followed by a base list but not by a semicolon before the brace, so a
  // forward declaration is passed over and the definition is found.
  const QRegularExpressionMatch start =
      QRegularExpression(QStringLiteral(R"(class\s+%1\b[^;{]*\{)").arg(className)).match(text);
  if (!start.hasMatch()) return {};
  // The match has already taken the opening brace, so the count starts at 1. For a body holding
  // one inline method it runs 1, 2, 1, 0, and the loop stops just past the brace that closes the
  // class.
  int depth = 1;
  qsizetype end = start.capturedEnd();
  for (; end < text.size() && depth > 0; ++end) depth += text[end] == '{' ? 1 : text[end] == '}' ? -1 : 0;
  const QString body = text.mid(start.capturedEnd(), end - start.capturedEnd());
  QStringList names;
  // The capture ends at the first parenthesis, so "virtual int CountInMeasures() const" gives "int
  // CountInMeasures".
  for (auto m = QRegularExpression(QStringLiteral(R"(virtual\s+([^;{(]*)\()")).globalMatch(body); m.hasNext();) {
    const QString declared = m.next().captured(1).trimmed();
    if (declared.contains('~')) continue;
    // Splitting at spaces, * and & and taking the last piece drops the return type: "const Track*
    // ViewTrack" and "const Track *ViewTrack" both end in "ViewTrack".
    names << declared.section(QRegularExpression(QStringLiteral(R"([\s*&]+)")), -1);
  }
  return names;
}

// Each declared method is in the table; each not kept at its default runs the program's body.
template <class C>
void ExpectProgramBodies(const char* header, const QString& className, C& program, C& null,
                         const std::vector<Method<C>>& methods, const QStringList& keptDefaults = {}) {
  SCOPED_TRACE(className.toStdString());
  QStringList listed;
  for (const Method<C>& m : methods) listed << m.name;
  const QStringList declared = DeclaredVirtuals(header, className);
  // An empty list would let the next loop pass without checking a thing, so the comparison stops
  // here.
  ASSERT_FALSE(declared.isEmpty()) << "no virtual methods found in " << header;
  // The two loops compare the lists in both directions: a method added to the header but not to
  // the table fails in the first, and a table name that the header doesn't declare as virtual
  // fails in the second.
  for (const QString& name : declared) EXPECT_TRUE(listed.contains(name)) << name.toStdString() << " is not checked";
  for (const QString& name : listed) EXPECT_TRUE(declared.contains(name)) << name.toStdString() << " is not declared";
  for (const Method<C>& m : methods) {
    // Equality of the bodies is compared with this flag, so the check works both ways. An ordinary
    // method fails if both objects run the same body, and a method listed as kept fails once the
    // program gives it a body of its own; its name then has to leave the list.
    const bool kept = keptDefaults.contains(m.name);
    EXPECT_EQ(m.body(program) == m.body(null), kept)
        << m.name.toStdString() << (kept ? " was to keep its default" : " answers its do-nothing default");
  }
}

}  // namespace

TEST(ServiceMethods, TheEngineHostAnswersEveryQuestionItself) {
  // The service class has do-nothing bodies itself, so a plain instance of it serves as the null
  // object.
  MidiEngineHost null;
  // Naming the template argument fixes C to the service class. Both objects are then taken as
  // references to it, and the braced table can become a vector of Method for that class.
  ExpectProgramBodies<MidiEngineHost>(
      "midi/engine/engine_host.h", QStringLiteral("MidiEngineHost"), PlaybackEngineHost(), null,
      {SERVICE_METHOD(MidiEngineHost, NotifyConsoles), SERVICE_METHOD(MidiEngineHost, RefreshConsoleTempo),
       SERVICE_METHOD(MidiEngineHost, SendChannelStatesAt), SERVICE_METHOD(MidiEngineHost, ResyncAfterPlay),
       SERVICE_METHOD(MidiEngineHost, ShowPosition), SERVICE_METHOD(MidiEngineHost, ScoreFollowWindow),
       SERVICE_METHOD(MidiEngineHost, SoloViewTrack), SERVICE_METHOD(MidiEngineHost, CountInMeasures),
       SERVICE_METHOD(MidiEngineHost, RecordMode), SERVICE_METHOD(MidiEngineHost, ClearRecordMode),
       SERVICE_METHOD(MidiEngineHost, OnEngineReport), SERVICE_METHOD(MidiEngineHost, ActivePianoRoll),
       SERVICE_METHOD(MidiEngineHost, ViewTrack), SERVICE_METHOD(MidiEngineHost, ViewShowsAllTracks),
       SERVICE_METHOD(MidiEngineHost, ViewDisplayChannel), SERVICE_METHOD(MidiEngineHost, IsViewWindow),
       SERVICE_METHOD(MidiEngineHost, BeginTakeDrawing), SERVICE_METHOD(MidiEngineHost, EndTakeDrawing),
       SERVICE_METHOD(MidiEngineHost, DrawRecordedEvent), SERVICE_METHOD(MidiEngineHost, MoveViewCursor),
       SERVICE_METHOD(MidiEngineHost, DrumKitActive), SERVICE_METHOD(MidiEngineHost, StopDrumKit),
       SERVICE_METHOD(MidiEngineHost, DrumKitKey), SERVICE_METHOD(MidiEngineHost, PlayFrom),
       SERVICE_METHOD(MidiEngineHost, ShowStepMonitor), SERVICE_METHOD(MidiEngineHost, StepMonitorKey),
       SERVICE_METHOD(MidiEngineHost, SendMidiShortMessage), SERVICE_METHOD(MidiEngineHost, WaitCursor),
       SERVICE_METHOD(MidiEngineHost, ShowInputError)});
}

TEST(ServiceMethods, TheScoresPlaybackPartnerAnswersEveryCallItself) {
  // Here the null object is of a separate class, while the methods are still named through
  // ScorePlaybackBridge, the class whose header is read.
  NullPlaybackBridge null;
  ExpectProgramBodies<ScorePlaybackBridge>(
      "score/model/model_services.h", QStringLiteral("ScorePlaybackBridge"), PairedPlaybackBridge(), null,
      {SERVICE_METHOD(ScorePlaybackBridge, OnScoreChange), SERVICE_METHOD(ScorePlaybackBridge, EnsureStaffTrack),
       SERVICE_METHOD(ScorePlaybackBridge, InsertScoreNoteEvent),
       SERVICE_METHOD(ScorePlaybackBridge, MarkScoreMidiRepeats),
       SERVICE_METHOD(ScorePlaybackBridge, GetScoreEventTime),
       SERVICE_METHOD(ScorePlaybackBridge, GetEnabledOutputPort),
       SERVICE_METHOD(ScorePlaybackBridge, SetScoreNoteEventFlags),
       SERVICE_METHOD(ScorePlaybackBridge, RemoveScoreMarkEvent),
       SERVICE_METHOD(ScorePlaybackBridge, RenderRecordPlayback),
       SERVICE_METHOD(ScorePlaybackBridge, RenderStaffPlayback),
       SERVICE_METHOD(ScorePlaybackBridge, EnablePlaybackRendering),
       SERVICE_METHOD(ScorePlaybackBridge, EnableStorePlayback),
       SERVICE_METHOD(ScorePlaybackBridge, RenderRecordRangePlayback),
       SERVICE_METHOD(ScorePlaybackBridge, GetEnabledOutputCount),
       SERVICE_METHOD(ScorePlaybackBridge, GetEnabledOutputOrdinal),
       SERVICE_METHOD(ScorePlaybackBridge, StoreDestroyed)},
      // The base hands each change notice to the render calls above, which are the partner's.
      {QStringLiteral("OnScoreChange")});
}

TEST(ServiceMethods, TheTransportShellIsTheProgramsWindowsAndDialogs) {
  PlaybackTransportShell null;
  ExpectProgramBodies<PlaybackTransportShell>(
      "playback/score_transport.h", QStringLiteral("PlaybackTransportShell"), ProgramTransportShell(), null,
      {SERVICE_METHOD(PlaybackTransportShell, AskRefreshFromScore), SERVICE_METHOD(PlaybackTransportShell, SaveMidiAs),
       SERVICE_METHOD(PlaybackTransportShell, ShowConsoles), SERVICE_METHOD(PlaybackTransportShell, PostPlayScore),
       SERVICE_METHOD(PlaybackTransportShell, RunMidiDevices),
       SERVICE_METHOD(PlaybackTransportShell, RunInstrumentSettings),
       SERVICE_METHOD(PlaybackTransportShell, OpenMidiView), SERVICE_METHOD(PlaybackTransportShell, ActivePianoRoll),
       SERVICE_METHOD(PlaybackTransportShell, ShowViewChannel), SERVICE_METHOD(PlaybackTransportShell, DescribeView),
       SERVICE_METHOD(PlaybackTransportShell, AskRecordProgram), SERVICE_METHOD(PlaybackTransportShell, EditDrumKit),
       SERVICE_METHOD(PlaybackTransportShell, InputMonitorShown),
       SERVICE_METHOD(PlaybackTransportShell, ShowInputMonitor), SERVICE_METHOD(PlaybackTransportShell, ShowStepKeypad),
       SERVICE_METHOD(PlaybackTransportShell, StepKeypadKey)});
}

TEST(ServiceMethods, TheMidiDocumentHasItsWindowsNamesAndTakeDrawing) {
  MidiDocBase null;
  CMidDoc program;
  // The document is a local variable of this test, so automatic deletion is turned off before
  // anything else is done with it.
  program.SetAutoDelete(false);
  ExpectProgramBodies<MidiDocBase>(
      "playback/midi_doc_base.h", QStringLiteral("MidiDocBase"), program, null,
      {SERVICE_METHOD(MidiDocBase, PathName), SERVICE_METHOD(MidiDocBase, Title),
       SERVICE_METHOD(MidiDocBase, SetPathName), SERVICE_METHOD(MidiDocBase, SetTitle),
       SERVICE_METHOD(MidiDocBase, SetAutoDelete), SERVICE_METHOD(MidiDocBase, UpdateFrameTitles),
       SERVICE_METHOD(MidiDocBase, HideFrames), SERVICE_METHOD(MidiDocBase, ShowFrames),
       SERVICE_METHOD(MidiDocBase, SaveModifiedForConversion), SERVICE_METHOD(MidiDocBase, CloseViewFrames),
       SERVICE_METHOD(MidiDocBase, RunDrumPatternDialog), SERVICE_METHOD(MidiDocBase, SetupDocumentViews),
       SERVICE_METHOD(MidiDocBase, BeginTakeDrawing), SERVICE_METHOD(MidiDocBase, EndTakeDrawing),
       SERVICE_METHOD(MidiDocBase, DrawRecordedEvent), SERVICE_METHOD(MidiDocBase, ShowViewPosition),
       SERVICE_METHOD(MidiDocBase, ShowWaitCursor)});
  // The document ends with this test, so no later test may find it as the current one.
  SetCurrentMidDoc(nullptr);
}
