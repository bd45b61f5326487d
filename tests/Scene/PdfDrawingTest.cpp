// The PDF drawing primitives, checked on the written file with poppler's
// tools: page size, text, where plan points land, and how lines look.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <cstring>
#include <sstream>

#include "Model/Units/UnitSystem.h"
#include "Scene/PdfDrawing.h"
#include "PdfTestTools.h"
#include "Scene/ScenePdfExportPage.h"
#include "support/Noncharacters.h"
#include "support/TempDir.h"

namespace {

using namespace pdftest;

class PdfDrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pdf_set_plan_origin({2.0f, -3.0f});
    pdf_set_plan_scale(30.0f);
  }
  void TearDown() override {
    pdf_set_plan_origin({0.0f, 0.0f});
    pdf_set_plan_scale(30.0f);
  }
  testsupport::TempDir m_dir;
  std::filesystem::path m_pdf = m_dir / "plan.pdf";
};

TEST_F(PdfDrawingTest, PlanPointsMapAroundThePageCentre) {
  const struct {
    glm::vec2 plan, page;
  } cases[] = {{{2, -3}, {306, 396}}, {{3, -3}, {336, 396}}, {{2, -2}, {306, 426}}, {{0, 0}, {246, 486}}};
  for (const auto& k : cases) {
    const glm::vec2 page = pdf_plan_to_page(k.plan);
    EXPECT_FLOAT_EQ(page.x, k.page.x);
    EXPECT_FLOAT_EQ(page.y, k.page.y);
  }
}

// Arabic and Hebrew names are written with the text each glyph shows, in
// the order a reader reads them, joined: pdftotext gives the names back.
TEST_F(PdfDrawingTest, ArabicAndHebrewNamesReadBackInTheirOwnOrder) {
  const std::string plan = "\xD8\xA8\xD9\x8A\xD8\xAA \xD8\xAC\xD8\xAF\xD9\x8A\xD8\xAF";           // بيت جديد
  const std::string room = "\xD8\xBA\xD8\xB1\xD9\x81\xD8\xA9 \xD8\xA7\xD9\x84\xD9\x86\xD9\x88\xD9\x85";  // غرفة النوم
  const std::string hebrew = "\xD7\x97\xD7\x93\xD7\xA8 \xD7\xA9\xD7\x99\xD7\xA0\xD7\x94";      // חדר שינה
  const std::string kitchen = "\xD9\x85\xD8\xB7\xD8\xA8\xD8\xAE";                                  // مطبخ
  ASSERT_TRUE(pdf_begin_document(m_pdf.string()));
  ASSERT_TRUE(pdf_begin_page());
  pdf_draw_page_text(plan, {306, 20}, true, 25);
  pdf_draw_plan_text(room, {3, -3}, {0, 0, 0, 1}, true, {0, 0, 0, 1}, true, 0, 12, false, {});
  pdf_draw_plan_text(hebrew, {2, 0}, {0, 0, 0, 1}, false, {}, true, 0, 12, false, {});
  pdf_draw_plan_text("Salon " + kitchen + " 12.5 m\xC2\xB2", {2, 3}, {0, 0, 0, 1}, false, {}, true, 0, 12, false, {});
  ASSERT_TRUE(pdf_end_document());
  // Letters in the order they are read; poppler may guess a word gap
  // where a joined letter sits close to its neighbour, so spaces are left out.
  const auto letters = [](std::string s) {
    std::erase(s, ' ');
    return s;
  };
  const std::string text = run("pdftotext '" + m_pdf.string() + "' -");
  for (const std::string& name : {plan, room, hebrew, kitchen, std::string("Salon"), std::string("12.5")})
    EXPECT_NE(letters(text).find(letters(name)), std::string::npos) << name << " not in:\n" << text;
}

TEST_F(PdfDrawingTest, PageIsLetterWithReadableTextWhereThePlanPutsIt) {
  ASSERT_TRUE(pdf_begin_document(m_pdf.string()));
  ASSERT_TRUE(pdf_begin_page());
  const float title_height = pdf_draw_page_text("Maison Dupont", {306, 20}, true, 25);
  EXPECT_NEAR(title_height, 30.0f, 1e-3f);  // one line of 1.2 x the size
  pdf_draw_page_line({0, 40}, {612, 40});
  // Centred on the plan point (3, -3), which lands at (336, 396).
  const PdfRect label =
      pdf_draw_plan_text("Kitchen", {3, -3}, {0, 0, 0, 1}, true, {0, 0, 0, 1}, true, 0, 12, false, {});
  // Bottom-centred on the origin and turned by 90 degrees: it runs down the page.
  pdf_draw_plan_text("Wall", {2, -3}, {0, 0, 0, 1}, false, {}, false, 90, 12, true, {0.8f, 0.8f, 0.8f, 1});
  ASSERT_TRUE(pdf_end_document());

  const std::string info = run("pdfinfo '" + m_pdf.string() + "'");
  EXPECT_EQ(info_field(info, "Page size"), "612 x 792 pts (letter)") << info;
  EXPECT_EQ(info_field(info, "Pages"), "1") << info;
  const auto found = words(m_pdf);
  ASSERT_EQ(found.count("Maison"), 1u) << run("pdftotext '" + m_pdf.string() + "' -");
  ASSERT_EQ(found.count("Dupont"), 1u);
  EXPECT_NEAR((found.at("Maison").x_min + found.at("Dupont").x_max) / 2, 306, 1.0);
  EXPECT_LT(found.at("Maison").y_max, 40);

  ASSERT_EQ(found.count("Kitchen"), 1u);
  EXPECT_NEAR(found.at("Kitchen").centre_x(), 336, 1.0);
  EXPECT_NEAR(found.at("Kitchen").centre_y(), 396, 2.0);
  // The returned box is in the text's frame (y up from the page centre).
  EXPECT_NEAR(label.m_x + label.m_width / 2, 30, 1e-3);
  EXPECT_NEAR(label.m_y + label.m_height / 2, 0, 1e-3);
  EXPECT_NEAR(label.m_height, 14.4, 1e-3);

  ASSERT_EQ(found.count("Wall"), 1u);
  const Box wall = found.at("Wall");
  EXPECT_GT(wall.y_max - wall.y_min, wall.x_max - wall.x_min);
  EXPECT_NEAR(wall.centre_y(), 396, 1.0);
  EXPECT_GE(wall.x_min, 305);
  EXPECT_LE(wall.x_max, 306 + 14.4 + 1);
}

TEST_F(PdfDrawingTest, ASolidLineAfterADashedOneIsSolid) {
  ASSERT_TRUE(pdf_begin_document(m_pdf.string()));
  ASSERT_TRUE(pdf_begin_page());
  // Plan y -3 + 1 lands at page y 426, -3 + 2 at 456; x from 186 to 426.
  pdf_draw_plan_line({-2, -2}, {6, -2}, {0, 0, 0, 1}, true, 4);
  pdf_draw_plan_line({-2, -1}, {6, -1}, {0, 0, 0, 1}, false, 4);
  pdf_draw_page_line({186, 480}, {426, 480});
  ASSERT_TRUE(pdf_end_document());

  const Raster page(m_pdf);
  ASSERT_GT(page.width, 0);
  int dashed_gaps = 0, solid_gaps = 0, rule_gaps = 0;
  for (double x = 200; x < 400; x += 0.25) {
    dashed_gaps += page.at(x, 426) > 128;
    solid_gaps += page.at(x, 456) > 128;
    rule_gaps += page.at(x, 480) > 128;
  }
  EXPECT_GT(dashed_gaps, 200);  // about half of 800 samples
  EXPECT_EQ(solid_gaps, 0);
  EXPECT_EQ(rule_gaps, 0);
}

TEST_F(PdfDrawingTest, PolygonsAndArcsFillWhereMapped) {
  pdf_set_plan_origin({0, 0});
  ASSERT_TRUE(pdf_begin_document(m_pdf.string()));
  ASSERT_TRUE(pdf_begin_page());
  // A 2 m square from (1, 1) to (3, 3): page (336, 426) to (396, 486).
  pdf_fill_plan_polygon({{1, 1}, {3, 1}, {3, 3}, {1, 3}}, {0, 0, 0, 1}, 0.2f);
  pdf_fill_plan_polygon({{-3, -3}, {-1, -1}}, {0, 0, 0, 1}, 0.2f);  // two points: nothing
  // A quarter circle of 2 m about the page centre, from +x round to +y (down).
  pdf_draw_plan_arc({0, 0}, false, {0, 0, 0, 1}, 2, 0, 90, 2);
  ASSERT_TRUE(pdf_end_document());

  const Raster page(m_pdf);
  ASSERT_GT(page.width, 0);
  EXPECT_LT(page.at(366, 456), 64);
  EXPECT_GT(page.at(330, 456), 192);
  EXPECT_GT(page.at(216, 336), 192);
  const double r = 60 / std::sqrt(2.0);
  EXPECT_LT(page.at(306 + r, 396 + r), 128);  // the drawn quarter, below right
  EXPECT_GT(page.at(306 + r, 396 - r), 192);  // not above
  EXPECT_GT(page.at(306 - r, 396 + r), 192);
}

TEST_F(PdfDrawingTest, EveryDocumentStartsWithFreshNumbersAndEndsWithEmptyLists) {
  for (int document = 0; document < 2; ++document) {
    ASSERT_TRUE(pdf_begin_document(m_pdf.string()));
    ASSERT_TRUE(pdf_begin_page());
    EXPECT_TRUE(pdf_queued_walls().empty());
    EXPECT_TRUE(pdf_queued_rooms().empty());
    EXPECT_EQ(pdf_next_room_number(), 0);
    EXPECT_EQ(pdf_next_room_number(), 1);
    EXPECT_EQ(pdf_next_room_number(), 2);
    pdf_queue_wall({7, nullptr, nullptr, nullptr});
    pdf_queue_room({0, "Hall", nullptr, {1, 2, 3, 4}});
    ASSERT_EQ(pdf_queued_rooms().size(), 1u);
    EXPECT_EQ(pdf_queued_rooms()[0].m_label_rect, (PdfRect{1, 2, 3, 4}));
    EXPECT_EQ(pdf_queued_walls().at(0).m_number, 7);
    ASSERT_TRUE(pdf_end_document());
    // The records point into the exported plan, which goes after the export.
    EXPECT_TRUE(pdf_queued_walls().empty());
    EXPECT_TRUE(pdf_queued_rooms().empty());
  }
}

TEST_F(PdfDrawingTest, FilesThatCannotBeWrittenAreFailures) {
  testing::internal::CaptureStderr();
  EXPECT_FALSE(pdf_begin_document((m_dir / "missing" / "plan.pdf").string()));
  EXPECT_FALSE(pdf_begin_page());
  EXPECT_FALSE(pdf_has_open_page());
  // Without a page the primitives draw nothing and answer nothing.
  EXPECT_EQ(pdf_draw_page_text("Title", {306, 20}, true, 25), 0.0f);
  pdf_draw_plan_line({0, 0}, {1, 1}, {0, 0, 0, 1}, true, 1);
  EXPECT_EQ(pdf_draw_plan_text("R", {0, 0}, {0, 0, 0, 1}, true, {0, 0, 0, 1}, true, 0, 4, false, {}), PdfRect{});
  EXPECT_FALSE(pdf_end_document());
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Error : pdf_begin_document cannot create"), std::string::npos) << log;
  EXPECT_NE(log.find("[WARNING] pdf_draw_plan_line called without an open PDF page"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(m_dir / "missing"));

  // A device that takes no bytes: opening works, completing the file fails.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(pdf_begin_document("/dev/full"));
  ASSERT_TRUE(pdf_begin_page());
  pdf_draw_page_text("Maison", {306, 20}, true, 25);
  EXPECT_FALSE(pdf_end_document());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Error : pdf_end_document cannot write /dev/full"),
            std::string::npos);
}

TEST_F(PdfDrawingTest, BadTextAndNumbersDoNotSpoilThePage) {
  ASSERT_TRUE(pdf_begin_document(m_pdf.string()));
  ASSERT_TRUE(pdf_begin_page());
  testing::internal::CaptureStderr();
  pdf_draw_plan_text("Bad\xFF\xC0name", {2, -3}, {0, 0, 0, 1}, false, {}, true, 0, 12, false, {});
  pdf_draw_plan_text("Nowhere", {2, -3}, {0, 0, 0, 1}, false, {}, true, NAN, 12, false, {});
  pdf_draw_plan_line({0, 0}, {INFINITY, 1}, {0, 0, 0, 1}, false, 1);
  pdf_draw_page_text("Zero", {10, 10}, false, 0);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[WARNING] pdf_draw_plan_text called with a coordinate"), std::string::npos) << log;
  pdf_draw_page_text("Afterwards", {306, 700}, true, 12);
  ASSERT_TRUE(pdf_end_document());
  const std::string text = run("pdftotext '" + m_pdf.string() + "' -");
  EXPECT_NE(text.find("Afterwards"), std::string::npos) << text;
  EXPECT_NE(text.find("Bad"), std::string::npos);
  EXPECT_EQ(text.find("Nowhere"), std::string::npos);
}

// A room named with a noncharacter (a plan from outside): its label reads
// U+FFFD in that place, and the page, the other labels and areas drawn
// after it are whole.
TEST_F(PdfDrawingTest, ANoncharacterInARoomNameShowsAsReplacementAndTheRestOfThePageIsWhole) {
  for (const auto& k : testsupport::noncharacterNames()) {
    SCOPED_TRACE(k.drawn);
    ASSERT_TRUE(pdf_begin_document(m_pdf.string()));
    ASSERT_TRUE(pdf_begin_page());
    pdf_draw_page_text("Cottage", {306, 20}, true, 25);
    pdf_draw_plan_text("Salon\n20.00 m\xC2\xB2", {2, -3}, {0, 0, 0, 1}, true, {0, 0, 0, 1}, true, 0, 12, false, {});
    pdf_draw_plan_text(k.stored + "\n9.00 m\xC2\xB2", {2, 0}, {0, 0, 0, 1}, true, {0, 0, 0, 1}, true, 0, 12, true,
                       {1, 1, 1, 1});
    pdf_draw_plan_text("Cuisine\n12.50 m\xC2\xB2", {2, 3}, {0, 0, 0, 1}, true, {0, 0, 0, 1}, true, 0, 12, false, {});
    ASSERT_TRUE(pdf_end_document()) << "the drawing failed";
    const auto letters = [](std::string s) {
      std::erase(s, ' ');
      std::erase(s, '\n');
      return s;
    };
    const std::string text = letters(run("pdftotext '" + m_pdf.string() + "' -"));
    std::vector<std::string> labels = {"Cottage", "Salon", "20.00", "Cuisine", "12.50", "9.00"};
    // Word by word: a line that reads from the right may put its Latin word first.
    std::istringstream words(k.drawn);
    for (std::string word; words >> word;) labels.push_back(word);
    for (const std::string& label : labels)
      EXPECT_NE(text.find(letters(label)), std::string::npos) << label << " not in:\n" << text;
  }
}

// A document given up half way (the application ends during a large
// plan's export): the drawing hears of it, nothing more reaches the file,
// whose completion fails, and the next document is not given up.
TEST_F(PdfDrawingTest, ADocumentGivenUpWritesNothingMoreAndTheNextOneIsWhole) {
  auto giving_up = std::make_shared<std::atomic<bool>>(false);
  pdf_give_up_when([giving_up] { return giving_up->load(); });
  ASSERT_TRUE(pdf_begin_document(m_pdf.string()));
  ASSERT_TRUE(pdf_begin_page());
  EXPECT_FALSE(pdf_giving_up());
  for (int i = 0; i < 2000; ++i)
    pdf_draw_plan_text("Room " + std::to_string(i), {float(i % 40), float(i / 40)}, {0, 0, 0, 1}, true,
                       {0, 0, 0, 1}, true, 0, 6, false, {});
  const auto size_while_drawing = std::filesystem::file_size(m_pdf);
  *giving_up = true;
  EXPECT_TRUE(pdf_giving_up());
  EXPECT_FALSE(pdf_end_document());
  EXPECT_EQ(std::filesystem::file_size(m_pdf), size_while_drawing) << "the page was written out after all";
  EXPECT_FALSE(pdf_giving_up()) << "the check ends with its document";

  ASSERT_TRUE(pdf_begin_document(m_pdf.string()));
  ASSERT_TRUE(pdf_begin_page());
  pdf_draw_page_text("Whole", {306, 20}, true, 25);
  ASSERT_TRUE(pdf_end_document());
  EXPECT_EQ(words(m_pdf).count("Whole"), 1u);
}

}  // namespace


TEST(ScenePdfExportPageTest, DrawsTheViewControllersPageThroughThePrimitives) {
  testsupport::TempDir dir;
  const auto pdf = dir / "export.pdf";
  ScenePdfExportPage page;
  EXPECT_FALSE(page.page_ready());

  ASSERT_TRUE(pdf_begin_document(pdf.string()));
  ASSERT_TRUE(pdf_begin_page());
  EXPECT_TRUE(page.page_ready());
  page.set_plan_mapping({0.0f, 0.0f}, 30.0f);
  page.draw_page_line({20.0f, 760.0f}, {50.0f, 760.0f});
  const std::string label = page.format_length(1.0f);
  EXPECT_EQ(label, UnitSystem::format_length(false, 1.0f));
  EXPECT_GT(page.draw_page_text(label, {35.0f, 770.0f}, true, 10.0f), 0.0f);
  ASSERT_TRUE(pdf_end_document());
  EXPECT_FALSE(page.page_ready());

  const std::string text = run("pdftotext '" + pdf.string() + "' -");
  EXPECT_NE(text.find(label.substr(0, label.find(' '))), std::string::npos) << text;
}
