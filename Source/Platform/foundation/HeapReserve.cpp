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
  // Each worker takes every other block, lowest first: the heap is carved
  // from its low end, so what is ready first is what is used first. Stops
  // are seen within a short stretch, so that a hand-over waits little.
  const std::size_t stretch = std::min(m_block_bytes, kStretchBytes);
  for (std::size_t first = 0; first < kWorkers && first < m_blocks.size(); ++first) {
    m_workers.emplace_back([this, blocks = m_blocks, page, stretch, first] {
      for (std::size_t i = first; i < blocks.size(); i += kWorkers) {
        auto* bytes = static_cast<volatile unsigned char*>(blocks[i]);
        for (std::size_t from = 0; from < m_block_bytes; from += stretch) {
          if (m_stop.load(std::memory_order_relaxed)) return;
          const std::size_t to = std::min(from + stretch, m_block_bytes);
          for (std::size_t offset = from; offset < to; offset += page) bytes[offset] = 0;
          m_touched.fetch_add(to - from, std::memory_order_release);
        }
      }
    });
  }
}

void HeapReserve::handOver() {
  stopWorkers();
  if (m_blocks.empty()) return;
  // The highest block shrinks to the small piece that stays held; what it
  // gives up joins the heap's top, which stays below the trim threshold.
  auto highest = std::max_element(m_blocks.begin(), m_blocks.end(), [](void* a, void* b) {
    return reinterpret_cast<std::uintptr_t>(a) < reinterpret_cast<std::uintptr_t>(b);
  });
  void* piece = *highest;
  m_blocks.erase(highest);
  if (void* shrunk = std::realloc(piece, kHeldBytes)) {
    m_held.push_back(shrunk);
  } else {
    std::free(piece);
  }
  freeBlocks();
}

void HeapReserve::release() {
  stopWorkers();
  freeBlocks();
  for (void* piece : m_held) std::free(piece);
  m_held.clear();
}

void HeapReserve::waitUntilTouched() { joinWorkers(); }

void HeapReserve::stopWorkers() {
  m_stop.store(true, std::memory_order_relaxed);
  joinWorkers();
}

void HeapReserve::joinWorkers() {
  for (std::thread& worker : m_workers) worker.join();
  m_workers.clear();
}

void HeapReserve::freeBlocks() {
  for (void* block : m_blocks) std::free(block);
  m_blocks.clear();
}

}  // namespace platform
