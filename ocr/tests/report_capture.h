// Collects the error and diagnostic reports of the text and image libraries during a test.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "image/library_report.h"

class ReportCapture {
 public:
  ReportCapture()
      : previousError_(SetLibraryErrorCallback(&ReportCapture::Error)),
        previousMessage_(SetLibraryMessageCallback(&ReportCapture::Message)) {
    errors().clear();
    messages().clear();
  }
  ~ReportCapture() {
    SetLibraryErrorCallback(previousError_);
    SetLibraryMessageCallback(previousMessage_);
  }
  ReportCapture(const ReportCapture&) = delete;
  ReportCapture& operator=(const ReportCapture&) = delete;

  static std::vector<std::string>& errors() {
    static std::vector<std::string> list;
    return list;
  }
  static std::vector<std::string>& messages() {
    static std::vector<std::string> list;
    return list;
  }

 private:
  static std::string Line(const char* tag, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    return std::string(tag) + ": " + text;
  }
  static void Error(const char* tag, const char* format, va_list args) { errors().push_back(Line(tag, format, args)); }
  static void Message(const char* tag, int, const char* format, va_list args) {
    messages().push_back(Line(tag, format, args));
  }

  LibraryErrorCallback previousError_;
  LibraryMessageCallback previousMessage_;
};
