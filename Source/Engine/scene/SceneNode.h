#pragma once
// The scene graph: nodes that say by their flags in which passes they are
// drawn and whether they can be picked. Nodes never own their children;
// every node belongs to a plan object's graphics bridge or to the central
// object.
#include <cstdint>
#include <set>

#include "Engine/toolbox/NonCopyable.h"

namespace vistra::pipeline {
class IVisual;
}

namespace vistra::scene {

class IPickable;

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
  using Children = std::set<SceneNode*>;

  // The name is kept, not copied: it is also the node's type tag.
  SceneNode(const char* name, std::uint32_t flags);
  // Takes the node out of its parent and dismantles the subtree below it
  // (every node under it loses its parent and its children); deletes none.
  virtual ~SceneNode();
  SceneNode(const SceneNode&) = delete;
  SceneNode& operator=(const SceneNode&) = delete;

  virtual IPickable* get_pickable() { return nullptr; }
  virtual pipeline::IVisual* get_visual() { return nullptr; }

  // Takes the child out of the parent it had, then adds it here. Null, the
  // node itself or one of its ancestors is refused with a line on stderr.
  void add_child(SceneNode* child);
  // True when it was a child; its parent is cleared.
  bool remove_child(SceneNode* child);

  const char* get_name() const { return m_name; }
  std::uint32_t get_flags() const { return m_flags; }
  void set_flags(std::uint32_t flags) { m_flags = flags; }
  const Children& get_children() const { return m_children; }
  SceneNode* get_parent() const { return m_parent; }
  // The topmost ancestor; null for a node without parent.
  SceneNode* get_root() const;

 protected:
  const char* m_name;
  std::uint32_t m_flags;
  SceneNode* m_parent = nullptr;
  Children m_children;  // ordered by address; not owned
};

// A scene's root: "Main Scene", "Export scene".
class Scene : public SceneNode, public toolbox::meta::NonCopyable {
 public:
  explicit Scene(const char* name) : SceneNode(name, 0) {}
};

}  // namespace vistra::scene
