/*
 * Times a round trip of a plan message that holds only walls, at 10 and 1,000 walls. planWithWalls
 * builds the message once, outside the timing; each iteration serializes it to bytes and parses
 * them into a fresh message.
 */
#include <benchmark/benchmark.h>

#include "GeneratedInterface/Plan.pb.h"
#include "Serialization/Codec.h"

namespace {

protocol::Plan planWithWalls(int count) {
  protocol::Plan plan;
  plan.set_id(1);
  plan.set_version(2);
  plan.set_name("bench");
  plan.set_description("Empty project");
  for (int i = 0; i < count; ++i) {
    auto* wall = plan.add_hwalls();
    wall->set_id(i);
    // Both points of a wall get the same id string, for example POINT_3 for wall 3.
    for (auto* point : {wall->mutable_front_hpoint(), wall->mutable_back_hpoint()}) {
      point->set_id("POINT_" + std::to_string(i));
      point->mutable_point()->set_x(static_cast<float>(i));
      point->mutable_point()->set_y(0);
    }
    wall->set_is_visible(true);
    wall->set_width(0.25f);
    wall->set_height(2.5f);
  }
  return plan;
}

void BM_SerializeThenParsePlan(benchmark::State& state) {
  const protocol::Plan plan = planWithWalls(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const std::string bytes = serialization::serialize(plan);
    protocol::Plan parsed;
    // Passing parse's result through DoNotOptimize keeps the parse from being dropped as unused.
    benchmark::DoNotOptimize(serialization::parse(parsed, bytes));
  }
}
BENCHMARK(BM_SerializeThenParsePlan)->Arg(10)->Arg(1000);

}  // namespace
