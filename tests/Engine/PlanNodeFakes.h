/*
 * Test doubles that present boxes and corners to the bounds and framing code, and log what is
 * asked of their visuals. FakeWall and FakeFurnishing report a world box and, unless given their
 * own corners, that box's eight corners. Each also acts as its own visual, through LoggedVisual.
 * Each visual call appends "<label> <call>" to a shared CallLog, so a test can check the order in
 * which several nodes were handled. RectanglePlan builds four such walls into a scene. FixedZoom
 * installs a constant zoom factor for the lifetime of one object.
 */
#pragma once
// Stand-ins for the plan scene's wall, furniture and room nodes: boxes the
// framing reads, and a shared log of what the view controller asked of them.
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "Engine/pipeline/Geometry.h"
#include "Engine/pipeline/IVisual.h"
#include "Engine/scene/PlanNodes.h"
#include "Engine/scene/SceneNode.h"
#include "Engine/scene/ZoomFactor.h"

namespace enginetest {

using CallLog = std::vector<std::string>;

// Records prepare, render, draw_pdf and release as "<label> <call>".
class LoggedVisual : public vistra::pipeline::IVisual {
 public:
  // A null log is allowed; every call is then silently ignored.
  LoggedVisual(std::string label, CallLog* log) : m_label(std::move(label)), m_log(log) {}
  void prepare(vistra::hal::Renderer*, vistra::pipeline::Pipeline*) override { note("prepare"); }
  void release(vistra::hal::Renderer*) override { note("release"); }
  // The entry includes the visual's m_render_kind, so renders of different kinds can be told apart
  // in the log.
  void render(vistra::pipeline::Pipeline*) override { note("render " + std::to_string(m_render_kind)); }
  void draw_pdf(bool debug) override { note(debug ? "pdf debug" : "pdf"); }

  std::string m_label;

 protected:
  void note(const std::string& call) {
    if (m_log) m_log->push_back(m_label + " " + call);
  }
  CallLog* m_log;
};

// Box corners in the order of AABox::get_corners.
inline std::vector<glm::vec3> corners_of(const vistra::pipeline::AABox& box) {
  // Copies the fixed set of corners into a vector, keeping their order.
  const auto corners = box.get_corners();
  return {corners.begin(), corners.end()};
}

class FakeWall : public vistra::scene::SceneNode, public LoggedVisual, public vistra::scene::IFramedWall {
 public:
  FakeWall(const glm::vec3& min, const glm::vec3& max, CallLog* log = nullptr, std::string label = "wall")
      : SceneNode("HWallNode", 29), LoggedVisual(std::move(label), log), m_box(min, max) {}
  vistra::pipeline::IVisual* get_visual() override { return this; }
  vistra::pipeline::AABox world_bounds() const override { return m_box; }
  // Explicit corners replace the box's own, which lets a test describe a turned or light-space
  // shape.
  std::vector<glm::vec3> bounding_corners() const override { return m_corners.empty() ? corners_of(m_box) : m_corners; }
  void show_template_opening(vistra::scene::SceneNode* opening) override {
    // Logs only whether an opening was passed, not which one.
    note(opening ? "shows opening" : "shows no opening");
  }

  vistra::pipeline::AABox m_box;
  std::vector<glm::vec3> m_corners;  // the box's when empty
};

class FakeFurnishing : public vistra::scene::SceneNode, public LoggedVisual, public vistra::scene::IFramedFurnishing {
 public:
  FakeFurnishing(const glm::vec3& min, const glm::vec3& max, CallLog* log = nullptr, std::string label = "furnishing")
      : SceneNode("HFurnitureNode", 29), LoggedVisual(std::move(label), log), m_box(min, max) {}
  vistra::pipeline::IVisual* get_visual() override { return this; }
  vistra::pipeline::AABox world_bounds() const override { return m_box; }
  std::vector<glm::vec3> bounding_corners() const override { return m_corners.empty() ? corners_of(m_box) : m_corners; }
  bool is_invisible_opening() const override { return m_invisible; }
  vistra::scene::SceneNode* host_wall_node() const override { return m_host; }
  std::string catalogue_name() const override { return m_name_text; }
  glm::vec3 node_position() const override { return m_position; }

  vistra::pipeline::AABox m_box;
  std::vector<glm::vec3> m_corners;  // the box's when empty
  bool m_invisible = false;
  vistra::scene::SceneNode* m_host = nullptr;
  std::string m_name_text = "Sofa";
  glm::vec3 m_position{0.0f};
};

// Provides only a logging visual, with none of the framing interfaces the walls and furnishings
// implement.
class FakeRoom : public vistra::scene::SceneNode, public LoggedVisual {
 public:
  explicit FakeRoom(CallLog* log = nullptr, std::string label = "room")
      : SceneNode("HRoomNode", 13), LoggedVisual(std::move(label), log) {}
  vistra::pipeline::IVisual* get_visual() override { return this; }
};

// Four walls 0.1 m thick whose outer faces enclose width x depth metres of
// floor, from (0, 0) towards +x and -z (the plan's +y).
class RectanglePlan {
 public:
  RectanglePlan(vistra::scene::SceneNode& scene, float width, float depth, CallLog* log = nullptr) {
    const float t = 0.1f, h = 2.5f;
    // In order: the front wall (z −t..0), the back wall (z −depth..−depth + t), then the left and
    // right walls. Their union spans (0, 0, −depth)..(width, 2.5, 0), so the centre is (width / 2,
    // −depth / 2).
    m_walls.push_back(std::make_unique<FakeWall>(glm::vec3(0, 0, -t), glm::vec3(width, h, 0), log));
    m_walls.push_back(std::make_unique<FakeWall>(glm::vec3(0, 0, -depth), glm::vec3(width, h, -depth + t), log));
    m_walls.push_back(std::make_unique<FakeWall>(glm::vec3(0, 0, -depth), glm::vec3(t, h, 0), log));
    m_walls.push_back(std::make_unique<FakeWall>(glm::vec3(width - t, 0, -depth), glm::vec3(width, h, 0), log));
    // The plan owns the walls; the scene is only handed their addresses.
    for (auto& wall : m_walls) scene.add_child(wall.get());
  }

 private:
  std::vector<std::unique_ptr<FakeWall>> m_walls;
};

// Installs a fixed zoom factor for the test's lifetime.
class FixedZoom : public vistra::scene::IZoomFactorSource {
 public:
  // Only one source is installed at a time. The destructor clears it rather than restoring an
  // earlier one, so FixedZoom objects should not be nested.
  explicit FixedZoom(float value) : m_value(value) { vistra::scene::set_zoom_factor_source(this); }
  ~FixedZoom() override { vistra::scene::set_zoom_factor_source(nullptr); }
  // Copying is deleted so that exactly one object clears the source it installed.
  FixedZoom(const FixedZoom&) = delete;
  FixedZoom& operator=(const FixedZoom&) = delete;
  float zoom_factor() const override { return m_value; }

 private:
  float m_value;
};

}  // namespace enginetest
