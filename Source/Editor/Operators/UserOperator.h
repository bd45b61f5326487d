#pragma once
// One touch drag on the plan turned into one edit of the plan model. Every
// operator keeps the same contract: begin starts the drag on a point (plan x,
// plan y, height) and the object under the finger; change follows the
// finger; end finishes the edit and records exactly one undo step (none when
// nothing changed), which the plan's history has saved; cancel gives the
// drag up, the plan back as the drag found it and the history untouched.
// Calls out of order only print a warning.
#include <glm/vec3.hpp>
#include <memory>

#include "Editor/Operators/Screens.h"

class Object3DCollector;
class Selection;

namespace vistra::scene {
struct SelectionPick;
}

class UserOperator {
 public:
  UserOperator() = default;
  UserOperator(const UserOperator&) = delete;
  UserOperator& operator=(const UserOperator&) = delete;
  // A concrete operator cancels a drag still running in its own destructor,
  // while it is still whole.
  virtual ~UserOperator() = default;

  void begin(const glm::vec3& point, Selection* object);
  bool change(const glm::vec3& point);
  void end();
  void cancel();
  bool active() const { return m_active; }

  // Whether a drag that begins on this hit, with this object selected,
  // belongs to the operator. It may prepare the drag's mode.
  virtual bool accepts(const vistra::scene::SelectionPick& hit, Selection* selected) = 0;

  void set_context_view_controller(std::weak_ptr<ContextBar> bar) {
    m_context_bar = std::move(bar);
  }
  // What re-creates the objects that a cancelled drag gives back (not owned;
  // null for none).
  void set_catalogue(const Object3DCollector* catalogue) { m_catalogue = catalogue; }

 protected:
  // Tidies up after the drag ended or was cancelled.
  virtual void finish() = 0;
  virtual void on_begin(const glm::vec3& point, Selection* object) = 0;
  virtual bool on_change(const glm::vec3& point) = 0;
  virtual void on_end() = 0;
  virtual void on_cancel() = 0;

  void fade_in() const;
  void fade_out() const;
  void update_context() const;
  void remove_context_selection() const;
  // The catalogue set, or an empty one.
  const Object3DCollector& catalogue() const;

 private:
  bool m_active = false;
  const Object3DCollector* m_catalogue = nullptr;
  std::weak_ptr<ContextBar> m_context_bar;
};
