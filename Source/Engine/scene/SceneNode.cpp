/*
 * Keeps children as an intrusive doubly linked list through sibling pointers, with Children
 * holding first, last, count and its owner. add_child and remove_child keep the links, push
 * subtree flags up to ancestors and raise changed(), which climbs parents until a Scene bumps its
 * revision. A Scene mirrors its direct children into its CullingGrid through the child_added,
 * child_removing and child_moved hooks. The destructor unlinks the whole subtree without freeing
 * any node.
 */
#include "Engine/scene/SceneNode.h"

#include "Engine/hal/Log.h"
#include "Engine/scene/CullingGrid.h"

namespace vistra::scene {

std::size_t SceneNode::Children::count(const SceneNode* node) const {
  // The m_owner test makes a Children without owner report 0, even for a parentless node whose
  // null parent would otherwise match.
  return node && node->m_parent == m_owner && m_owner ? 1 : 0;
}

// The subtree flags start as the node's own, since it has no children yet.
SceneNode::SceneNode(const char* name, std::uint32_t flags) : m_name(name), m_flags(flags), m_subtree_flags(flags) {
  m_children.m_owner = this;
}

void SceneNode::set_flags(std::uint32_t flags) {
  m_flags = flags;
  // Bits only get ORed in: a cleared bit stays in the subtree flags of this node and its
  // ancestors.
  spread_flags(flags);
}

void SceneNode::spread_flags(std::uint32_t flags) {
  // An ancestor holds every bit of what is under it: the climb stops at the
  // first that has them all.
  for (SceneNode* node = this; node && (node->m_subtree_flags & flags) != flags; node = node->m_parent)
    node->m_subtree_flags |= flags;
}

SceneNode::~SceneNode() {
  // Leaving the parent first lets a Scene parent drop the node from its grid while the node is
  // still whole.
  if (m_parent) m_parent->remove_child(this);
  // Without recursion: a deep subtree must not exhaust the stack. Each
  // child is cut loose, then its own children are taken in turn.
  SceneNode* node = m_children.m_first;
  // The list is reset first, so this node no longer points at the children being cut loose.
  m_children = Children();
  m_children.m_owner = this;
  std::vector<SceneNode*> pending;
  while (node) {
    SceneNode* next = node->m_next_sibling;
    node->m_parent = nullptr;
    node->m_prev_sibling = node->m_next_sibling = nullptr;
    // Only nodes that have children are queued; their lists stay intact until they are taken.
    if (node->m_children.m_first) pending.push_back(node);
    node = next;
    // When a sibling list runs out, the next queued parent's list is taken. For A with children B
    // and C, where B has D: B and C lose their parent, then B's list yields D.
    if (!node && !pending.empty()) {
      SceneNode* parent = pending.back();
      pending.pop_back();
      node = parent->m_children.m_first;
      parent->m_children = Children();
      parent->m_children.m_owner = parent;
    }
  }
}

void SceneNode::add_child(SceneNode* child) {
  if (!child) {
    hal::log_line("[WARNING] SceneNode::add_child called with a null node");
    return;
  }
  // Climbs from this node to the root; meeting the child there means it is this node or an
  // ancestor, and adding it would form a cycle.
  for (const SceneNode* node = this; node; node = node->m_parent) {
    if (node == child) {
      hal::log_line("[WARNING] SceneNode::add_child would make %s its own ancestor",
                    child->m_name ? child->m_name : "a node");
      return;
    }
  }
  // Listed under two parents, the node would leave a dangling entry behind
  // in the first when it is destroyed.
  if (child->m_parent) {
    // Re-adding under the same parent does nothing, so the child keeps its place rather than
    // moving last.
    if (child->m_parent == this) return;
    child->m_parent->remove_child(child);
  }
  child->m_parent = this;
  child->m_prev_sibling = m_children.m_last;
  child->m_next_sibling = nullptr;
  if (m_children.m_last) m_children.m_last->m_next_sibling = child;
  else m_children.m_first = child;
  m_children.m_last = child;
  ++m_children.m_size;
  // The child's subtree flags are spread, not only its own flags, so the bits of its descendants
  // reach this node's ancestors.
  spread_flags(child->m_subtree_flags);
  // The hook runs after linking, so a grid sees the child already in place.
  child_added(child);
  changed();
}

bool SceneNode::remove_child(SceneNode* child) {
  if (!child || child->m_parent != this) return false;
  // The hook runs before unlinking, while the child still has this node as its parent.
  child_removing(child);
  unlink(child);
  changed();
  return true;
}

void SceneNode::unlink(SceneNode* child) {
  if (child->m_prev_sibling) child->m_prev_sibling->m_next_sibling = child->m_next_sibling;
  else m_children.m_first = child->m_next_sibling;
  if (child->m_next_sibling) child->m_next_sibling->m_prev_sibling = child->m_prev_sibling;
  else m_children.m_last = child->m_prev_sibling;
  --m_children.m_size;
  child->m_parent = nullptr;
  child->m_prev_sibling = child->m_next_sibling = nullptr;
}

SceneNode* SceneNode::get_root() const {
  // Returns null, not the node itself, when there is no parent; a Scene's own get_root is
  // therefore null.
  if (!m_parent) return nullptr;
  SceneNode* node = m_parent;
  while (node->m_parent) node = node->m_parent;
  return node;
}

void SceneNode::cull_box_changed() {
  on_change();
  // Only the direct parent hears of it; a Scene parent places the node in its grid anew.
  if (m_parent) m_parent->child_moved(this);
}

void SceneNode::note_change() {
  on_change();
  changed();
}

// --- scene ----------------------------------------------------------------------

Scene::Scene(const char* name) : SceneNode(name, 0), m_grid(std::make_unique<CullingGrid>()) {}

Scene::~Scene() {
  // The children leave while the grid that holds them still exists.
  while (SceneNode* child = m_children.front()) remove_child(child);
}

void Scene::child_added(SceneNode* child) { m_grid->insert(child); }

void Scene::child_removing(SceneNode* child) { m_grid->remove(child); }

void Scene::child_moved(SceneNode* child) { m_grid->moved(child); }

void Scene::collect_in_view(const glm::mat4& view_projection, std::vector<SceneNode*>& out) {
  m_grid->collect_in_view(view_projection, out);
}

void Scene::collect_along(const pipeline::Ray& ray, std::vector<SceneNode*>& out) {
  m_grid->collect_along(ray, out);
}

void Scene::collect_over(float min_x, float min_z, float max_x, float max_z, std::vector<SceneNode*>& out) {
  m_grid->collect_over(min_x, min_z, max_x, max_z, out);
}

}  // namespace vistra::scene
