#pragma once
// Heap memory made ready for a large load before it starts. The C library
// carves a load's many small objects out of fresh heap pages, and the first
// touch of each page traps into the kernel: for a large plan that is most of
// the load's time. A reserve takes blocks of the heap on the calling thread
// (the one that will load: each thread allocates from its own arena) and has
// a worker touch their pages meanwhile. Handed over, the blocks go back to
// the heap as free room, already in memory, that the load is carved from;
// all but the highest, which stays held so that they don't join the heap's
// top, where freeing them would give them back to the system at once.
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
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

  explicit HeapReserve(std::size_t blockBytes = kBlockBytes);
  // Stops the worker and returns every block.
  ~HeapReserve();
  HeapReserve(const HeapReserve&) = delete;
  HeapReserve& operator=(const HeapReserve&) = delete;

  // Takes `bytes`, rounded up to whole blocks, and starts touching them on
  // a worker. What was taken before is returned first. Nothing for 0.
  void take(std::size_t bytes);
  // Stops the worker where it is (pages it did not reach are simply not
  // ready) and returns the blocks to the heap, all but the highest.
  void handOver();
  // Stops the worker and returns every block, the held one too.
  void release();
  // Waits until the worker has touched every block.
  void waitUntilTouched();

  // Bytes in blocks not yet returned, and bytes the worker has touched.
  std::size_t heldBytes() const { return m_blocks.size() * m_block_bytes; }
  std::size_t touchedBytes() const { return m_touched.load(std::memory_order_acquire); }

 private:
  void stopWorker();
  void freeBlocks(bool keepHighest);

  const std::size_t m_block_bytes;
  // Owned by the calling thread; the worker only writes into the blocks
  // between take and the join that ends it.
  std::vector<void*> m_blocks;
  std::atomic<bool> m_stop{false};
  std::atomic<std::size_t> m_touched{0};
  std::thread m_worker;
};

}  // namespace platform
