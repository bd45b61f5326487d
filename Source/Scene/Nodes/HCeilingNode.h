#pragma once
// The ceiling of a room as something to tap: while the camera is inside the
// room, a tap on the ceiling selects the room. It draws nothing; its room
// node draws the ceiling.
#include "Engine/pipeline/ModelSelector.h"
#include "Engine/scene/Pickable.h"
#include "Engine/scene/SceneNode.h"
#include "Engine/toolbox/NonCopyable.h"

class Selection;

class HCeilingNode : public vistra::scene::SceneNode, public toolbox::meta::NonCopyable {
 public:
  explicit HCeilingNode(Selection* room);

  vistra::scene::IPickable* get_pickable() override { return &m_pickable; }

  vistra::scene::SelectionPickable& pickable() { return m_pickable; }
  vistra::pipeline::ModelSelector& model_selector() { return m_model_selector; }

 private:
  vistra::scene::SelectionPickable m_pickable;
  vistra::pipeline::ModelSelector m_model_selector;
};
