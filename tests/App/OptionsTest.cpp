/*
 * Checks app::parseOptions against a table of argument lists, comparing the help, version and
 * phone flags and counting a non-empty error as a refusal. It also checks that the error names the
 * unknown option and that a lone file argument becomes planFile. A second test checks that
 * app::usage mentions every option and key and xvfb-run.
 */
#include <gtest/gtest.h>

#include "App/Options.h"

namespace {

TEST(Options, CommandLines) {
  struct Case {
    std::vector<std::string> arguments;
    bool help, version, phone;
    bool refused;
  };
  const std::vector<Case> cases = {
      {{}, false, false, false, false},
      {{"--help"}, true, false, false, false},
      {{"-h"}, true, false, false, false},
      {{"--phone"}, false, false, true, false},
      {{"--phone", "--version"}, false, true, true, false},
      {{"--tablet"}, false, false, false, true},
      {{"plan.tsy"}, false, false, false, false},
      {{"--phone", "a.tsy", "b.tsy"}, false, false, true, true},
  };
  for (const Case& c : cases) {
    const app::Options o = app::parseOptions(c.arguments);
    // Labels any failure with the case's first argument, or "(none)" for the empty list, so a
    // failure shows which row broke.
    SCOPED_TRACE(c.arguments.empty() ? std::string("(none)") : c.arguments[0]);
    EXPECT_EQ(o.help, c.help);
    EXPECT_EQ(o.version, c.version);
    EXPECT_EQ(o.phone, c.phone);
    // The two-file row is refused, yet phone still reads true, so flags parsed before the refusal
    // are kept.
    EXPECT_EQ(!o.error.empty(), c.refused);
  }
  EXPECT_NE(app::parseOptions({"--bogus"}).error.find("--bogus"), std::string::npos);
  EXPECT_EQ(app::parseOptions({"--phone", "Kitchen.tsy"}).planFile, "Kitchen.tsy");
}

TEST(Options, HelpNamesEveryOptionTheKeysAndTheVirtualDisplay) {
  const std::string text = app::usage("tessary");
  for (const char* word : {"--phone", "--help", "--version", "xvfb-run", "Ctrl+Z", "Ctrl+Shift+Z", "Ctrl+Y",
                           "Delete", "Backspace", "Escape", "Return", "Arrows, Home, End", "Ctrl+A"})
    EXPECT_NE(text.find(word), std::string::npos) << word;
}

}  // namespace
