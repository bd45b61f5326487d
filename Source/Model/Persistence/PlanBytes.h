#pragma once
// The bytes of a serialized plan message held as a list of shared pieces:
// one for each wall and room entry, a few for the rest. A plan saved again
// after a small edit shares every unchanged piece with the earlier save, so
// that undo snapshots cost little memory and no copying.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vault {

class PlanBytes {
 public:
  using Piece = std::shared_ptr<const std::string>;

  PlanBytes() = default;
  // One piece holding all of them.
  explicit PlanBytes(std::string bytes);

  void append(Piece piece);
  void append(std::string bytes) { append(std::make_shared<const std::string>(std::move(bytes))); }
  // Every piece of other, taken over as it is.
  void append(PlanBytes&& other);

  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  // The same bytes, however they are split; quick when the pieces are
  // shared.
  bool operator==(const PlanBytes& other) const;
  bool operator!=(const PlanBytes& other) const { return !(*this == other); }
  // All of them in one string.
  std::string str() const;
  // f(piece) for every piece, in order.
  template <class F>
  void for_each_piece(F&& f) const {
    for (const auto& block : m_blocks)
      for (const Piece& piece : block) f(piece);
  }
  // Bytes held by pieces not already counted in seen (memory accounting).
  template <class Seen>
  std::size_t unshared_size(Seen& seen) const {
    std::size_t total = 0;
    for (const auto& block : m_blocks)
      for (const Piece& piece : block)
        if (seen.insert(piece.get()).second) total += piece->size();
    return total;
  }

 private:
  // Pieces in blocks of moderate size, so that no snapshot asks for one
  // large piece of memory (which costs more to get than to fill).
  static constexpr std::size_t kBlockPieces = 2048;
  std::vector<std::vector<Piece>> m_blocks;
  std::size_t m_size = 0;
};

}  // namespace vault
