// The clipboard of the program's named formats ("EMFD", "MIDI_EDIT", …). A format travels as the
// MIME type application/x-orvanta-<format in lower case>. The null clipboard lives in the process
// (tests, tools); the program installs the system clipboard of platform/ui.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <string_view>

class ClipboardService {
 public:
  virtual ~ClipboardService() = default;
  // Empties the clipboard and puts `data` on it under `mimeType`; false when the clipboard
  // cannot be written.
  virtual bool SetData(const QString& mimeType, const QByteArray& data) = 0;
  // The data under `mimeType`, or nothing when the clipboard holds no such format.
  virtual std::optional<QByteArray> Data(const QString& mimeType) const = 0;
};

// A clipboard held in memory, the null service; tests install a fresh one.
class InProcessClipboard : public ClipboardService {
 public:
  bool SetData(const QString& mimeType, const QByteArray& data) override;
  std::optional<QByteArray> Data(const QString& mimeType) const override;

 private:
  QString mimeType_;
  QByteArray data_;
};

ClipboardService& Clipboard();
ClipboardService* SetClipboardService(ClipboardService* service);

// "EMFD" -> "application/x-orvanta-emfd".
QString ClipboardMimeType(std::string_view format);

// The block of one named format on the clipboard.
bool SetClipboardBlock(std::string_view format, const QByteArray& data);
std::optional<QByteArray> ClipboardBlock(std::string_view format);
bool ClipboardHasBlock(std::string_view format);
