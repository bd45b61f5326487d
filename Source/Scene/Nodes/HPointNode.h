#pragma once
// One end point of a wall, shown at the top of the wall's end. It draws
// nothing itself; it owns the move marker through which the user drags the
// point, and answers picks on the point.
#include <memory>

#include <glm/vec3.hpp>

#include "Engine/pipeline/Geometry.h"
#include "Engine/pipeline/IVisual.h"
#include "Engine/scene/Pickable.h"
#include "Engine/scene/SceneNode.h"
#include "Engine/toolbox/NonCopyable.h"
#include "Model/Identity/Selection.h"

class HMoveDummyNode;

class HPointNode : public vistra::scene::SceneNode,
                   public toolbox::meta::NonCopyable,
                   public vistra::pipeline::IVisual,
                   public Selection::IObserver {
 public:
  HPointNode();
  ~HPointNode() override;

  vistra::scene::IPickable* get_pickable() override { return &m_pickable; }
  vistra::pipeline::IVisual* get_visual() override { return this; }

  // Where its wall puts it (the top of the wall's end).
  void set_position(const glm::vec3& position) { m_position = position; }
  const glm::vec3& position() const { return m_position; }
  // Binds the node to a plan point: observes that point's selection and
  // moves the marker over to it (made on the first binding).
  void attach_point(Selection* point);
  Selection* point() const { return m_point; }
  HMoveDummyNode* move_handle() const { return m_move_handle.get(); }

  // The box is the single point where the node stands.
  void prepare(vistra::hal::Renderer* renderer, vistra::pipeline::Pipeline* pipeline) override;
  void release(vistra::hal::Renderer*) override {}
  void render(vistra::pipeline::Pipeline*) override {}
  const vistra::pipeline::AABox& bounds() const { return m_bounds; }

  void on_selection_state(int state) override { m_selected = state == Selection::kSelected; }
  bool is_selected() const { return m_selected; }

 private:
  vistra::pipeline::AABox m_bounds{glm::vec3(0.0f)};
  Selection* m_point = nullptr;
  vistra::scene::SelectionPickable m_pickable{nullptr, vistra::scene::k_pick_point};
  bool m_selected = false;
  glm::vec3 m_position{0.0f};
  // Where the box and the marker's target were last placed from.
  bool m_placed = false;
  glm::vec3 m_placed_position{0.0f};
  vistra::pipeline::AABox m_placed_marker{glm::vec3(0.0f)};
  std::unique_ptr<HMoveDummyNode> m_move_handle;
};
