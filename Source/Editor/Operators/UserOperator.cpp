/*
 * Implements the drag lifecycle that every operator shares. begin, change, end and cancel guard
 * the m_active flag and forward to the subclass hooks. The bar helpers reach the context bar only
 * while it still exists.
 */
#include "Editor/Operators/UserOperator.h"

#include <cstdio>

#include "Model/Catalogue/Object3DCollector.h"

void UserOperator::begin(const glm::vec3& point, Selection* object) {
  m_active = true;
  on_begin(point, object);
}

bool UserOperator::change(const glm::vec3& point) {
  if (!m_active) {
    std::fprintf(stderr, "[WARNING] UserOperator::change called before begin\n");
    return false;
  }
  return on_change(point);
}

void UserOperator::end() {
  if (m_active) {
    // Cleared first: whatever the end triggers sees a finished drag.
    m_active = false;
    on_end();
  } else {
    std::fprintf(stderr, "[WARNING] UserOperator::end called before begin\n");
  }
}

void UserOperator::cancel() {
  // Cancelling with no drag running does nothing, so a destructor may call it unconditionally.
  if (!m_active) return;
  m_active = false;
  on_cancel();
}

void UserOperator::fade_in() const {
  if (auto bar = m_context_bar.lock()) bar->fadeIn();
}

void UserOperator::fade_out() const {
  if (auto bar = m_context_bar.lock()) bar->fadeOut();
}

void UserOperator::update_context() const {
  if (auto bar = m_context_bar.lock()) bar->update();
}

void UserOperator::remove_context_selection() const {
  if (auto bar = m_context_bar.lock()) bar->removeSelection();
}

const Object3DCollector& UserOperator::catalogue() const {
  // A shared empty collector stands in when none is set, so callers never get null.
  static const Object3DCollector empty;
  return m_catalogue ? *m_catalogue : empty;
}
