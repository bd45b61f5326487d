#pragma once
// What the view controller calls of the screens around it. The projects
// screen, the touch pad and the camera controller implement these; the
// engine knows no more of them.
#include <memory>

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

namespace vistra::pipeline {
class Camera;
}
namespace vistra::scene {
class SceneNode;
}

// The camera controller's part in framing: it aims the thumbnail cameras and
// keeps its zoom distance when the view controller centres the main camera.
// Each camera is fresh (default values) and filled when the call returns.
class CameraFramingDelegate {
 public:
  virtual ~CameraFramingDelegate() = default;
  // The 2D (false) or 3D (true) thumbnail of the whole plan.
  virtual void captureSnapshot(const std::shared_ptr<vistra::pipeline::Camera>& camera, bool is3D) = 0;
  // The favourite-template thumbnail of one furnishing node.
  virtual void setFurnitureTemplateCamera(const std::shared_ptr<vistra::pipeline::Camera>& camera,
                                          vistra::scene::SceneNode* furniture) = 0;
  virtual void setCameraDistance(float distance) = 0;
};
