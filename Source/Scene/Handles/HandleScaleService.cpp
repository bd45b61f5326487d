/*
 * Keeps one process-wide object that turns the live camera distance and mode from a
 * `CameraZoomData` record into the handle scaled size and the engine zoom factor. `create` builds
 * it in a function-local static and installs it as both sources. `destroy` uninstalls it only
 * where it is still installed, then deletes it. `set_size` and `size` act on the same object and
 * fall back to the default size before `create`.
 */
#include "Scene/Handles/HandleScaleService.h"

#include <memory>

#include "Engine/scene/ZoomFactor.h"
#include "Scene/CameraZoomData.h"

namespace {

// The distance below which sizes stop shrinking: any distance at or below it returns this value
// itself, not a scaled size.
constexpr float k_lower_bound = 0.1f;
constexpr float k_aerial_reference = 3.2f;
constexpr float k_orbital_reference = 1.7f;

class Service : public IHandleScaleSource, public vistra::scene::IZoomFactorSource {
 public:
  explicit Service(const CameraZoomData* zoom) : m_zoom(zoom) {}

  // Example: aerial mode (0) at distance 6.4 with size 0.08 gives 6.4 / 3.2 x 0.08 = 0.16; orbital
  // (1) at 3.4 gives 3.4 / 1.7 x 0.08 = 0.16.
  float scaled_size() const override {
    // Without a record the distance is the aerial reference, so the result is exactly m_size.
    const float distance = m_zoom ? m_zoom->m_camera_distance : k_aerial_reference;
    if (distance <= k_lower_bound) return k_lower_bound;
    float reference = k_aerial_reference;
    const int mode = m_zoom ? m_zoom->m_camera_mode : 0;
    if (mode == 1) reference = k_orbital_reference;
    // In first person the distance cancels itself, so the result is m_size whatever the zoom.
    if (mode == 2) reference = distance;
    if (reference == 0.0f) reference = k_aerial_reference;
    return distance / reference * m_size;
  }

  float zoom_factor() const override {
    return vistra::scene::zoom_factor_at_distance(m_zoom ? m_zoom->m_camera_distance : k_aerial_reference);
  }

  float m_size = HandleScaleService::k_default_size;

 private:
  const CameraZoomData* m_zoom;
};

// The static pointer is made on the first call, so every function below sees the same slot, empty
// until `create`.
std::unique_ptr<Service>& instance() {
  static std::unique_ptr<Service> service;
  return service;
}

}  // namespace

namespace HandleScaleService {

void create(const CameraZoomData* zoom) {
  // A second call keeps the first service and its record.
  if (instance()) return;
  instance() = std::make_unique<Service>(zoom);
  set_source(instance().get());
  vistra::scene::set_zoom_factor_source(instance().get());
}

void destroy() {
  if (!instance()) return;
  // Sources replaced by someone else since `create` are left installed.
  if (source() == instance().get()) set_source(nullptr);
  if (vistra::scene::zoom_factor_source() == instance().get()) vistra::scene::set_zoom_factor_source(nullptr);
  instance().reset();
}

bool exists() { return instance() != nullptr; }

float zoom_factor() { return vistra::scene::zoom_factor(); }

void set_size(float size) {
  // Before `create` this does nothing, so `size()` keeps returning the default.
  if (instance()) instance()->m_size = size;
}

void reset_size() { set_size(k_default_size); }

float size() { return instance() ? instance()->m_size : k_default_size; }

}  // namespace HandleScaleService
