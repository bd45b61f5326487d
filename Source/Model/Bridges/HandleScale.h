#pragma once
// The on-screen reach of snapping and nearest-wall searches. The scene's
// handle scale service installs itself as the source; the plan model compares
// the value directly with squared distances.
class IHandleScaleSource {
 public:
  virtual ~IHandleScaleSource() = default;
  virtual float scaled_size() const = 0;
};

namespace HandleScaleService {

// The installed source's value; 0.08 (the size at the aerial reference
// distance) while none is installed.
float scaled_size();
void set_source(const IHandleScaleSource* source);
const IHandleScaleSource* source();

}  // namespace HandleScaleService
