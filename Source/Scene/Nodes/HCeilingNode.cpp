/*
 * Builds a visual, pickable node whose pickable selects the room through its own model selector.
 */
#include "Scene/Nodes/HCeilingNode.h"

HCeilingNode::HCeilingNode(Selection* room)
    : SceneNode("HCeilingNode", vistra::scene::k_flag_visual | vistra::scene::k_flag_pickable),
      m_pickable(room, vistra::scene::k_pick_room) {
  m_pickable.m_selector = &m_model_selector;
}
