// Message boxes of the recognition. The library has no user interface of its own: the session that
// recognises a page lends the page its messages (the program's show the boxes); a page without
// them writes them to standard error.
#pragma once

#include <string>

enum class MessageIcon { None, Error, Warning };

class RecognitionMessages {
 public:
  virtual ~RecognitionMessages() = default;
  // A box without an owner window.
  virtual void Show(const std::string& text, const std::string& caption, MessageIcon icon) = 0;
};

// The messages that write to standard error (no state: any thread may use them).
RecognitionMessages& StandardErrorMessages();

struct RecognitionPage;
// A box through the page's messages.
void ShowRecognitionMessage(const RecognitionPage& page, const std::string& text, const std::string& caption,
                            MessageIcon icon = MessageIcon::Error);
