// Collects the library's error and diagnostic reports during a test.
#pragma once

#include <string>
#include <vector>

#include "ocr/library_report.h"

// The handlers are lambdas without captures, so they have no object to write to and the lists are
// static instead. Two captures alive together would share both lists: a second constructor empties
// them, and whichever destructor runs first removes the handlers.
class ReportCapture {
 public:
  ReportCapture() {
    errors().clear();
    messages().clear();
    ocr::SetLibraryErrorHandler([](const char* tag, const char* text) {
      errors().push_back(std::string(tag) + ": " + text);
    });
    ocr::SetLibraryMessageHandler([](const char* tag, int, const char* text) {
      messages().push_back(std::string(tag) + ": " + text);
    });
  }
  ~ReportCapture() {
    ocr::SetLibraryErrorHandler(nullptr);
    ocr::SetLibraryMessageHandler(nullptr);
  }
  static std::vector<std::string>& errors() {
    static std::vector<std::string> list;
    return list;
  }
  static std::vector<std::string>& messages() {
    static std::vector<std::string> list;
    return list;
  }
};
