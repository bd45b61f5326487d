#pragma once
// The grips of a selected object: arrows that scale or lift it (and push a
// wall sideways), rings that turn it, a marker that moves it. Each is a
// scene node owned by its object's node and attached as that node's child
// only while it is usable. A handle draws nothing itself: it places itself
// every prepare (keeping its size on screen through the zoom factor) and
// queues a `Dummy` that the annotation queue draws with its handle model.
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "Engine/pipeline/Geometry.h"
#include "Engine/pipeline/IVisual.h"
#include "Engine/scene/Pickable.h"
#include "Engine/scene/SceneNode.h"
#include "Engine/toolbox/NonCopyable.h"

class Selection;

// Shared by the three handles: flag mask 5 (main-pass visual, pickable), a
// pickable on the owner's plan object with the handle as its selector.
class HHandleNode : public vistra::scene::SceneNode,
                    public toolbox::meta::NonCopyable,
                    public vistra::pipeline::IVisual,
                    public vistra::scene::IPickableSelector {
 public:
  vistra::scene::IPickable* get_pickable() override { return &m_pickable; }
  vistra::pipeline::IVisual* get_visual() override { return this; }
  void release(vistra::hal::Renderer*) override {}

  const vistra::pipeline::AABox& world_box() const { return m_pickable.m_box; }
  const glm::mat4& handle_matrix() const { return m_handle_matrix; }
  int pick_type() const { return m_pickable.m_pick_type; }
  Selection* selection() const { return m_pickable.m_selection; }

 protected:
  HHandleNode(const char* name, Selection* selection, int pick_type);

  vistra::scene::SelectionPickable m_pickable;
  vistra::pipeline::AABox m_target_box{glm::vec3(0.0f)};
  glm::mat4 m_owner_matrix{1.0f};
  glm::mat4 m_handle_matrix{1.0f};
};

// Scale arrows (6 to 11), move arrows (12, 13) and the wall arrow (14).
class HArrowDummyNode : public HHandleNode {
 public:
  HArrowDummyNode(Selection* selection, int pick_type);

  // The owner's model box (model coordinates), its matrix and its scale.
  void set_target(const vistra::pipeline::AABox& box, const glm::mat4& owner, const glm::vec3& scale);
  void set_angle(float degrees) { m_angle = degrees; }
  // A hidden arrow is neither drawn nor picked.
  void set_hidden(bool hidden) { m_hidden = hidden; }
  bool is_hidden() const { return m_hidden; }
  int model_index() const { return m_model_index; }

  void prepare(vistra::hal::Renderer* renderer, vistra::pipeline::Pipeline* pipeline) override;
  void render(vistra::pipeline::Pipeline* pipeline) override;
  bool pick(const vistra::pipeline::Ray& ray, glm::vec3& point, glm::vec3& normal, bool plan_mode) override;

 private:
  vistra::pipeline::AABox m_handle_box;
  glm::vec3 m_inverse_scale{1.0f};
  float m_angle = 0.0f;
  int m_model_index = 0;
  bool m_hidden = false;
};

// A rotation ring (pick type 5) at one of two opposite top corners.
class HRotationDummyNode : public HHandleNode {
 public:
  HRotationDummyNode(Selection* selection, int ring_index);

  void set_target(const vistra::pipeline::AABox& box, const glm::mat4& owner);
  void set_angle(float degrees) { m_angle = degrees; }
  int ring_index() const { return m_ring_index; }

  void prepare(vistra::hal::Renderer* renderer, vistra::pipeline::Pipeline* pipeline) override;
  void render(vistra::pipeline::Pipeline* pipeline) override;
  // The ring's box turned with the ring, not its axis-aligned world box.
  bool pick(const vistra::pipeline::Ray& ray, glm::vec3& point, glm::vec3& normal, bool plan_mode) override;

 private:
  float m_angle = 0.0f;
  glm::mat4 m_ring_matrix{1.0f};
  int m_ring_index;
  glm::vec3 m_handle_scale{0.0f};
};

// The move marker above an object (15) or a wall's end point (the point
// node's own pick type).
class HMoveDummyNode : public HHandleNode {
 public:
  HMoveDummyNode(Selection* selection, int pick_type);

  void set_target(const vistra::pipeline::AABox& box, const glm::mat4& owner);
  void set_selection(Selection* selection) { m_pickable.m_selection = selection; }
  void set_visible(bool visible) { m_visible = visible; }
  bool is_visible() const { return m_visible; }
  int model_index() const { return m_model_index; }

  void prepare(vistra::hal::Renderer* renderer, vistra::pipeline::Pipeline* pipeline) override;
  void render(vistra::pipeline::Pipeline* pipeline) override;
  // The pick query has tested the box already: a visible marker is hit.
  bool pick(const vistra::pipeline::Ray& ray, glm::vec3& point, glm::vec3& normal, bool plan_mode) override;

 private:
  int m_model_index = 0;
  bool m_visible = true;
};
