#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Model/Persistence/PlanBytes.h"

using vault::PlanBytes;

namespace {

using Pieces = std::vector<PlanBytes::Piece>;

PlanBytes::Piece piece(std::mt19937& random) {
  std::string bytes(1 + random() % 12, '\0');
  for (char& c : bytes) c = static_cast<char>('a' + random() % 26);
  return std::make_shared<const std::string>(std::move(bytes));
}

PlanBytes built(const Pieces& pieces, const PlanBytes* like = nullptr) {
  PlanBytes::Builder builder(like);
  for (const auto& p : pieces) builder.append(p);
  return builder.finish();
}

std::string joined(const Pieces& pieces) {
  std::string bytes;
  for (const auto& p : pieces) bytes += *p;
  return bytes;
}

}  // namespace

// A run written after an earlier one, with pieces put in, left out and
// replaced anywhere (across block bounds too), holds exactly its own pieces.
TEST(PlanBytesTest, ARunFollowingAnEarlierOneHoldsItsOwnPieces) {
  std::mt19937 random(7);
  Pieces pieces;
  for (int i = 0; i < 5000; ++i) pieces.push_back(piece(random));
  PlanBytes last = built(pieces);
  ASSERT_EQ(last.str(), joined(pieces));
  for (int round = 0; round < 30; ++round) {
    const int changes = 1 + static_cast<int>(random() % (round % 3 == 0 ? 40 : 4));
    for (int c = 0; c < changes; ++c) {
      const std::size_t at = random() % (pieces.size() + 1);
      switch (random() % 4) {
        case 0:  // a run of pieces left out
          if (at < pieces.size())
            pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(at),
                         pieces.begin() + static_cast<std::ptrdiff_t>(
                                              std::min(pieces.size(), at + 1 + random() % 12)));
          break;
        case 1:  // put in
          pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(at), piece(random));
          break;
        case 2: {  // many put in together
          Pieces many;
          for (int n = 0; n < 3000; ++n) many.push_back(piece(random));
          pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(at), many.begin(), many.end());
          break;
        }
        default:  // replaced
          if (at < pieces.size()) pieces[at] = piece(random);
          break;
      }
    }
    if (pieces.size() > 12000) pieces.resize(5000);
    PlanBytes next = built(pieces, &last);
    const std::string bytes = joined(pieces);
    ASSERT_EQ(next.size(), bytes.size()) << "round " << round;
    ASSERT_EQ(next.str(), bytes) << "round " << round;
    ASSERT_TRUE(next == PlanBytes(bytes)) << "round " << round;
    ASSERT_EQ(next == last, next.str() == last.str()) << "round " << round;
    last = std::move(next);
  }
}

// A run following an earlier one by taking stretches of its pieces,
// passing over some, writing some again in their places and putting new
// ones in at the end (as the walls' run follows the last snapshot) holds
// the same bytes in the same blocks as one given each taken piece one by
// one.
TEST(PlanBytesTest, TakingAStretchIsAppendingItsPiecesOneByOne) {
  std::mt19937 random(11);
  Pieces pieces;
  for (int i = 0; i < 3000; ++i) pieces.push_back(piece(random));
  PlanBytes last = built(pieces);
  for (int round = 0; round < 40; ++round) {
    PlanBytes::Builder taking(&last), appending(&last);
    Pieces next;
    std::size_t at = 0;
    while (at < pieces.size()) {
      const std::size_t most = round % 2 ? 700 : 40;
      const std::size_t n = std::min<std::size_t>(pieces.size() - at, random() % most);
      taking.take(n);
      for (std::size_t k = 0; k < n; ++k) appending.append(pieces[at + k]);
      next.insert(next.end(), pieces.begin() + static_cast<std::ptrdiff_t>(at),
                  pieces.begin() + static_cast<std::ptrdiff_t>(at + n));
      at += n;
      if (at == pieces.size()) break;
      if (random() % 2) {  // left out
        const std::size_t skipped = std::min<std::size_t>(pieces.size() - at, 1 + random() % 3);
        taking.skip(skipped);
        appending.skip(skipped);
        at += skipped;
      } else {  // written again in its place
        next.push_back(piece(random));
        taking.append(next.back());
        appending.append(next.back());
        ++at;
      }
    }
    // And put in at the end.
    for (std::size_t k = random() % 300; k > 0; --k) {
      next.push_back(piece(random));
      taking.append(next.back());
      appending.append(next.back());
    }
    PlanBytes taken = taking.finish(), appended = appending.finish();
    ASSERT_EQ(taken.str(), joined(next)) << "round " << round;
    ASSERT_EQ(appended.str(), joined(next)) << "round " << round;
    ASSERT_EQ(taken.block_count(), appended.block_count()) << "round " << round;
    pieces = std::move(next);
    last = std::move(taken);
  }
}

// A run that grows by a piece at its end each time, following the one
// before (walls drawn one after the other), keeps few blocks, whether its
// pieces are appended or taken from the earlier run.
TEST(PlanBytesTest, ARunGrowingAtItsEndKeepsFewBlocks) {
  std::mt19937 random(5);
  for (const bool taken : {false, true}) {
    Pieces pieces;
    PlanBytes last = built(pieces);
    for (int i = 0; i < 2500; ++i) {
      pieces.push_back(piece(random));
      PlanBytes::Builder builder(&last);
      if (taken) {
        builder.take(pieces.size() - 1);
        builder.append(pieces.back());
      } else {
        for (const auto& p : pieces) builder.append(p);
      }
      last = builder.finish();
    }
    EXPECT_EQ(last.str(), joined(pieces)) << taken;
    EXPECT_LE(last.block_count(), 2500 / PlanBytes::kBlockPieces + 2) << taken;
  }
}

TEST(PlanBytesTest, EqualityIsOfTheBytesHoweverSplit) {
  std::mt19937 random(3);
  Pieces pieces;
  for (int i = 0; i < 3000; ++i) pieces.push_back(piece(random));
  const PlanBytes whole(joined(pieces));
  const PlanBytes split = built(pieces);
  EXPECT_TRUE(split == whole);
  EXPECT_TRUE(built(pieces, &split) == split);

  Pieces changed = pieces;
  std::string last_byte = *changed.back();
  last_byte.back() = last_byte.back() == 'a' ? 'b' : 'a';
  changed.back() = std::make_shared<const std::string>(last_byte);
  EXPECT_FALSE(built(changed, &split) == split);
  changed.pop_back();
  EXPECT_FALSE(built(changed, &split) == split);
  EXPECT_TRUE(PlanBytes() == built({}));
}

// Runs are followed one for one, and the last one can be left off.
TEST(PlanBytesTest, RunsAreKeptApart) {
  std::mt19937 random(5);
  Pieces head, body, tail{piece(random)};
  for (int i = 0; i < 2500; ++i) head.push_back(piece(random));
  for (int i = 0; i < 4500; ++i) body.push_back(piece(random));
  auto assemble = [](const Pieces& a, const Pieces& b, const Pieces& c, const PlanBytes* like) {
    PlanBytes::Builder first(like, 0), second(like, 1), third(like, 2);
    for (const auto& p : a) first.append(p);
    for (const auto& p : b) second.append(p);
    for (const auto& p : c) third.append(p);
    PlanBytes out = first.finish();
    out.append(second.finish());
    out.append(third.finish());
    return out;
  };
  const PlanBytes before = assemble(head, body, tail, nullptr);
  head.push_back(piece(random));
  body.erase(body.begin() + 10);
  const PlanBytes after = assemble(head, body, tail, &before);
  EXPECT_EQ(after.str(), joined(head) + joined(body) + joined(tail));
  EXPECT_EQ(after.all_but_last_run().str(), joined(head) + joined(body));
  EXPECT_EQ(PlanBytes().all_but_last_run().size(), 0u);
}
