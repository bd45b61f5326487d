#pragma once
// Where this build folder keeps what the end-to-end session needs. They come
// from a source generated per build folder, not from compile definitions, so
// the sources that use them compile alike in every clone.

namespace e2e {

// The `tessary` executable under test.
const char* executablePath();
// Where screenshots kept for a person to look at go.
const char* outputDir();
// The leak check's suppressions for libraries we don't own.
const char* lsanSuppressions();

}  // namespace e2e
