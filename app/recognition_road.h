// The program's side of recognition: the roads service of the score documents (the NIFF import and
// the recognition road) and the batch recognition's host, which is the document being recognised
// into.
#pragma once

class BatchRecognitionHost;
class CEMFDoc;
class RecognitionContext;
class ScoreRoadsService;

ScoreRoadsService& ProgramScoreRoads();
BatchRecognitionHost& DocumentRecognitionHost();
// The document the batch recognition prepares its pages with; null between runs.
CEMFDoc* RecognisingDocument();
// Lends the session the program's progress dialog, message boxes and line output into the score.
void LendProgramServices(RecognitionContext& context);
