#pragma once
// What the application does with each input that comes from outside, held to
// the promises a damaged or hostile file must not break: no crash, no hang,
// and what was read is written and read again. A broken promise aborts, so
// that the fuzzer keeps the input.
//
// The libFuzzer programs of `make fuzz` run one entry each; the reproducer
// test of `make test` runs the files under tests/Fuzz/reproducers/<name>/
// through the entry of that name.
#include <span>
#include <string_view>

namespace fuzzing {

using Entry = void (*)(std::string_view bytes);

struct Target {
  const char* name;
  Entry run;
};

// Every entry, by name.
std::span<const Target> targets();
// The entry of that name, or null.
Entry find(std::string_view name);

// Aborts with the message when the promise does not hold.
void require(bool holds, const char* promise);

// One per outside input.
void planData(std::string_view bytes);
void planMetadata(std::string_view bytes);
void keyedArchive(std::string_view bytes);
void binaryPlist(std::string_view bytes);
void templates(std::string_view bytes);
void templatePreviews(std::string_view bytes);
void settings(std::string_view bytes);
void obj(std::string_view bytes);
void mtl(std::string_view bytes);
void pvr(std::string_view bytes);
void png(std::string_view bytes);
void jpeg(std::string_view bytes);
void stringsTable(std::string_view bytes);

}  // namespace fuzzing
