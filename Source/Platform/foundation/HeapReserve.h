#pragma once
// Heap memory made ready for a large load before it starts. The C library
// carves a load's many small objects out of fresh heap pages, and the first
// touch of each page traps into the kernel: for a large plan that is most of
// the load's time. A reserve takes blocks of the heap on the calling thread
// (the one that will load: each thread allocates from its own arena) and has
// two workers touch their pages meanwhile. Handed over, the blocks go back to
// the heap as free room, already in memory, that the load is carved from.
// A small piece of the highest stays held: it keeps them from joining the
// heap's top, where freeing them would give them back to the system at once.
//
// The blocks come from the heap only while they are below the C library's
// mmap threshold (the GL device raises it to 16 MB); otherwise they are
// mapped apart and the reserve only costs its touching.
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace platform {

class HeapReserve {
 public:
  static constexpr std::size_t kBlockBytes = std::size_t{8} << 20;
  static constexpr std::size_t kStretchBytes = std::size_t{256} << 10;
  static constexpr std::size_t kHeldBytes = 4096;
  static constexpr std::size_t kWorkers = 2;

  explicit HeapReserve(std::size_t blockBytes = kBlockBytes);
  // Stops the workers and returns every block.
  ~HeapReserve();
  HeapReserve(const HeapReserve&) = delete;
  HeapReserve& operator=(const HeapReserve&) = delete;

  // Takes `bytes`, rounded up to whole blocks, and starts touching them on
  // the workers. What was taken before is returned first. Nothing for 0.
  void take(std::size_t bytes);
  // Stops the workers where they are (pages they did not reach are simply
  // not ready) and returns the blocks to the heap, all but a small piece
  // of the highest, held until the next take or release.
  void handOver();
  // Stops the workers and returns every block, the held one too.
  void release();
  // Waits until the workers have touched every block.
  void waitUntilTouched();

  // Bytes not yet returned to the heap, and bytes the workers have touched.
  std::size_t heldBytes() const { return m_blocks.size() * m_block_bytes + m_held.size() * kHeldBytes; }
  std::size_t touchedBytes() const { return m_touched.load(std::memory_order_acquire); }

 private:
  void stopWorkers();
  void joinWorkers();
  void freeBlocks();

  const std::size_t m_block_bytes;
  // Owned by the calling thread; the workers only write into the blocks
  // between take and the join that ends them.
  std::vector<void*> m_blocks;
  std::vector<void*> m_held;
  std::atomic<bool> m_stop{false};
  std::atomic<std::size_t> m_touched{0};
  std::vector<std::thread> m_workers;
};

}  // namespace platform
