#include "Engine/scene/SceneNode.h"

#include <vector>

#include "Engine/hal/Log.h"

namespace vistra::scene {

SceneNode::SceneNode(const char* name, std::uint32_t flags) : m_name(name), m_flags(flags) {}

SceneNode::~SceneNode() {
  if (m_parent) m_parent->m_children.erase(this);
  m_parent = nullptr;
  // Without recursion: a deep subtree must not exhaust the stack.
  std::vector<SceneNode*> pending(m_children.begin(), m_children.end());
  m_children.clear();
  while (!pending.empty()) {
    SceneNode* node = pending.back();
    pending.pop_back();
    node->m_parent = nullptr;
    pending.insert(pending.end(), node->m_children.begin(), node->m_children.end());
    node->m_children.clear();
  }
}

void SceneNode::add_child(SceneNode* child) {
  if (!child) {
    hal::log_line("[WARNING] SceneNode::add_child called with a null node");
    return;
  }
  for (const SceneNode* node = this; node; node = node->m_parent) {
    if (node == child) {
      hal::log_line("[WARNING] SceneNode::add_child would make %s its own ancestor",
                    child->m_name ? child->m_name : "a node");
      return;
    }
  }
  // Listed under two parents, the node would leave a dangling entry behind
  // in the first when it is destroyed.
  if (child->m_parent && child->m_parent != this) child->m_parent->m_children.erase(child);
  child->m_parent = this;
  m_children.insert(child);
}

bool SceneNode::remove_child(SceneNode* child) {
  if (!child || m_children.erase(child) == 0) return false;
  child->m_parent = nullptr;
  return true;
}

SceneNode* SceneNode::get_root() const {
  if (!m_parent) return nullptr;
  SceneNode* node = m_parent;
  while (node->m_parent) node = node->m_parent;
  return node;
}

}  // namespace vistra::scene
