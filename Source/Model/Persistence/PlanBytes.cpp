#include "Model/Persistence/PlanBytes.h"

#include <algorithm>
#include <cstring>

namespace vault {

PlanBytes::PlanBytes(std::string bytes) {
  Builder builder;
  builder.append(std::make_shared<const std::string>(std::move(bytes)));
  *this = builder.finish();
}

PlanBytes PlanBytes::all_but_last_run() const {
  PlanBytes out;
  if (m_runs.empty()) return out;
  const std::size_t end = m_runs.back();
  out.m_blocks.assign(m_blocks.begin(), m_blocks.begin() + static_cast<std::ptrdiff_t>(end));
  out.m_runs.assign(m_runs.begin(), m_runs.end() - 1);
  for (const BlockPtr& block : out.m_blocks) out.m_size += block->size;
  return out;
}

PlanBytes PlanBytes::runs(std::size_t first, std::size_t count) const {
  PlanBytes out;
  const std::size_t last = std::min(first + count, m_runs.size());
  if (first >= last) return out;
  const std::size_t begin = m_runs[first];
  const std::size_t end = last < m_runs.size() ? m_runs[last] : m_blocks.size();
  out.m_blocks.assign(m_blocks.begin() + static_cast<std::ptrdiff_t>(begin),
                      m_blocks.begin() + static_cast<std::ptrdiff_t>(end));
  for (std::size_t run = first; run < last; ++run) out.m_runs.push_back(m_runs[run] - begin);
  for (const BlockPtr& block : out.m_blocks) out.m_size += block->size;
  return out;
}

std::size_t PlanBytes::piece_count(std::size_t run) const {
  if (run >= m_runs.size()) return 0;
  const std::size_t end = run + 1 < m_runs.size() ? m_runs[run + 1] : m_blocks.size();
  std::size_t count = 0;
  for (std::size_t b = m_runs[run]; b < end; ++b) count += m_blocks[b]->pieces.size();
  return count;
}

void PlanBytes::append(PlanBytes&& other) {
  // A plan's bytes are put together run after run: room for the few
  // blocks of the runs that usually follow, so that the list of a large
  // plan's blocks is not copied again for each of them.
  constexpr std::size_t kFollowing = 4;
  const std::size_t blocks = m_blocks.size() + other.m_blocks.size();
  if (m_blocks.capacity() < blocks) m_blocks.reserve(blocks + kFollowing);
  for (const std::size_t run : other.m_runs) m_runs.push_back(m_blocks.size() + run);
  m_blocks.insert(m_blocks.end(), std::make_move_iterator(other.m_blocks.begin()),
                  std::make_move_iterator(other.m_blocks.end()));
  m_size += other.m_size;
  other = PlanBytes();
}

// ---- Builder ----

namespace {
// How far on a piece is looked for among the followed ones.
constexpr std::size_t kLookahead = 8;
}  // namespace

PlanBytes::Builder::Builder(const PlanBytes* like, std::size_t run) {
  if (like && run < like->m_runs.size()) {
    const BlockPtr* blocks = like->m_blocks.data();
    m_like = blocks + like->m_runs[run];
    m_like_end = blocks + (run + 1 < like->m_runs.size() ? like->m_runs[run + 1]
                                                         : like->m_blocks.size());
    m_blocks.reserve(static_cast<std::size_t>(m_like_end - m_like) + 2);
  }
  start_block();
}

bool PlanBytes::Builder::last_small() const {
  return m_like + 1 == m_like_end && (*m_like)->pieces.size() < kBlockPieces;
}

void PlanBytes::Builder::next_followed() {
  // The last followed block, when small, stays open: what comes after it
  // joins it, so that a run growing at its end (walls drawn one after the
  // other) keeps few blocks.
  if (last_small()) {
    if (m_prefix && m_count > 0) materialize();
    m_prefix = false;
    ++m_like;
    m_pos = 0;
    return;
  }
  close();
  ++m_like;
  m_pos = 0;
  start_block();
}

void PlanBytes::Builder::start_block() {
  m_count = 0;
  m_prefix = like() && m_pos == 0;
}

void PlanBytes::Builder::open_block() {
  if (m_open) return;
  const std::size_t expected = like() ? like()->pieces.size() + kLookahead : 16;
  m_open = std::make_shared<Block>();
  m_open->pieces.reserve(expected);
  m_open->sizes.reserve(expected);
}

void PlanBytes::Builder::push(const Piece& piece, std::size_t size) {
  open_block();
  m_open->pieces.push_back(piece);
  m_open->sizes.push_back(static_cast<std::uint32_t>(size));
  m_open->size += size;
  ++m_count;
}

void PlanBytes::Builder::materialize() {
  const Block& followed = *like();
  const auto n = static_cast<std::ptrdiff_t>(m_count);
  m_open = std::make_shared<Block>();
  m_open->pieces.reserve(followed.pieces.size() + kLookahead);
  m_open->sizes.reserve(followed.pieces.size() + kLookahead);
  m_open->pieces.assign(followed.pieces.begin(), followed.pieces.begin() + n);
  m_open->sizes.assign(followed.sizes.begin(), followed.sizes.begin() + n);
  for (const std::uint32_t size : m_open->sizes) m_open->size += size;
  m_prefix = false;
}

void PlanBytes::Builder::append(const Piece& piece, std::size_t size) {
  if (!piece || size == 0) return;
  const Block* followed = like();
  if (followed && followed->pieces[m_pos] == piece) {
    ++m_pos;
    m_misses = 0;
    if (m_prefix)
      ++m_count;
    else
      push(piece, size);
  } else {
    if (m_prefix) materialize();
    push(piece, size);
    if (followed) resync(piece);
  }
  const Block* now = like();
  if (now && m_pos == now->pieces.size()) {
    next_followed();
  } else if (m_count >= (now ? 2 : 1) * kBlockPieces) {
    // Many pieces put in: the block is cut, the followed one still followed.
    close();
    start_block();
  }
}

void PlanBytes::Builder::take(std::size_t count) {
  while (count > 0) {
    const Block* followed = like();
    if (!followed) return;
    if (m_pos == 0 && m_count == 0 && count >= followed->pieces.size() && !last_small()) {
      // A whole block: shared as it is.
      m_blocks.push_back(*m_like);
      m_size += followed->size;
      count -= followed->pieces.size();
      ++m_like;
      start_block();
      continue;
    }
    // The followed block's next pieces at once, as appending them one by
    // one would take them: up to its end or the cut of a long block.
    std::size_t n = std::min(count, followed->pieces.size() - m_pos);
    if (m_count < 2 * kBlockPieces) n = std::min(n, 2 * kBlockPieces - m_count);
    if (m_prefix) {
      m_count += n;
    } else {
      open_block();
      const auto from = static_cast<std::ptrdiff_t>(m_pos);
      const auto to = from + static_cast<std::ptrdiff_t>(n);
      m_open->pieces.insert(m_open->pieces.end(), followed->pieces.begin() + from,
                            followed->pieces.begin() + to);
      m_open->sizes.insert(m_open->sizes.end(), followed->sizes.begin() + from,
                           followed->sizes.begin() + to);
      for (std::size_t i = m_pos; i < m_pos + n; ++i) m_open->size += followed->sizes[i];
      m_count += n;
    }
    m_pos += n;
    m_misses = 0;
    count -= n;
    if (m_pos == followed->pieces.size())
      next_followed();
    else if (m_count >= 2 * kBlockPieces) {
      close();
      start_block();
    }
  }
}

void PlanBytes::Builder::skip(std::size_t count) {
  for (; count > 0; --count) {
    const Block* followed = like();
    if (!followed) return;
    // What is written from here on is no longer the followed block.
    if (m_prefix && m_count > 0) materialize();
    m_prefix = false;
    if (++m_pos == followed->pieces.size()) next_followed();
  }
}

void PlanBytes::Builder::resync(const Piece& piece) {
  // A piece put in: the last guess passed the one it stands before.
  if (m_misses > 0 && m_pos > 0 && (*m_like)->pieces[m_pos - 1] == piece) {
    m_misses = 0;
    return;
  }
  ++m_misses;
  // Along a stretch written anew the pieces are looked for now and then
  // only; meanwhile each is taken to stand for the followed one.
  if ((m_misses & (m_misses - 1)) != 0 || !look_ahead(piece)) ++m_pos;
}

bool PlanBytes::Builder::look_ahead(const Piece& piece) {
  const BlockPtr* at = m_like;
  std::size_t pos = m_pos;
  for (std::size_t step = 0; step < kLookahead; ++step) {
    if (++pos == (*at)->pieces.size()) {
      pos = 0;
      if (++at == m_like_end) return false;
    }
    if ((*at)->pieces[pos] != piece) continue;
    if (at != m_like) {
      // Found in a later block: what is written so far stands for the
      // blocks passed over.
      close();
      m_like = at;
      m_pos = pos + 1;
      start_block();
      return true;
    }
    m_pos = pos + 1;
    return true;
  }
  return false;
}

void PlanBytes::Builder::close() {
  if (m_count == 0) return;
  if (m_prefix) {
    if (m_count == like()->pieces.size()) {
      m_blocks.push_back(*m_like);
      m_size += (*m_like)->size;
      m_count = 0;
      m_prefix = false;
      return;
    }
    materialize();
  }
  // Snapshots keep their blocks for long: no more room to spare in them
  // than the few pieces a block following another is given (copying every
  // block written to trim those few cost more than they hold).
  if (m_open->pieces.capacity() - m_open->pieces.size() > kLookahead) {
    m_open->pieces.shrink_to_fit();
    m_open->sizes.shrink_to_fit();
  }
  m_size += m_open->size;
  m_blocks.push_back(std::move(m_open));
  m_open.reset();
  m_count = 0;
}

PlanBytes PlanBytes::Builder::finish() {
  close();
  PlanBytes out;
  out.m_blocks = std::move(m_blocks);
  out.m_runs = {0};
  out.m_size = m_size;
  m_blocks.clear();
  m_size = 0;
  return out;
}

// ---- Comparing and joining ----

// Walks the bytes of a list of blocks.
class PlanBytes::Cursor {
 public:
  explicit Cursor(const PlanBytes& bytes) : m_blocks(bytes.m_blocks) { settle(); }
  bool done() const { return m_block == m_blocks.size(); }
  // At the start of a block, which is then that one.
  const Block* whole_block() const {
    return m_piece == 0 && m_offset == 0 ? m_blocks[m_block].get() : nullptr;
  }
  // At the start of a piece, which is then that one.
  const std::string* whole_piece() const {
    return m_offset == 0 ? m_blocks[m_block]->pieces[m_piece].get() : nullptr;
  }
  const std::string& piece() const { return *m_blocks[m_block]->pieces[m_piece]; }
  std::size_t offset() const { return m_offset; }
  std::size_t left() const { return m_blocks[m_block]->sizes[m_piece] - m_offset; }
  void skip_block() {
    ++m_block;
    m_piece = 0;
    settle();
  }
  void skip_piece() {
    m_offset = 0;
    ++m_piece;
    settle();
  }
  void advance(std::size_t n) {
    m_offset += n;
    if (m_offset == m_blocks[m_block]->sizes[m_piece]) skip_piece();
  }

 private:
  void settle() {
    while (m_block < m_blocks.size() && m_piece == m_blocks[m_block]->pieces.size()) {
      ++m_block;
      m_piece = 0;
    }
  }
  const std::vector<BlockPtr>& m_blocks;
  std::size_t m_block = 0, m_piece = 0, m_offset = 0;
};

bool PlanBytes::operator==(const PlanBytes& other) const {
  if (m_size != other.m_size) return false;
  Cursor a(*this), b(other);
  while (!a.done() && !b.done()) {
    // The same block or piece at the same place: equal without a look.
    if (a.whole_block() && a.whole_block() == b.whole_block()) {
      a.skip_block();
      b.skip_block();
      continue;
    }
    if (a.whole_piece() && a.whole_piece() == b.whole_piece()) {
      a.skip_piece();
      b.skip_piece();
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
  for_each_piece([&joined](const Piece& piece) { joined += *piece; });
  return joined;
}

}  // namespace vault
