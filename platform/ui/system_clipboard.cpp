/*
 * Puts one block on the desktop clipboard under its MIME type and reads blocks back by type.
 */
#include "platform/ui/system_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

bool SystemClipboard::SetData(const QString& mimeType, const QByteArray& data) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  auto* mime = new QMimeData;
  mime->setData(mimeType, data);
  // The new object replaces the whole contents, earlier formats included.
  clipboard->setMimeData(mime);  // takes ownership
  return true;
}

std::optional<QByteArray> SystemClipboard::Data(const QString& mimeType) const {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return std::nullopt;
  const QMimeData* mime = clipboard->mimeData();
  // An absent format gives nullopt; a present but empty block gives an empty array.
  if (!mime || !mime->hasFormat(mimeType)) return std::nullopt;
  return mime->data(mimeType);
}

SystemClipboard& TheSystemClipboard() {
  static SystemClipboard clipboard;
  return clipboard;
}
