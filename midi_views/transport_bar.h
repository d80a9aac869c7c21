// The Mini Console of the main frame: jump to the beginning, stop, play/pause and record buttons and
// a spring-loaded tempo slider, acting on the current MIDI document. Wide beside the buttons when
// docked along the top or bottom, narrow with the slider under the buttons when docked at a side.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <cstdint>

class CMCBitmapButton;
class CMCScrollBar;

class CTransportBar : public QWidget {
 public:
  static constexpr int kBarId = 1170;
  enum ControlId { kRewindId = 1171, kStopId = 1172, kPlayId = 1173, kRecordId = 1174, kSliderId = 1175 };
  static constexpr int kNarrowWidth = 103;
  static constexpr int kNarrowHeight = 55;

  explicit CTransportBar(QWidget* parent = nullptr);
  ~CTransportBar() override;

  // Only code 12 (transport state) changes the bar.
  void Update(int code, uint32_t value);
  void EnableControls(bool on);
  bool controlsEnabled() const { return enabled_; }
  // Wide (buttons and slider in a row) or narrow (slider under the buttons).
  void SetWide(bool wide);
  bool wide() const { return wide_; }
  QSize ShapeSize(bool wide) const;
  QRect SliderRect(bool wide) const;

  void OnButton(int id);
  // Scroll codes of the slider: a dragged thumb sets a temporary tempo, its release ends it.
  void OnSlider(int code, int position);

  CMCBitmapButton* button(int id) const;
  CMCScrollBar* slider() const { return slider_; }

  QSize sizeHint() const override { return ShapeSize(wide_); }
  QSize minimumSizeHint() const override { return ShapeSize(wide_); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Closing the bar clears the document's Mini Console flag.
  void hideEvent(QHideEvent* event) override;

 private:
  QPixmap background_;
  CMCBitmapButton* buttons_[4] = {};
  CMCScrollBar* slider_ = nullptr;
  bool enabled_ = true;
  bool wide_ = true;
};

// The bar of the main frame, when there is one.
CTransportBar* TheTransportBar();
