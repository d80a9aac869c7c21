// A drawing context that keeps every drawing call as data and draws into its own image, so that
// tests can check both what was asked for and where the ink went.
#pragma once

#include <QImage>
#include <string>
#include <vector>

#include "platform/ui/draw_context.h"

namespace draw_context_detail {
// Built before the context that paints into it.
struct OwnedImage {
  OwnedImage(int width, int height);
  QImage image;
};
}  // namespace draw_context_detail

class RecordingDrawContext : private draw_context_detail::OwnedImage, public DrawContext {
 public:
  // A white RGB32 image of the given size at 96 dots per inch.
  RecordingDrawContext(int width, int height);

  const std::vector<DrawCall>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }
  // The calls of one kind, in order.
  std::vector<DrawCall> CallsOf(const std::string& op) const;
  const QImage& Image() const { return image; }

 protected:
  void Record(const DrawCall& call) override { calls_.push_back(call); }
  bool Recording() const override { return true; }

 private:
  std::vector<DrawCall> calls_;
};
