// The central object built without a window: its two worlds, the slots it
// fills and empties, the cameras and their shape, and a second one built
// after the first is gone.
#include "Editor/Tessary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include <glm/gtc/quaternion.hpp>

#include "Editor/Camera/CameraController.h"
#include "Editor/Presentation/PresentationModel.h"
#include "Editor/Presentation/PresenterScreens.h"
#include "Engine/pipeline/Camera.h"
#include "Engine/scene/SceneNode.h"
#include "Library/PlanInventory.h"
#include "Model/Bridges/SceneRoots.h"
#include "Model/Magnets/MagnetScene.h"
#include "Model/Snapping/MagnetSnapper.h"
#include "Platform/foundation/Bundle.h"
#include "Platform/ui/View.h"
#include "support/VirtualMainLoop.h"
#include "support/SourceDir.h"

namespace {

using vistra::pipeline::Camera;

platform::Bundle shippedBundle() { return platform::Bundle(testsupport::sourceResources()); }

// The main editing screen as the presenter sees it.
struct EditingView : EditingScreen {
  explicit EditingView(ui::Rect frame) : m_view(std::make_shared<ui::View>(frame)) {}
  void update(int) override {}
  std::shared_ptr<ui::View> view() const override { return m_view; }
  std::shared_ptr<ui::View> m_view;
};

class TessaryTest : public ::testing::Test {
 protected:
  std::unique_ptr<Tessary> make() { return std::make_unique<Tessary>(shippedBundle(), std::vector<std::string>{"en"}); }

  testsupport::VirtualMainLoop loop;
};

void expectPlanCamera(const Camera& camera) {
  EXPECT_EQ(camera.get_position(), glm::vec3(0.0f, 3.0f, 0.0f));
  const glm::vec3 forward = camera.get_direction();
  EXPECT_NEAR(forward.x, 0.0f, 1e-6f);
  EXPECT_NEAR(forward.y, -1.0f, 1e-6f);
  EXPECT_NEAR(forward.z, 0.0f, 1e-6f);
  EXPECT_EQ(camera.get_projection_type(), Camera::k_orthographic);
}

TEST_F(TessaryTest, BuildsTwoWorldsAndFillsTheSlots) {
  auto tessary = make();
  EXPECT_STREQ(tessary->getScene()->get_name(), "Main Scene");
  EXPECT_STREQ(tessary->getSceneExport()->get_name(), "Export scene");
  expectPlanCamera(*tessary->getCamera());
  expectPlanCamera(*tessary->getCameraExport());
  EXPECT_EQ(scene_exporting_flag, 0);
  // Each world has its ground and its sky.
  auto names = [](const vistra::scene::SceneNode& root) {
    std::multiset<std::string> out;
    for (const vistra::scene::SceneNode* child : root.get_children()) out.insert(child->get_name());
    return out;
  };
  const std::multiset<std::string> ground_and_sky{"SkyNode", "WorldNode"};
  EXPECT_EQ(names(*tessary->getSceneExport()), ground_and_sky);
  // The main one also flushes the annotations its nodes queue.
  EXPECT_EQ(names(*tessary->getScene()),
            (std::multiset<std::string>{"AnnotationQueueNode", "SkyNode", "WorldNode"}));

  // The catalogue is read and its path kept.
  EXPECT_FALSE(tessary->databasePath().empty());
  EXPECT_GT(tessary->getObject3DCollector()->category_size(0), 0u);

  // Every magnet registers with the main world's magnet scene.
  EXPECT_EQ(MagnetDispatcherSlot::instance(), &tessary->magnetDispatcher());
  EXPECT_EQ(tessary->magnetDispatcher().magnet_scene(), &tessary->getPlan().magnet_scene());
  EXPECT_NE(tessary->getPlanInventory(), nullptr);

  // The presenter edits the main plan; its camera controller drives the
  // main camera over the main scene.
  ASSERT_NE(tessary->getPresentationModel(), nullptr);
  EXPECT_EQ(&tessary->getPresentationModel()->vault(), &tessary->getPlan().vault());
  EXPECT_EQ(tessary->getPresentationModelHolder()->getPresentationModel(), tessary->getPresentationModel());
  EXPECT_EQ(tessary->cameraController()->getCamera(), tessary->getCamera());
  EXPECT_EQ(tessary->cameraController()->scene(), tessary->getScene());

  tessary.reset();
  EXPECT_EQ(MagnetDispatcherSlot::instance(), nullptr);
  EXPECT_EQ(scene_exporting_flag, 0);
}

TEST_F(TessaryTest, MainCameraTakesTheShapeOfTheMainView) {
  auto tessary = make();
  auto screen = std::make_shared<EditingView>(ui::Rect(0, 0, 1024, 768));
  const std::shared_ptr<ui::View>& view = screen->m_view;
  tessary->setMainViewController(screen);
  EXPECT_FLOAT_EQ(tessary->getCamera()->get_aspect(), 1.3333334f);
  EXPECT_EQ(tessary->cameraController()->view(), view);

  view->setFrame({0, 0, 1280, 0});
  tessary->mainViewDidResize();
  EXPECT_FLOAT_EQ(tessary->getCamera()->get_aspect(), 1.3333334f);
  view->setFrame({0, 0, 0, 600});
  tessary->mainViewDidResize();
  EXPECT_FLOAT_EQ(tessary->getCamera()->get_aspect(), 1.3333334f);

  view->setFrame({0, 0, 1280, 640});
  tessary->mainViewDidResize();
  EXPECT_FLOAT_EQ(tessary->getCamera()->get_aspect(), 2.0f);
  // The export camera keeps its own.
  EXPECT_FLOAT_EQ(tessary->getCameraExport()->get_aspect(), 1.0f);
}

TEST_F(TessaryTest, ASecondOneWorksAfterTheFirstIsGone) {
  make().reset();
  auto tessary = make();
  EXPECT_EQ(MagnetDispatcherSlot::instance(), &tessary->magnetDispatcher());
  EXPECT_GT(tessary->getObject3DCollector()->category_size(0), 0u);
  expectPlanCamera(*tessary->getCamera());
}

}  // namespace
