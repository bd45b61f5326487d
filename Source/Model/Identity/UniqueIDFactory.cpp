#include "Model/Identity/UniqueIDFactory.h"

#include <algorithm>

namespace {

constexpr std::string_view kTempWall = "TEMP_WALL";
constexpr std::string_view kTempPoint = "TEMP_POINT";

// The leading decimal digits of text. Nothing when it does not start with a
// digit or the number is too large to be taken over.
std::optional<std::uint64_t> leading_number(std::string_view text) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > UniqueIDFactory::kLargestNumber) return std::nullopt;
  }
  return value;
}

std::string make_id(std::string_view tag, std::uint64_t number) {
  std::string id(tag);
  id += '_';
  id += std::to_string(number);
  return id;
}

}  // namespace

std::optional<UniqueIDFactory::Pool> UniqueIDFactory::pool_of(std::string_view tag) {
  if (tag == "ROOM") return Pool::Room;
  if (tag == "WALL") return Pool::Wall;
  if (tag == "POINT") return Pool::Point;
  if (tag == "FURNISHING") return Pool::Furnishing;
  if (tag == "OPENING") return Pool::Opening;
  return std::nullopt;
}

UniqueIDFactory::SplitId UniqueIDFactory::split_id(std::string_view id) {
  SplitId result;
  const auto underscore = id.rfind('_');
  if (underscore == std::string_view::npos || underscore == 0) return result;
  const auto number = leading_number(id.substr(underscore + 1));
  if (!number) return result;
  result.ok = true;
  result.tag = std::string(id.substr(0, underscore));
  result.number = *number;
  return result;
}

std::optional<std::uint64_t> UniqueIDFactory::number_of(std::string_view id) {
  const auto underscore = id.rfind('_');
  if (underscore == std::string_view::npos) return std::nullopt;
  return leading_number(id.substr(underscore + 1));
}

bool UniqueIDFactory::PoolState::give_back(std::uint64_t number) {
  const auto it = used.find(number);
  if (it == used.end()) return false;
  if (--it->second == 0) used.erase(it);
  return true;
}

bool UniqueIDFactory::in_use(Pool pool, std::uint64_t number) const {
  return pool_ref(pool).used.count(number) != 0;
}

std::vector<std::uint64_t> UniqueIDFactory::used_numbers(Pool pool) const {
  std::vector<std::uint64_t> numbers;
  for (const auto& [number, times] : pool_ref(pool).used) numbers.insert(numbers.end(), times, number);
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

std::uint64_t UniqueIDFactory::next_number(Pool pool) {
  auto& state = pool_ref(pool);
  const std::uint64_t n = state.counter++;
  state.take(n);
  return n;
}

std::string UniqueIDFactory::generate(const std::string& tag_or_id) {
  if (const auto pool = pool_of(tag_or_id)) return make_id(tag_or_id, next_number(*pool));
  if (tag_or_id == kTempWall) return make_id(kTempWall, m_temp_wall_counter++);
  if (tag_or_id == kTempPoint) return make_id(kTempPoint, m_temp_point_counter++);
  return register_id(tag_or_id);
}

std::string UniqueIDFactory::generate_for(std::string_view tag, const std::string& tag_or_id) {
  const auto pool = pool_of(tag);
  if (!pool) return generate(tag_or_id);
  const std::string fresh_tag(tag);
  if (tag_or_id.empty() || tag_or_id == tag) return generate(fresh_tag);
  const SplitId split = split_id(tag_or_id);
  // Only the canonical spelling of a free number of this very tag is kept:
  // anything else (another tag, a sign, trailing text, a number in use) would
  // either share a number or leave the object without one.
  if (!split.ok || split.tag != tag || make_id(tag, split.number) != tag_or_id ||
      in_use(*pool, split.number))
    return generate(fresh_tag);
  return register_id(tag_or_id);
}

std::string UniqueIDFactory::register_id(const std::string& id) {
  const SplitId split = split_id(id);
  if (!split.ok) return id;
  const auto pool = pool_of(split.tag);
  if (!pool) return id;
  auto& state = pool_ref(*pool);
  state.take(split.number);
  if (split.number >= state.counter) state.counter = split.number + 1;
  return id;
}

bool UniqueIDFactory::release(const std::string& id) {
  const SplitId split = split_id(id);
  if (!split.ok) return false;
  const auto pool = pool_of(split.tag);
  if (!pool) return false;
  return pool_ref(*pool).give_back(split.number);
}

std::string UniqueIDFactory::rename(const std::string& current, const std::string& wanted) {
  const SplitId want = split_id(wanted);
  // A malformed wanted id (no number, a sign, a number too large) keeps the
  // object on the id it already has.
  if (!want.ok) return current;
  const SplitId have = split_id(current);
  if (have.ok) {
    // Another tag would take a number from the wrong pool.
    if (have.tag != want.tag) return current;
    return take_number(have.number, want.tag, want.number, wanted);
  }
  // The current id holds no number: take the wanted one without giving any
  // back, still never sharing a number.
  return take_number(std::nullopt, want.tag, want.number, wanted);
}

std::string UniqueIDFactory::take_number(std::optional<std::uint64_t> current_number,
                                         const std::string& tag, std::uint64_t wanted_number,
                                         const std::string& wanted) {
  const auto pool = pool_of(tag);
  if (!pool) return wanted;
  auto& state = pool_ref(*pool);
  if (current_number) state.give_back(*current_number);
  if (in_use(*pool, wanted_number)) return make_id(tag, next_number(*pool));
  if (wanted_number >= state.counter) state.counter = wanted_number + 1;
  state.take(wanted_number);
  return wanted;
}

void UniqueIDFactory::reset() {
  for (auto& pool : m_pools) {
    pool.used.clear();
    pool.counter = 0;
  }
  m_temp_wall_counter = 0;
  m_temp_point_counter = 0;
}
