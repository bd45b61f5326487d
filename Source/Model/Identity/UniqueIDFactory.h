#pragma once
// Identifiers of plan objects: a tag, an underscore and a number ("WALL_4").
// One factory per plan graph; the numbers of the pooled tags only grow until
// the whole plan is cleared, so a number is never handed out twice.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class UniqueIDFactory {
 public:
  enum class Pool { Room = 0, Wall, Point, Furnishing, Opening };

  struct SplitId {
    bool ok = false;
    std::string tag;
    std::uint64_t number = 0;
  };

  // Largest number taken over from outside. Larger ones could not be written
  // back as the int ids of a saved plan, and their successor could wrap.
  static constexpr std::uint64_t kLargestNumber = 2147483647u;

  UniqueIDFactory() = default;
  UniqueIDFactory(const UniqueIDFactory&) = delete;
  UniqueIDFactory& operator=(const UniqueIDFactory&) = delete;

  // A fresh identifier for a tag, or the argument registered as a whole
  // identifier.
  std::string generate(const std::string& tag_or_id);
  // The identifier a new object of a pooled tag carries when it is made from a
  // saved identifier: that identifier when it is a well-formed id of this tag
  // whose number is free, otherwise a fresh one of the tag. An empty
  // identifier, or the tag itself, asks for a fresh one.
  std::string generate_for(std::string_view tag, const std::string& tag_or_id);

  std::uint64_t next_number(Pool pool);
  std::string register_id(const std::string& id);
  static SplitId split_id(std::string_view id);
  static std::optional<Pool> pool_of(std::string_view tag);
  static std::optional<std::uint64_t> number_of(std::string_view id);
  bool release(const std::string& id);
  std::string rename(const std::string& current, const std::string& wanted);
  std::string take_number(std::optional<std::uint64_t> current_number, const std::string& tag,
                          std::uint64_t wanted_number, const std::string& wanted);
  void reset();

  // Read access for diagnostics and tests: the numbers in use, in
  // increasing order, a number registered twice twice.
  std::vector<std::uint64_t> used_numbers(Pool pool) const;
  std::uint64_t counter(Pool pool) const { return pool_ref(pool).counter; }

 private:
  struct PoolState {
    // How many times each number in use was taken (a plan has one of each;
    // a whole identifier registered twice counts twice).
    std::unordered_map<std::uint64_t, std::uint32_t> used;
    std::uint64_t counter = 0;

    void take(std::uint64_t number) { ++used[number]; }
    bool give_back(std::uint64_t number);
  };
  PoolState& pool_ref(Pool pool) { return m_pools[static_cast<std::size_t>(pool)]; }
  const PoolState& pool_ref(Pool pool) const { return m_pools[static_cast<std::size_t>(pool)]; }
  bool in_use(Pool pool, std::uint64_t number) const;

  std::array<PoolState, 5> m_pools;
  std::uint64_t m_temp_wall_counter = 0;
  std::uint64_t m_temp_point_counter = 0;
};
