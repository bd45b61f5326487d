// The GL set-up made anew under a live scene: nodes let go of what the old
// renderer made before it goes, and make it again for the new one.
#include <gtest/gtest.h>

#include "Engine/pipeline/Camera.h"
#include "Engine/view/VistraViewController.h"
#include "Scene/Nodes/HSkyNode.h"
#include "Scene/Nodes/HWorldNode.h"
#include "SceneGlFixture.h"

namespace {

using namespace vistra;

class GlSetupAgainTest : public enginetest::PipelineGlTest {};

TEST_F(GlSetupAgainTest, WorldAndSkyDrawAgainAfterTheRendererWasReplaced) {
  scene::Scene root("Main Scene");
  HWorldNode world;
  HSkyNode sky;
  root.add_child(&world);
  root.add_child(&sky);
  pipeline::Camera camera;
  camera.set_projection_type(pipeline::Camera::k_orthographic);
  camera.set_orientation(glm::angleAxis(-glm::half_pi<float>(), glm::vec3(1, 0, 0)));
  camera.set_position({0.37f, 4.0f, 0.37f});
  {
    VistraViewController controller(context(), enginetest::k_small_sizes);
    controller.viewDidLoad();
    controller.setShadowEnabled(false);
    controller.setCamera(&camera);
    controller.setScene(&root);
    for (int setup = 0; setup < 2; ++setup) {
      SCOPED_TRACE(setup);
      if (setup == 1) {
        controller.setupGL();
        controller.setCamera(&camera);
        EXPECT_FALSE(world.ground_material().get_texture(0)) << "textures kept past their renderer";
        EXPECT_FALSE(sky.face_material(0).get_texture(0));
      }
      ASSERT_TRUE(controller.step());
      const std::vector<std::uint8_t> pixels = context().drawable()->readPixels();
      // The plan grid's white between its lines.
      EXPECT_TRUE(testsupport::pixelNear(pixels.data(), controller.drawableWidth(),
                                         controller.drawableWidth() / 2,
                                         controller.drawableHeight() / 2, {255, 255, 255, 255}, 8));
    }
  }
  // The controller released them as it went.
  EXPECT_FALSE(world.ground_material().get_texture(0));
}

}  // namespace
