#pragma once
// The process-wide snapper: pulls a dragged position, wall, room or
// furnishing onto nearby magnets of the active layers of one magnet scene.
// Points come before segments and segments before guides. Two switches of
// the options screen turn wall (points, walls, rooms) and furnishing
// snapping off.
#include <glm/vec2.hpp>
#include <vector>

class MagnetScene;
class MagnetSpace;

class MagnetSnapper {
 public:
  // The first call switches both kinds of snapping on.
  static MagnetSnapper& instance();

  MagnetSnapper(const MagnetSnapper&) = delete;
  MagnetSnapper& operator=(const MagnetSnapper&) = delete;

  void set_magnet_scene(MagnetScene* scene) { m_scene = scene; }
  MagnetScene* magnet_scene() const { return m_scene; }
  void set_wall_magnet_enabled(bool enabled) { m_wall_magnet = enabled; }
  bool wall_magnet_enabled() const { return m_wall_magnet; }
  void set_furnishing_magnet_enabled(bool enabled) { m_furnishing_magnet = enabled; }
  bool furnishing_magnet_enabled() const { return m_furnishing_magnet; }

  // The active layers of the scene's current space.
  void clear_active_layers();
  void activate_layer(int layer);
  void reset_active_layers();

  // The snapped position; p itself when nothing snaps.
  glm::vec2 snap_point(const glm::vec2& p) const;
  // The correction that brings a dragged wall's ends onto a magnet or guide;
  // (0, 0) when nothing snaps.
  glm::vec2 snap_wall(const glm::vec2& front, const glm::vec2& back) const;
  // The correction for a dragged room's moved points; correction is left
  // untouched while wall snapping is off.
  void snap_room(const std::vector<glm::vec2>& points, glm::vec2& correction) const;
  // The correction for a furnishing's magnet positions; correction is left
  // untouched while furnishing snapping is off.
  void snap_furnishing(const std::vector<glm::vec2>& points, glm::vec2& correction) const;

 private:
  MagnetSnapper() = default;
  // The scene's current space, or null.
  MagnetSpace* space() const;

  MagnetScene* m_scene = nullptr;
  bool m_wall_magnet = true;
  bool m_furnishing_magnet = true;
};

// Within 5 degrees of a multiple of 90 (after whole turns are taken off),
// that multiple with the angle's sign; otherwise the angle as given.
float snap_angle_to_right_angle(float degrees);
