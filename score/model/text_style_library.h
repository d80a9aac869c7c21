// The text style library "Orvantum.tsl" in the user's data folder: "STSL", the version 0x01000000
// and the 132-byte style records up to the end of the file.
#pragma once

#include <QString>

#include "score/model/text_style_list.h"

class CTextStyleLibrary : public CTextStyleList {
 public:
  enum class CloseResult { kUnchanged, kSaved, kForeign, kFailed };

  // Loads the library file (`path`, by default GetLibraryPath()); a missing or foreign file gives an
  // empty library.
  explicit CTextStyleLibrary(const QString& path = QString());
  // Closes the library unless Close ran.
  ~CTextStyleLibrary();

  static QString GetLibraryPath();
  // True when the header was right and the file ended after a whole record.
  bool Load();
  // Writes the file through a save file; false when it could not be written.
  bool Save();
  // Writes the library when its styles changed since loading, never over a file that is not a
  // style library (kForeign).
  CloseResult Close();
  const QString& Path() const { return path_; }

 private:
  QString path_;
  std::vector<TextStyleRecord> loaded_;
  bool foreign_ = false;  // the file exists and is not a style library
  bool closed_ = false;
};

// The message of a closing that kept the file: 24970 for a foreign file, 24971 for a failed write,
// empty otherwise.
QString TextStyleLibraryCloseMessage(CTextStyleLibrary::CloseResult result, const QString& path);
