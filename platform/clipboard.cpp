/*
 * Turns a format name into a MIME type and passes reads and writes to whichever service the slot
 * currently holds, at first the in-process one.
 */
#include "platform/clipboard.h"

#include "platform/service_slot.h"

namespace {

// Defined before the slot, which is initialised with it.
InProcessClipboard g_processClipboard;
ServiceSlot<ClipboardService> g_clipboard{g_processClipboard};

}  // namespace

bool InProcessClipboard::SetData(const QString& mimeType, const QByteArray& data) {
  mimeType_ = mimeType;
  data_ = data;
  return true;
}

std::optional<QByteArray> InProcessClipboard::Data(const QString& mimeType) const {
  // An empty stored type means nothing was set yet; without this test, asking for an empty type
  // would succeed.
  if (mimeType_.isEmpty() || mimeType != mimeType_) return std::nullopt;
  return data_;
}

ClipboardService& Clipboard() { return g_clipboard.Get(); }
ClipboardService* SetClipboardService(ClipboardService* service) {
  return g_clipboard.Install(service);
}

QString ClipboardMimeType(std::string_view format) {
  return QStringLiteral("application/x-orvanta-") +
         QString::fromLatin1(format.data(), qsizetype(format.size())).toLower();
}

bool SetClipboardBlock(std::string_view format, const QByteArray& data) {
  return Clipboard().SetData(ClipboardMimeType(format), data);
}

std::optional<QByteArray> ClipboardBlock(std::string_view format) {
  return Clipboard().Data(ClipboardMimeType(format));
}

// Fetches the block itself to test for it; an empty block still counts as present.
bool ClipboardHasBlock(std::string_view format) { return ClipboardBlock(format).has_value(); }
