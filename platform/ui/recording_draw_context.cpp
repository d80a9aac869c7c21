/*
 * Paints onto a white image of its own and filters the recorded calls by operation name, copying
 * the matches so that they outlive ClearCalls.
 */
#include "platform/ui/recording_draw_context.h"

namespace draw_context_detail {

OwnedImage::OwnedImage(int width, int height) : image(width, height, QImage::Format_RGB32) {
  image.fill(Qt::white);
  // 96 / 0.0254 is 3779.5, and the setter takes whole numbers.
  image.setDotsPerMeterX(3780);  // 96 dots per inch
  image.setDotsPerMeterY(3780);
}

}  // namespace draw_context_detail

RecordingDrawContext::RecordingDrawContext(int width, int height)
    : OwnedImage(width, height), DrawContext(&image) {}

std::vector<DrawCall> RecordingDrawContext::CallsOf(const std::string& op) const {
  std::vector<DrawCall> out;
  for (const DrawCall& c : calls_) {
    if (c.op == op) out.push_back(c);
  }
  return out;
}
