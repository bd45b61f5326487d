#pragma once
// What the view controller calls of the screens around it. The projects
// screen and the touch pad implement these; the engine knows no more of them.

// Told when a plan file has loaded (by the projects screen itself) and when
// the renderer has drawn a frame (by the view controller, after every pass).
class LoadingDelegate {
 public:
  virtual ~LoadingDelegate() = default;
  virtual void onEndLoad(bool planLoaded, bool vistraLoaded) = 0;
  // Whether the delegate takes `onEndLoad`; the controller asks first.
  virtual bool respondsToOnEndLoad() const { return true; }
};

// The touch pad repeats its camera motion at the start of every frame while
// a finger rests on it.
class TouchPadRepeating {
 public:
  virtual ~TouchPadRepeating() = default;
  virtual void repeat() = 0;
};
