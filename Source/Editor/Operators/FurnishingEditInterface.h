#pragma once
// Edits one furnishing or opening with the finger. What the drag starts on
// picks the mode: the body or the move marker moves it over the floor (an
// opening slides along the nearest wall), a rotation ring turns it in steps
// that snap to right angles, a scale arrow stretches it along one of its own
// axes while the opposite face stays put, and a move arrow raises or lowers
// it. It also carries the drag that places a piece dropped from the
// catalogue. One drag is one undo step, none when it changed nothing; a
// cancelled drag puts the object back as it found it.
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <string>

#include "Editor/Operators/UserOperator.h"

class Vault;
namespace vault {
class HFurnishing;
class HWall;
enum class OpeningFit;
}
namespace vistra::pipeline {
class Camera;
}

// A plane in world coordinates: the points p with dot(normal, p) = distance.
struct DragPlane {
  glm::vec3 normal{0.0f, 1.0f, 0.0f};
  float distance = 0.0f;
};

class FurnishingEditInterface final : public UserOperator {
 public:
  enum class Mode { Move, Rotate, Scale, Lift };

  explicit FurnishingEditInterface(Vault& vault);
  ~FurnishingEditInterface() override;

  // The selected furnishing's body, marker or one of its handles; sets the
  // mode and, for handles, the plane the finger is followed on.
  bool accepts(const vistra::scene::SelectionPick& hit, Selection* selected) override;

  // The main camera, refreshed by the presenter at every pan.
  void set_camera(vistra::pipeline::Camera* camera) { m_camera = camera; }
  Mode mode() const { return m_mode; }
  const DragPlane& drag_plane() const { return m_drag_plane; }
  vault::HFurnishing* object() const { return m_object; }
  // Why the opening of the last drag ended refused (put back, or for a drop
  // taken out); Fits when it was placed or the drag moved no opening.
  vault::OpeningFit refusal() const { return m_refusal; }

 protected:
  void finish() override;
  void on_begin(const glm::vec3& point, Selection* object) override;
  bool on_change(const glm::vec3& point) override;
  void on_end() override;
  void on_cancel() override;

 private:
  void move_to(const glm::vec3& point);
  void rotate_to(const glm::vec3& point);
  void scale_to(const glm::vec3& point);
  void lift_to(const glm::vec3& point);
  // The plane holding the axis (plan coordinates) through the object and
  // facing the camera as much as the axis allows.
  DragPlane plane_through_axis(const glm::vec3& axis) const;
  // The object as it was when the drag began.
  void restore_start();
  // Puts a furnishing's magnets back and forgets the object, which is
  // returned.
  vault::HFurnishing* release();
  // An opening left hidden (its wall hidden, or dropped off every wall) goes,
  // and the drag's edit is completed with its removal; true when it went.
  bool remove_if_hidden(vault::HFurnishing* object);
  // The opening could not be placed where the finger left it: a dropped one
  // goes, a moved one goes back, and no step is recorded.
  void refuse_placement();
  // A moved object back where the drag found it, the drag's edit dropped.
  void put_back();

  Vault* m_vault;
  vistra::pipeline::Camera* m_camera = nullptr;
  vault::HFurnishing* m_object = nullptr;
  std::string m_object_id;
  // The edit was open before the drag (a drop's): it holds more than the drag.
  bool m_joined_edit = false;
  // What a cancel gives back: the object's pose at begin.
  struct Pose {
    glm::vec3 position{0.0f};
    float angle = 0.0f;
    glm::vec3 scale{1.0f};
    vault::HWall* wall = nullptr;
  } m_begin;
  Mode m_mode = Mode::Move;
  // Why the opening can't stay where the finger last was: the wall there is
  // not its own, or there is none. On its own wall it stays at its last
  // place, and that is Fits.
  vault::OpeningFit m_refusal;
  DragPlane m_drag_plane;

  glm::vec2 m_grab_offset{0.0f};
  float m_start_height = 0.0f;
  glm::vec2 m_rotation_start_vector{0.0f};
  float m_rotation_start_angle = 0.0f;
  glm::vec3 m_scale_axis{0.0f};
  glm::vec3 m_scale_start_point{0.0f};
  glm::vec3 m_start_scale{1.0f};
  glm::vec3 m_start_position{0.0f};
  glm::vec3 m_lift_start_point{0.0f};
};

// Tells the user why a door or window was not placed.
void tell_opening_refused(vault::OpeningFit why);

// The orthogonal projection of p on the line through a and b, in double
// precision; false, with out untouched, when a and b coincide.
bool project_on_line(const glm::vec2& p, const glm::vec2& a, const glm::vec2& b, glm::vec2& out);
