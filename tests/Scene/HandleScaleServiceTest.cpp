// The handle scale service over the camera controller's zoom record: its
// two values at the edges of the zoom range, its size and its installation
// as the plan model's and the engine's source.
#include <gtest/gtest.h>

#include "Engine/scene/ZoomFactor.h"
#include "Model/Bridges/HandleScale.h"
#include "Scene/CameraZoomData.h"
#include "Scene/Handles/HandleScaleService.h"

namespace {

class HandleScaleServiceTest : public ::testing::Test {
 protected:
  void TearDown() override { HandleScaleService::destroy(); }
  CameraZoomData m_zoom;
};

TEST_F(HandleScaleServiceTest, DefaultsBeforeCreation) {
  EXPECT_FALSE(HandleScaleService::exists());
  EXPECT_FLOAT_EQ(HandleScaleService::scaled_size(), 0.08f);
  EXPECT_FLOAT_EQ(HandleScaleService::zoom_factor(), 0.0f);
  HandleScaleService::set_size(0.5f);  // nothing to set yet
  EXPECT_FLOAT_EQ(HandleScaleService::size(), 0.08f);
}

TEST_F(HandleScaleServiceTest, ZoomFactorFollowsTheLiveDistance) {
  HandleScaleService::create(&m_zoom);
  const struct {
    float distance, factor;
  } cases[] = {{3.2f, 0.0f}, {50.0f, 1.0f}, {26.6f, 0.5f}, {0.05f, 0.1f}, {0.1f, 0.1f}, {2.0f, -1.2f / 46.8f}};
  for (const auto& c : cases) {
    m_zoom.m_camera_distance = c.distance;  // read live, never copied
    EXPECT_NEAR(HandleScaleService::zoom_factor(), c.factor, 1e-6f) << c.distance;
    EXPECT_NEAR(vistra::scene::zoom_factor(), c.factor, 1e-6f) << c.distance;
  }
}

TEST_F(HandleScaleServiceTest, ScaledSizeByCameraMode) {
  HandleScaleService::create(&m_zoom);
  const struct {
    int mode;
    float distance, size, expected;
  } cases[] = {
      {0, 6.4f, 0.08f, 0.16f},  // aerial, twice its reference distance
      {0, 3.2f, 0.08f, 0.08f},
      {1, 3.4f, 0.08f, 0.16f},  // orbital reference 1.7
      {2, 7.0f, 0.02f, 0.02f},  // first person: the size itself
      {0, 0.1f, 0.08f, 0.1f},   // at or below 0.1
      {1, 0.05f, 0.02f, 0.1f},
  };
  for (const auto& c : cases) {
    m_zoom.m_camera_mode = c.mode;
    m_zoom.m_camera_distance = c.distance;
    HandleScaleService::set_size(c.size);
    EXPECT_NEAR(HandleScaleService::scaled_size(), c.expected, 1e-6f) << c.mode << " " << c.distance;
  }
  HandleScaleService::reset_size();
  EXPECT_FLOAT_EQ(HandleScaleService::size(), 0.08f);
}

TEST_F(HandleScaleServiceTest, CreatedOnceInstalledAndUninstalled) {
  CameraZoomData other{20.0f, 0};
  HandleScaleService::create(&m_zoom);
  HandleScaleService::create(&other);  // changes nothing
  EXPECT_FLOAT_EQ(HandleScaleService::zoom_factor(), 0.0f);
  EXPECT_NE(HandleScaleService::source(), nullptr);
  EXPECT_NE(vistra::scene::zoom_factor_source(), nullptr);
  HandleScaleService::destroy();
  EXPECT_EQ(HandleScaleService::source(), nullptr);
  EXPECT_EQ(vistra::scene::zoom_factor_source(), nullptr);
}

}  // namespace
