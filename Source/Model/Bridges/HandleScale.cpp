/*
 * Holds the installed scale source in one function-local static pointer, so installing, reading
 * and the 0.08 fallback all go through the same slot.
 */
#include "Model/Bridges/HandleScale.h"

namespace HandleScaleService {

namespace {
const IHandleScaleSource*& slot() {
  static const IHandleScaleSource* current = nullptr;
  return current;
}
}  // namespace

float scaled_size() {
  const IHandleScaleSource* current = slot();
  return current ? current->scaled_size() : 0.08f;
}

void set_source(const IHandleScaleSource* source) { slot() = source; }

const IHandleScaleSource* source() { return slot(); }

}  // namespace HandleScaleService
