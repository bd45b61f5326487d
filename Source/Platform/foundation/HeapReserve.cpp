#include "Platform/foundation/HeapReserve.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace platform {

namespace {

std::size_t pageBytes() {
  const long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<std::size_t>(page) : 4096;
}

}  // namespace

HeapReserve::HeapReserve(std::size_t blockBytes) : m_block_bytes(std::max(blockBytes, pageBytes())) {}

HeapReserve::~HeapReserve() { release(); }

void HeapReserve::take(std::size_t bytes) {
  release();
  if (bytes == 0) return;
  const std::size_t count = (bytes + m_block_bytes - 1) / m_block_bytes;
  m_blocks.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    void* block = std::malloc(m_block_bytes);
    if (!block) break;
    m_blocks.push_back(block);
  }
  if (m_blocks.empty()) return;
  m_stop.store(false, std::memory_order_relaxed);
  m_touched.store(0, std::memory_order_relaxed);
  const std::size_t page = pageBytes();
  m_worker = std::thread([this, blocks = m_blocks, page] {
    for (void* block : blocks) {
      if (m_stop.load(std::memory_order_relaxed)) return;
      auto* bytes = static_cast<volatile unsigned char*>(block);
      for (std::size_t offset = 0; offset < m_block_bytes; offset += page) bytes[offset] = 0;
      m_touched.fetch_add(m_block_bytes, std::memory_order_release);
    }
  });
}

void HeapReserve::handOver() {
  stopWorker();
  freeBlocks(true);
}

void HeapReserve::release() {
  stopWorker();
  freeBlocks(false);
}

void HeapReserve::waitUntilTouched() {
  if (m_worker.joinable()) m_worker.join();
}

void HeapReserve::stopWorker() {
  m_stop.store(true, std::memory_order_relaxed);
  if (m_worker.joinable()) m_worker.join();
}

void HeapReserve::freeBlocks(bool keepHighest) {
  if (m_blocks.empty()) return;
  void* kept = nullptr;
  if (keepHighest) {
    auto highest = std::max_element(m_blocks.begin(), m_blocks.end(), [](void* a, void* b) {
      return reinterpret_cast<std::uintptr_t>(a) < reinterpret_cast<std::uintptr_t>(b);
    });
    kept = *highest;
  }
  for (void* block : m_blocks)
    if (block != kept) std::free(block);
  m_blocks.clear();
  if (kept) m_blocks.push_back(kept);
}

}  // namespace platform
