// The plan's PDF page drawn by the view controller through the plan scene's
// page over the export world's real furniture nodes: the page, its title
// and rule, the one-metre scale bar, and no trace of the furniture, which
// is prepared and released but never drawn (walls draw their openings).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "Engine/GlPipelineFixture.h"
#include "Engine/pipeline/Camera.h"
#include "Engine/view/VistraViewController.h"
#include "Model/Catalogue/Object3DMetaData.h"
#include "Scene/Nodes/HFurnitureNode.h"
#include "PdfTestTools.h"
#include "Scene/PdfDrawing.h"
#include "Scene/ScenePdfExportPage.h"
#include "support/TempDir.h"

namespace {

class PlanPdfExportTest : public enginetest::PipelineGlTest {};

TEST_F(PlanPdfExportTest, ExportWorldFurnitureLeavesNoTraceOnThePage) {
  Object3DMetaData chair_record;
  chair_record.object_file = "Data/Objects/chair.obj";
  Object3DMetaData door_record = chair_record;
  door_record.object_file = "Data/Objects/door.obj";
  door_record.is_opening = true;
  door_record.leaves = {{0.0f, 1.0f, 0}};
  HFurnitureNode chair(nullptr, &chair_record), door(nullptr, &door_record);
  chair.set_position({1, 1, 0});
  vistra::scene::Scene main_scene("Main Scene"), export_scene("Export scene");
  export_scene.add_child(&chair);
  export_scene.add_child(&door);
  vistra::pipeline::Camera camera;
  camera.m_perspective_ratio = 1.0f;
  testsupport::TempDir dir;
  const std::string path = (dir.path() / "plan.pdf").string();
  {
    VistraViewController controller(context(), enginetest::k_small_sizes);
    controller.viewDidLoad();
    controller.setCamera(&camera);
    controller.setScene(&main_scene);
    controller.setSceneExport(&export_scene);
    controller.setPdfExportPage(std::make_shared<ScenePdfExportPage>());

    ASSERT_TRUE(pdf_begin_document(path));
    ASSERT_TRUE(pdf_begin_page());
    pdf_draw_page_text("My plan", {306, 20}, true, 25);
    pdf_draw_page_line({0, 40}, {612, 40});
    ASSERT_TRUE(controller.exportPDF(false));
    ASSERT_TRUE(pdf_end_document());
    EXPECT_EQ(camera.m_perspective_ratio, 1.0f);
    // Prepared for the page and released after it: the model is let go
    // (its GPU mesh belongs to this renderer), the hole and boxes stay.
    EXPECT_EQ(door.model(), nullptr);
    EXPECT_NE(door.boolean_volume(), nullptr);
    EXPECT_EQ(door.footprint_corners().size(), 4u);
    controller.setScene(nullptr);
  }
  export_scene.remove_child(&chair);
  export_scene.remove_child(&door);

  const std::string info = pdftest::run("pdfinfo '" + path + "'");
  EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
  EXPECT_NE(info.find("612 x 792 pts"), std::string::npos) << info;
  const std::string text = pdftest::run("pdftotext -layout '" + path + "' -");
  EXPECT_NE(text.find("My plan"), std::string::npos) << text;
  EXPECT_NE(text.find("1.0 m"), std::string::npos) << text;  // the scale bar's label
  EXPECT_EQ(text.find("0.90"), std::string::npos) << text;   // no opening dimension of its own

  // The page is blank around the plan's centre, where the furniture stands.
  pdftest::run("pdftoppm -r 72 -gray -singlefile '" + path + "' '" + (dir.path() / "page").string() + "'");
  std::ifstream in(dir.path() / "page.pgm", std::ios::binary);
  std::string magic;
  int width = 0, height = 0, depth = 0;
  in >> magic >> width >> height >> depth;
  in.get();
  std::vector<unsigned char> grey(static_cast<std::size_t>(width) * height);
  in.read(reinterpret_cast<char*>(grey.data()), static_cast<std::streamsize>(grey.size()));
  ASSERT_EQ(width, 612);
  int darkest = 255;
  for (int y = 300; y < 500; ++y)
    for (int x = 200; x < 420; ++x) darkest = std::min<int>(darkest, grey[static_cast<std::size_t>(y) * width + x]);
  EXPECT_EQ(darkest, 255);
  // The scale bar: 30 points from x 10 along y 772.
  EXPECT_LT(grey[772 * static_cast<std::size_t>(width) + 25], 128);
}

}  // namespace
