#pragma once
// The scene graph: nodes that say by their flags in which passes they are
// drawn and whether they can be picked. Nodes never own their children;
// every node belongs to a plan object's graphics bridge or to the central
// object. Children keep the order they were added in, so that drawing and
// picking walk the same way from run to run.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/pipeline/Geometry.h"
#include "Engine/toolbox/NonCopyable.h"

namespace vistra::pipeline {
class IVisual;
}

namespace vistra::scene {

class IPickable;
class CullingGrid;

// Flag bits of a node.
enum NodeFlags : std::uint32_t {
  k_flag_visual = 0x1,     // drawn in the main view
  k_flag_overlay = 0x2,    // drawn after the main view and the 2D and 3D thumbnails
  k_flag_pickable = 0x4,   // found by pick queries
  k_flag_thumbnail = 0x8,  // drawn in the 2D and 3D thumbnails
  k_flag_shadow = 0x10,    // drawn into the shadow map
};

class SceneNode {
 public:
  // A node's children in the order they were added (a list through the
  // children themselves: adding and taking out cost the same whatever the
  // count).
  class Children {
   public:
    class iterator {
     public:
      using value_type = SceneNode*;
      using difference_type = std::ptrdiff_t;
      using iterator_category = std::forward_iterator_tag;
      iterator() = default;
      explicit iterator(SceneNode* node) : m_node(node) {}
      SceneNode* operator*() const { return m_node; }
      iterator& operator++() {
        m_node = m_node->m_next_sibling;
        return *this;
      }
      iterator operator++(int) {
        iterator before = *this;
        ++*this;
        return before;
      }
      bool operator==(const iterator&) const = default;

     private:
      SceneNode* m_node = nullptr;
    };

    iterator begin() const { return iterator(m_first); }
    iterator end() const { return iterator(); }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    // 1 when the node is one of them, else 0.
    std::size_t count(const SceneNode* node) const;
    SceneNode* front() const { return m_first; }
    SceneNode* back() const { return m_last; }

   private:
    friend class SceneNode;
    const SceneNode* m_owner = nullptr;
    SceneNode* m_first = nullptr;
    SceneNode* m_last = nullptr;
    std::size_t m_size = 0;
  };

  // The name is kept, not copied: it is also the node's type tag.
  SceneNode(const char* name, std::uint32_t flags);
  // Takes the node out of its parent and dismantles the subtree below it
  // (every node under it loses its parent and its children); deletes none.
  virtual ~SceneNode();
  SceneNode(const SceneNode&) = delete;
  SceneNode& operator=(const SceneNode&) = delete;

  virtual IPickable* get_pickable() { return nullptr; }
  virtual pipeline::IVisual* get_visual() { return nullptr; }
  // The world box outside which neither the node nor anything under it is
  // drawn or picked, read by the scene it is a top-level node of; false
  // (the default) when there is none and the node is always visited.
  virtual bool get_cull_box(pipeline::AABox& box) const {
    (void)box;
    return false;
  }

  // Takes the child out of the parent it had, then adds it last here. Null,
  // the node itself or one of its ancestors is refused with a line on stderr.
  void add_child(SceneNode* child);
  // True when it was a child; its parent is cleared.
  bool remove_child(SceneNode* child);

  const char* get_name() const { return m_name; }
  std::uint32_t get_flags() const { return m_flags; }
  void set_flags(std::uint32_t flags);
  // Every flag bit of the node and of the nodes under it, and perhaps some
  // of nodes that were under it: a walk for a bit that is missing here
  // finds nothing below.
  std::uint32_t get_subtree_flags() const { return m_subtree_flags; }
  const Children& get_children() const { return m_children; }
  SceneNode* get_parent() const { return m_parent; }
  SceneNode* next_sibling() const { return m_next_sibling; }
  // The topmost ancestor; null for a node without parent.
  SceneNode* get_root() const;

  // Something the node draws changed (its geometry, look or placement): the
  // revision of the scene it is in moves on, so that what was drawn from
  // the scene as it was (the shadow map) is drawn again.
  void note_change();

 protected:
  // The cull box changed (or its presence): the scene places the node anew
  // before it next looks for what is in view.
  void cull_box_changed();
  // The node itself heard that it changed (note_change, cull_box_changed).
  virtual void on_change() {}

  const char* m_name;
  std::uint32_t m_flags;
  SceneNode* m_parent = nullptr;
  Children m_children;

 private:
  friend class Scene;
  friend class CullingGrid;

  // What a parent hears of its children; a scene root keeps its grid by them.
  virtual void child_added(SceneNode* child) { (void)child; }
  virtual void child_removing(SceneNode* child) { (void)child; }
  virtual void child_moved(SceneNode* child) { (void)child; }
  virtual void changed() {
    if (m_parent) m_parent->changed();
  }

  void unlink(SceneNode* child);
  // The node and its ancestors take the bits.
  void spread_flags(std::uint32_t flags);

  SceneNode* m_prev_sibling = nullptr;
  SceneNode* m_next_sibling = nullptr;
  // Where a scene's grid keeps the node; none while it is no top-level node.
  std::uint32_t m_grid_slot = ~0u;
  std::uint32_t m_subtree_flags;
};

// A scene's root: "Main Scene", "Export scene". It finds its top-level nodes
// by their cull boxes in a grid, so that what a view shows, or what lies
// under a finger, is found without visiting the rest of the plan.
class Scene : public SceneNode, public toolbox::meta::NonCopyable {
 public:
  explicit Scene(const char* name);
  ~Scene() override;

  // The top-level nodes whose cull box meets the view of the projection x
  // view matrix, and those that have none, in the order they were added.
  void collect_in_view(const glm::mat4& view_projection, std::vector<SceneNode*>& out);
  // The same for the nodes whose cull box meets the segment (a pick ray).
  void collect_along(const pipeline::Ray& ray, std::vector<SceneNode*>& out);
  // The same for the nodes whose cull box meets the ground rectangle
  // (x, z), whatever their height.
  void collect_over(float min_x, float min_z, float max_x, float max_z, std::vector<SceneNode*>& out);

  // Moves on whenever a node under the root says that what it draws changed,
  // and when nodes come or go.
  std::uint64_t revision() const { return m_revision; }

 private:
  void child_added(SceneNode* child) override;
  void child_removing(SceneNode* child) override;
  void child_moved(SceneNode* child) override;
  void changed() override { ++m_revision; }

  std::unique_ptr<CullingGrid> m_grid;
  std::uint64_t m_revision = 0;
};

}  // namespace vistra::scene
