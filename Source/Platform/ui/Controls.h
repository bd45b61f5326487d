#pragma once
// Value controls: slider, on/off switch and page indicator.
#include "Platform/ui/Control.h"

namespace ui {

class Slider : public Control {
 public:
  explicit Slider(Rect frame = {});

  double value() const { return m_value; }
  // Clamped to [minimum, maximum]; sends no action.
  void setValue(double value, bool animated = false);
  double minimumValue() const { return m_min; }
  void setMinimumValue(double v);
  double maximumValue() const { return m_max; }
  void setMaximumValue(double v);
  // Value changes are sent while the thumb moves (else once at the end).
  bool isContinuous() const { return m_continuous; }
  void setContinuous(bool on) { m_continuous = on; }

  void setThumbImage(Image image, unsigned state) { m_thumbs[state] = std::move(image); }
  Image thumbImageForState(unsigned state) const;
  void setMinimumTrackImage(Image image, unsigned state) { m_min_tracks[state] = std::move(image); }
  Image minimumTrackImageForState(unsigned state) const;
  void setMaximumTrackImage(Image image, unsigned state) { m_max_tracks[state] = std::move(image); }
  Image maximumTrackImageForState(unsigned state) const;

  // Thumb rectangle for the current value, in the slider's coordinates.
  Rect thumbRect() const;
  // The value at an x position of the slider.
  double valueAtX(double x) const;

  bool gestureRecognizerShouldBegin(const GestureRecognizer& recognizer) const override;

 protected:
  bool beginTracking(const Touch& touch, const Event& event) override;
  bool continueTracking(const Touch& touch, const Event& event) override;
  void endTracking(const Touch& touch, const Event& event) override;

 private:
  Size thumbSize() const;
  void moveTo(double x);

  double m_value = 0;
  double m_min = 0;
  double m_max = 1;
  bool m_continuous = true;
  bool m_changed = false;
  std::map<unsigned, Image> m_thumbs;
  std::map<unsigned, Image> m_min_tracks;
  std::map<unsigned, Image> m_max_tracks;
};

// An on/off switch; a tap toggles it and sends value changed. It can be
// dressed with images (the custom switch of the root screen): a track wider
// than the switch slides under the mask's shape so that its left part shows
// when on and its right part when off, the overlay slides with it, and the
// thumb sits at the end the switch is on.
class Switch : public Control {
 public:
  // Starts with the class's appearance.
  explicit Switch(Rect frame = {});

  bool isOn() const { return m_on; }
  void setOn(bool on, bool animated = false);

  struct Look {
    Image track, overlay, trackMask, thumb, thumbHighlighted;
    // How far the thumb keeps from the switch's ends, and from its top and
    // bottom (points).
    double thumbInset = 0, thumbOffset = 0;
  };
  const Look& look() const { return m_look; }
  void setLook(Look look) { m_look = std::move(look); }
  // The look every switch made from now on takes (none: the standard one).
  static Look& appearance();

  bool gestureRecognizerShouldBegin(const GestureRecognizer& recognizer) const override;

 protected:
  void endTracking(const Touch& touch, const Event& event) override;

 private:
  bool m_on = false;
  Look m_look;
};

// Dots for the pages; a tap on the right half goes to the next page, on the
// left half to the previous one, and sends value changed.
class PageControl : public Control {
 public:
  explicit PageControl(Rect frame = {});

  int numberOfPages() const { return m_pages; }
  void setNumberOfPages(int n);
  int currentPage() const { return m_current; }
  void setCurrentPage(int page);
  bool hidesForSinglePage() const { return m_hides_single; }
  void setHidesForSinglePage(bool on) { m_hides_single = on; }
  // The dots of the other pages and of the current one.
  const Color& pageIndicatorTintColor() const { return m_dot_colour; }
  void setPageIndicatorTintColor(Color c) { m_dot_colour = std::move(c); }
  const Color& currentPageIndicatorTintColor() const { return m_current_dot_colour; }
  void setCurrentPageIndicatorTintColor(Color c) { m_current_dot_colour = std::move(c); }

 protected:
  void endTracking(const Touch& touch, const Event& event) override;

 private:
  int m_pages = 0;
  int m_current = 0;
  bool m_hides_single = false;
  Color m_dot_colour = Color::white().withAlpha(0.35f);
  Color m_current_dot_colour = Color::white();
};

}  // namespace ui
