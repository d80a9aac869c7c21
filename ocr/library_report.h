// Error reporting of the text recognition library.
//
// The library shares the image library's error and message callbacks and verbosity
// (image/library_report.h); its diagnostic messages go straight to ReportLibraryMessage. An error
// report always returns here: the throw of ImageLibraryAbort by which the image library's default
// callback stands for "does not come back" is caught, so the function that reported goes on to
// return its failure value and the caller decides.
#pragma once

#include "image/library_report.h"

namespace ocr {

void ReportLibraryError(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace ocr

namespace ocr {

// The current reading's diagnostic trace (off unless a developer turns it on): intermediate results go to
// ReportLibraryMessage at level 1.
void SetOcrTrace(bool on);
bool OcrTrace();

}  // namespace ocr
