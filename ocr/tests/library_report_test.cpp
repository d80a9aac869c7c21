#include <gtest/gtest.h>

#include "ocr/library_report.h"

// The text library reports through the image library's handlers; the default error handler
// writes the report and the report comes back to the caller.
TEST(LibraryReport, SharedDefaultHandlersWriteAndReturn) {
  testing::internal::CaptureStderr();
  EXPECT_NO_THROW(ocr::ReportLibraryError("IsInDict", "Out of memory (%d)", 2));
  ReportLibraryMessage("AddShape", 1, "Plus de memoire");
  ReportLibraryMessage("AddShape", 2, "not shown at verbosity 1");
  const int old = SetLibraryVerbosity(3);
  ReportLibraryMessage("Zone", 3, "progress");
  SetLibraryVerbosity(old);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "IsInDict: Out of memory (2).\n"
            "**** AddShape: Plus de memoire.\n"
            "  ** Zone: progress.\n");
}
