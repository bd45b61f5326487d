#pragma once
#include <filesystem>

namespace testsupport {

// The checkout the tests were built from. Kept out of compile definitions so
// that a clone in another folder compiles the same command lines and reuses
// the compiler cache.
std::filesystem::path sourceDir();

// The shipped bundle resources of the checkout.
inline std::filesystem::path sourceResources() { return sourceDir() / "Resources"; }

}  // namespace testsupport
