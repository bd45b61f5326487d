#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "Platform/foundation/HeapReserve.h"

namespace {

using platform::HeapReserve;

constexpr std::size_t kBlock = 64 * 1024;

TEST(HeapReserve, TakesWholeBlocksTouchesThemAndHandsAllButASmallPieceBack) {
  HeapReserve reserve(kBlock);
  reserve.take(10 * kBlock + 1);
  EXPECT_EQ(reserve.heldBytes(), 11 * kBlock);
  reserve.waitUntilTouched();
  EXPECT_EQ(reserve.touchedBytes(), 11 * kBlock);

  reserve.handOver();
  EXPECT_EQ(reserve.heldBytes(), HeapReserve::kHeldBytes);
  // A second hand-over keeps the same piece; release returns it.
  reserve.handOver();
  EXPECT_EQ(reserve.heldBytes(), HeapReserve::kHeldBytes);
  reserve.release();
  EXPECT_EQ(reserve.heldBytes(), 0u);

  reserve.take(0);
  EXPECT_EQ(reserve.heldBytes(), 0u);
  reserve.handOver();
  EXPECT_EQ(reserve.heldBytes(), 0u);
}

// The panel reopened, another plan picked, the window closed: a reserve is
// taken anew, handed over or dropped while its worker is still touching.
TEST(HeapReserve, TakenAnewHandedOverOrDroppedWhileTouchingInAnyOrder) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> step(0, 3);
  std::uniform_int_distribution<std::size_t> blocks(0, 64);
  for (int round = 0; round < 40; ++round) {
    auto reserve = std::make_unique<HeapReserve>(kBlock);
    for (int k = 0; k < 6; ++k) {
      switch (step(random)) {
        case 0: reserve->take(blocks(random) * kBlock); break;
        case 1: reserve->handOver(); break;
        case 2: reserve->release(); break;
        default: reserve->waitUntilTouched(); break;
      }
      EXPECT_LE(reserve->touchedBytes(), 64 * kBlock);
    }
    if (round % 2 == 0) reserve->take(32 * kBlock);
    reserve.reset();  // mid-touch, or not
  }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
long minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}
#endif

// What the reserve is for: small objects allocated after the hand-over land
// on pages already in memory.
TEST(HeapReserve, ObjectsAllocatedAfterTheHandOverFaultFewPages) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's allocator keeps freed blocks apart";
#else
  constexpr std::size_t kObjects = 60000;  // about 6.7 MB in 96-byte objects
  const long pages = static_cast<long>(kObjects * 112 / 4096);
  HeapReserve reserve(kBlock);
  reserve.take(8 << 20);
  reserve.waitUntilTouched();
  reserve.handOver();

  std::vector<void*> objects;
  objects.reserve(kObjects);
  const long before = minorFaults();
  for (std::size_t i = 0; i < kObjects; ++i) {
    auto* object = static_cast<unsigned char*>(std::malloc(96));
    object[0] = 1;
    objects.push_back(object);
  }
  const long faults = minorFaults() - before;
  for (void* object : objects) std::free(object);
  reserve.release();
  // Fresh heap would fault in each of them.
  EXPECT_LT(faults * 10, pages);
#endif
}

}  // namespace
