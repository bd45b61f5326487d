#include "Model/Persistence/PlanBytes.h"

#include <cstring>

namespace vault {

PlanBytes::PlanBytes(std::string bytes) {
  if (!bytes.empty()) append(std::move(bytes));
}

void PlanBytes::append(Piece piece) {
  if (!piece || piece->empty()) return;
  if (m_blocks.empty() || m_blocks.back().size() == kBlockPieces) {
    m_blocks.emplace_back();
    m_blocks.back().reserve(kBlockPieces);
  }
  m_size += piece->size();
  m_blocks.back().push_back(std::move(piece));
}

void PlanBytes::append(PlanBytes&& other) {
  for (auto& block : other.m_blocks)
    if (!block.empty()) m_blocks.push_back(std::move(block));
  m_size += other.m_size;
  other.m_blocks.clear();
  other.m_size = 0;
}

namespace {

// Walks the bytes of a list of pieces.
class Cursor {
 public:
  explicit Cursor(const std::vector<std::vector<PlanBytes::Piece>>& blocks) : m_blocks(blocks) {
    settle();
  }
  bool done() const { return m_block == m_blocks.size(); }
  const std::string& piece() const { return *m_blocks[m_block][m_piece]; }
  std::size_t offset() const { return m_offset; }
  std::size_t left() const { return piece().size() - m_offset; }
  void advance(std::size_t n) {
    m_offset += n;
    if (m_offset == piece().size()) {
      m_offset = 0;
      ++m_piece;
      settle();
    }
  }

 private:
  void settle() {
    while (m_block < m_blocks.size() && m_piece == m_blocks[m_block].size()) {
      ++m_block;
      m_piece = 0;
    }
  }
  const std::vector<std::vector<PlanBytes::Piece>>& m_blocks;
  std::size_t m_block = 0, m_piece = 0, m_offset = 0;
};

}  // namespace

bool PlanBytes::operator==(const PlanBytes& other) const {
  if (m_size != other.m_size) return false;
  Cursor a(m_blocks), b(other.m_blocks);
  while (!a.done() && !b.done()) {
    // The same piece at the same place: equal without a look.
    if (a.offset() == 0 && b.offset() == 0 && &a.piece() == &b.piece()) {
      const std::size_t n = a.piece().size();
      a.advance(n);
      b.advance(n);
      continue;
    }
    const std::size_t n = std::min(a.left(), b.left());
    if (std::memcmp(a.piece().data() + a.offset(), b.piece().data() + b.offset(), n) != 0)
      return false;
    a.advance(n);
    b.advance(n);
  }
  return a.done() && b.done();
}

std::string PlanBytes::str() const {
  std::string joined;
  joined.reserve(m_size);
  for (const auto& block : m_blocks)
    for (const Piece& piece : block) joined += *piece;
  return joined;
}

}  // namespace vault
