#pragma once
// The bytes of a serialized plan message held as a list of shared pieces:
// one for each wall and room entry, a few for the rest. A plan saved again
// after a small edit shares every unchanged piece with the earlier save, so
// that undo snapshots cost little memory and no copying. The pieces come in
// blocks, and a block whose pieces all stayed is itself shared: a snapshot
// of a large plan after a small edit costs a few blocks, not a list as long
// as the plan.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vault {

class PlanBytes {
 public:
  using Piece = std::shared_ptr<const std::string>;
  // Pieces to a block written without an earlier one to follow.
  static constexpr std::size_t kBlockPieces = 256;

  PlanBytes() = default;
  // One piece holding all of them.
  explicit PlanBytes(std::string bytes);

  // Every block but those of the last run, shared.
  PlanBytes all_but_last_run() const;
  // Count runs from first on, shared, as they are.
  PlanBytes runs(std::size_t first, std::size_t count) const;
  std::size_t run_count() const { return m_runs.size(); }
  std::size_t block_count() const { return m_blocks.size(); }
  // The pieces of a run.
  std::size_t piece_count(std::size_t run) const;
  // Every run of other, after these.
  void append(PlanBytes&& other);

  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  // The same bytes, however they are split; quick where blocks or pieces
  // are shared.
  bool operator==(const PlanBytes& other) const;
  bool operator!=(const PlanBytes& other) const { return !(*this == other); }
  // All of them in one string.
  std::string str() const;
  // f(piece) for every piece, in order.
  template <class F>
  void for_each_piece(F&& f) const {
    for (const auto& block : m_blocks)
      for (const Piece& piece : block->pieces) f(piece);
  }
  // Bytes held by pieces not already counted in seen (memory accounting).
  template <class Seen>
  std::size_t unshared_size(Seen& seen) const {
    std::size_t total = 0;
    for (const auto& block : m_blocks)
      for (std::size_t i = 0; i < block->pieces.size(); ++i)
        if (seen.insert(block->pieces[i].get()).second) total += block->sizes[i];
    return total;
  }

 private:
  struct Block {
    std::vector<Piece> pieces;
    // The pieces' sizes, so that nobody looks (a message is under 2 GB).
    std::vector<std::uint32_t> sizes;
    std::size_t size = 0;            // bytes
  };
  using BlockPtr = std::shared_ptr<const Block>;
  class Cursor;

 public:
  // Puts one run of bytes together piece by piece, following a run of an
  // earlier PlanBytes: its blocks that end up holding the very same pieces
  // are taken as they are, and the blocks written keep to its blocks'
  // bounds across pieces put in or left out, so that a change costs the
  // blocks it falls in. Pieces are only compared by address.
  class Builder {
   public:
    explicit Builder(const PlanBytes* like = nullptr, std::size_t run = 0);
    void append(const Piece& piece) { append(piece, piece ? piece->size() : 0); }
    // With the piece's size, when the caller knows it.
    void append(const Piece& piece, std::size_t size);
    // The next count pieces of the followed run, as it has them (its blocks
    // as they are where they fit); as many as it has left.
    void take(std::size_t count);
    // Passes over the next count pieces of the followed run, leaving them
    // out.
    void skip(std::size_t count);
    // The run, one run of its own even when empty.
    PlanBytes finish();

   private:
    const Block* like() const { return m_like != m_like_end ? m_like->get() : nullptr; }
    void start_block();
    // The followed block is done: on to the next one.
    void next_followed();
    // The followed block is the last one and has room left.
    bool last_small() const;
    // The block being written, made when first needed.
    void open_block();
    void push(const Piece& piece, std::size_t size);
    // The block so far, written out from the followed one.
    void materialize();
    void close();
    // After a piece the followed run has not at this place: finds it a few
    // pieces on, the ones before it having been left out, or just before,
    // put in; else takes it to stand for the followed one.
    void resync(const Piece& piece);
    // Finds the piece a few pieces on; true when found.
    bool look_ahead(const Piece& piece);

    const BlockPtr* m_like = nullptr;
    const BlockPtr* m_like_end = nullptr;
    std::size_t m_pos = 0;  // in the followed block
    // Pieces in a row not found where followed.
    std::size_t m_misses = 0;
    // The block so far is the followed block's first m_count pieces.
    bool m_prefix = false;
    std::shared_ptr<Block> m_open;
    std::size_t m_count = 0;  // pieces in the block so far
    std::vector<BlockPtr> m_blocks;
    std::size_t m_size = 0;
  };

 private:
  std::vector<BlockPtr> m_blocks;
  std::vector<std::size_t> m_runs;  // the first block of each run
  std::size_t m_size = 0;
};

}  // namespace vault
