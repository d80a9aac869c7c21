// Message boxes of the recognition. The library has no user interface of its own: the program
// installs a service that shows the boxes; the default one writes them to standard error.
#pragma once

#include <string>

enum class MessageIcon { None, Error, Warning };

class RecognitionMessages {
 public:
  virtual ~RecognitionMessages() = default;
  // A box without an owner window.
  virtual void Show(const std::string& text, const std::string& caption, MessageIcon icon) = 0;
};

// Installs a service (nullptr restores the default); returns the one it replaces.
RecognitionMessages* SetRecognitionMessages(RecognitionMessages* service);
void ShowRecognitionMessage(const std::string& text, const std::string& caption,
                            MessageIcon icon = MessageIcon::Error);
