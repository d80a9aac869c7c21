// The recognition road's page job: what the preparation hands over for an entry of the recognition
// page list, with the recognition options of the score document settings.
#pragma once

class RecognitionPagePreparer;
struct PageJobRecord;

// Prepares the entry (`which` and `rotate` as RecognitionPagePreparer::Prepare) into the job and
// returns what the preparation returned. A retry (`rotate` with a skew measure) keeps the job's
// path and options and hands over the turned page.
int PrepareRecognitionPageJob(RecognitionPagePreparer& preparer, PageJobRecord* job, int which, int rotate);
