#pragma once

namespace toolbox::meta {

// Base of objects that own GL or process-wide state and must not be copied.
class NonCopyable {
 protected:
  NonCopyable() = default;
  ~NonCopyable() = default;

 public:
  NonCopyable(const NonCopyable&) = delete;
  NonCopyable& operator=(const NonCopyable&) = delete;
};

}  // namespace toolbox::meta
