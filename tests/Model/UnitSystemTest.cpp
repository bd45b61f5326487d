/*
 * Tests the process-wide UnitSystem: how it writes lengths, areas, inch counts and furniture
 * dimensions in metric and in imperial, and how it notifies its listeners. The metric flag is
 * shared state, so the fixture sets it back to metric after each test. The table test calls each
 * formatter twice and flips the flag between the calls. A sweep over whole inches checks the
 * feet-and-inches text against integer arithmetic.
 */
#include "Model/Units/UnitSystem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The unit system is process-wide: every test leaves it metric.
class UnitSystemTest : public ::testing::Test {
 protected:
  void TearDown() override { UnitSystem::set_metric(true); }
};

struct Case {
  const char* what;
  std::string metric;
  std::string imperial;
  // A captureless lambda that reads the global flag only when it is called, so one Case serves
  // both systems.
  std::string (*format)();
};

TEST_F(UnitSystemTest, FormatsTheTableInBothSystems) {
  const std::vector<Case> cases = {
      {"length 2.345", "2.3 m", "7\u2032 8\u2032\u2032", [] { return UnitSystem::format_length(false, 2.345f); }},
      {"precise length 2.345", "2.35 m", "7\u2032 8\u2032\u2032",
       [] { return UnitSystem::format_length(true, 2.345f); }},
      {"value 0.25", "0.2", "9\u2032\u2032", [] { return UnitSystem::format_length_value(false, 0.25f); }},
      {"precise value 0.25", "0.25", "9\u2032\u2032", [] { return UnitSystem::format_length_value(true, 0.25f); }},
      {"length 1", "1.0 m", "3\u2032 3\u2032\u2032", [] { return UnitSystem::format_length(false, 1.0f); }},
      {"area 10", "10.0 m\u00B2", "107 ft\u00B2", [] { return UnitSystem::format_area(10.0f); }},
      {"area value 10", "10.0", "107 ft\u00B2", [] { return UnitSystem::format_area_value(10.0f); }},
      // Under a square foot is no square foot, never nothing (a plan's
      // total without rooms).
      {"small area", "0.1 m\u00B2", "0 ft\u00B2", [] { return UnitSystem::format_area(0.05f); }},
      {"zero area", "0.0 m\u00B2", "0 ft\u00B2", [] { return UnitSystem::format_area(0.0f); }},
      {"zero area value", "0.0", "0 ft\u00B2", [] { return UnitSystem::format_area_value(0.0f); }},
      {"square feet of zero", "", "", [] { return UnitSystem::format_square_feet(0.0f); }},
      {"dimensions", "120x60x75 cm", "47.2x23.6x29.5''", [] { return UnitSystem::format_dimensions("120x60x75"); }},
      {"two dimensions", "120x60 cm", "Invalid dimension", [] { return UnitSystem::format_dimensions("120x60"); }},
      {"four dimensions", "1x2x3x4 cm", "Invalid dimension", [] { return UnitSystem::format_dimensions("1x2x3x4"); }},
      {"not a number", "120xwidex75 cm", "Invalid dimension",
       [] { return UnitSystem::format_dimensions("120xwidex75"); }},
      {"empty part", "120xx75 cm", "Invalid dimension", [] { return UnitSystem::format_dimensions("120xx75"); }},
  };
  for (const Case& c : cases) {
    // The flag must be set before each call because the formatter reads it at call time, not when
    // the table is built.
    UnitSystem::set_metric(true);
    EXPECT_EQ(c.format(), c.metric) << c.what;
    UnitSystem::set_metric(false);
    EXPECT_EQ(c.format(), c.imperial) << c.what;
  }
}

TEST_F(UnitSystemTest, FeetAndInches) {
  const std::vector<std::pair<float, std::string>> cases = {
      {0.3048f, "1\u2032"},
      {0.1f, "3\u2032\u2032"},
      {0.0f, "0\u2032\u2032"},
      {1.0f, "3\u2032 3\u2032\u2032"},
      {0.3302f, "1\u2032 1\u2032\u2032"},  // 13 inches, a hair under in single precision
      {-1.0f, "-3\u2032 3\u2032\u2032"},
      {-0.1f, "-3\u2032\u2032"},  // no feet: the sign must survive anyway
  };
  for (const auto& [metres, text] : cases) EXPECT_EQ(UnitSystem::format_feet_inches(metres), text) << metres;
  // 1.2 m is 1.2 / 0.0254 ≈ 47.24 inches, written to one decimal as 47.2.
  EXPECT_EQ(UnitSystem::format_inches(true, 1.2f), "47.2\u2032\u2032");
}

TEST_F(UnitSystemTest, WholeInchLengthsNeverLoseAnInch) {
  for (int inches = 0; inches <= 600; ++inches) {
    // For example, 38 inches is 3 feet with 2 left over, giving "3′ 2″". Feet with no inches left
    // over leave out the inch part, and zero feet give inches only.
    const int feet = inches / 12;
    const int rest = inches % 12;
    std::string expected;
    if (feet != 0) {
      expected = std::to_string(feet) + "\u2032";
      if (rest != 0) expected += " " + std::to_string(rest) + "\u2032\u2032";
    } else {
      expected = std::to_string(rest) + "\u2032\u2032";
    }
    // The float product can land just under a whole inch, yet the expected text still counts that
    // inch. ASSERT stops at the first mismatch.
    ASSERT_EQ(UnitSystem::format_feet_inches(static_cast<float>(inches) * 0.0254f), expected) << inches;
  }
}

TEST_F(UnitSystemTest, ListenersRunInOrderAfterTheFlagChanged) {
  // Shared and captured by copy, so the vector lives as long as the listeners do.
  auto calls = std::make_shared<std::vector<std::string>>();
  UnitSystem::add_listener([calls] { calls->push_back(UnitSystem::is_metric() ? "first metric" : "first imperial"); });
  UnitSystem::add_listener([calls] { calls->push_back(UnitSystem::is_metric() ? "second metric" : "second imperial"); });
  UnitSystem::set_metric(false);
  // Both entries read imperial, so each listener ran after the flag changed, and in the order it
  // was added.
  EXPECT_EQ(*calls, (std::vector<std::string>{"first imperial", "second imperial"}));
  EXPECT_FALSE(UnitSystem::is_metric());
}

}  // namespace
