// The framework's questions and reports ("Save changes to %1?", a file that cannot be opened),
// shown through the program's message box once the program installs it.
#pragma once

#include <QString>

class FrameworkMessageService {
 public:
  virtual ~FrameworkMessageService() = default;
  // `type` holds the button layout and icon bits of the system's message box (MB_YESNOCANCEL 3,
  // MB_ICONSTOP 0x10, ...); the result is the pressed button's id (IDYES 6, IDCANCEL 2, ...). The
  // null service shows a plain message box through RunModal.
  virtual int ShowMessage(const QString& text, unsigned type);
};

FrameworkMessageService& FrameworkMessages();
FrameworkMessageService* SetFrameworkMessageService(FrameworkMessageService* service);
