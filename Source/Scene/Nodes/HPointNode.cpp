/*
 * Keeps a wall end point's pick box and move marker at the point's position. attach_point switches
 * which selection is observed and handed to the marker, and creates and parents the marker on the
 * first call. prepare rebuilds the box from the annotation queue's marker box, moved to
 * m_position, but only when the position or that box changed since the last placement.
 */
#include "Scene/Nodes/HPointNode.h"

#include <glm/gtc/matrix_transform.hpp>

#include "Scene/Annotations/AnnotationQueue.h"
#include "Scene/Handles/HandleNodes.h"

using namespace vistra;

HPointNode::HPointNode() : SceneNode("HPointNode", scene::k_flag_visual | scene::k_flag_pickable) {}

HPointNode::~HPointNode() {
  if (m_point) m_point->remove_observer(this);
  // The marker is a child: destroying it takes it out of this node.
  m_move_handle.reset();
}

void HPointNode::attach_point(Selection* point) {
  if (m_point) m_point->remove_observer(this);
  m_point = point;
  m_pickable.m_selection = point;
  if (m_point) m_point->add_observer(this);
  if (m_move_handle) {
    m_move_handle->set_selection(point);
    return;
  }
  m_move_handle = std::make_unique<HMoveDummyNode>(point, scene::k_pick_point);
  add_child(m_move_handle.get());
  // Cleared so the next prepare places the new marker even if neither position nor marker box has
  // moved.
  m_placed = false;
}

void HPointNode::prepare(hal::Renderer*, pipeline::Pipeline*) {
  pipeline::AABox marker(glm::vec3(0.0f));
  if (AnnotationQueue* queue = AnnotationQueue::instance()) marker = queue->marker_box();
  // Placed again only when it or the marker moved.
  if (m_placed && m_placed_position == m_position && m_placed_marker.min == marker.min &&
      m_placed_marker.max == marker.max)
    return;
  m_placed = true;
  m_placed_position = m_position;
  m_placed_marker = marker;
  const glm::mat4 at = glm::translate(glm::mat4(1.0f), m_position);
  m_bounds = marker.transform(at, false);
  m_pickable.m_box = m_bounds;
  // The marker gets the already translated box, so its own transform stays identity.
  if (m_move_handle) m_move_handle->set_target(m_bounds, glm::mat4(1.0f));
}
