// The desktop's clipboard behind the program's clipboard service: other processes of the
// program see what one copies.
#pragma once

#include "platform/clipboard.h"

class SystemClipboard : public ClipboardService {
 public:
  bool SetData(const QString& mimeType, const QByteArray& data) override;
  std::optional<QByteArray> Data(const QString& mimeType) const override;
};

SystemClipboard& TheSystemClipboard();
