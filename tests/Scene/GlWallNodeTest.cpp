// The wall node on its own: its parts and their names, when it rebuilds,
// a hidden wall, its picks, its looks by state and pass, and the materials
// a user painted across a release.
#include <gtest/gtest.h>

#include <algorithm>

#include "Engine/pipeline/Camera.h"
#include "Engine/pipeline/Texture.h"
#include "Engine/pipeline/TextureFromPath.h"
#include "Scene/Handles/HandleNodes.h"
#include "GeneratedInterface/Plan.pb.h"
#include "Model/Persistence/PlanBytes.h"
#include "Scene/Nodes/HPointNode.h"
#include "CatalogueRecord.h"
#include "PlanSceneFixture.h"

namespace {

using namespace vistra;

std::vector<std::string> part_names(const pipeline::Model& model) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < model.get_submesh_count(); ++i) names.push_back(model.get_submesh(i).m_name);
  return names;
}

class GlWallNodeTest : public scenetest::PlanSceneTest {
 protected:
  HWallNode* free_wall() {
    draw_wall({0, 0}, {4, 0});
    return node_of(wall_along({0, 0}, {4, 0}));
  }
  Object3DMetaData m_door = scenetest::catalogue_record("door.obj", true, 0.0f, {{0.0f, 1.0f, 0}});
};

TEST_F(GlWallNodeTest, FreeWallHasFacesTopAndOneCapPartAtEachEnd) {
  HWallNode* node = free_wall();
  ASSERT_NE(node, nullptr);
  look_down(6.0f, 2.0f, 0.0f);
  render_only();
  ASSERT_NE(node->model(), nullptr);
  const std::string front_cap("FrontEdge_\0", 11), back_cap("BackEdge_\0", 10);
  EXPECT_EQ(part_names(*node->model()), (std::vector<std::string>{"Left", "Right", "Top", front_cap, back_cap}));
  // Saved under the same names, the raw byte included.
  const MaterialList saved = node->materials();
  ASSERT_EQ(saved.size(), 5u);
  EXPECT_TRUE(std::any_of(saved.begin(), saved.end(), [&](const auto& e) { return e.first == front_cap; }));
  forget();
}

TEST_F(GlWallNodeTest, RebuildsOnlyWhenItsGeometryOrTheViewChanged) {
  HWallNode* node = free_wall();
  look_down(6.0f, 2.0f, 0.0f);
  render_only();
  const int built = node->build_count();
  for (int frame = 0; frame < 3; ++frame) render_only();
  EXPECT_EQ(node->build_count(), built);
  // The shadow pass never rebuilds: the main view does, once.
  wall_along({0, 0}, {4, 0})->set_height(3.0f);
  render_only(pipeline::k_render_shadow);
  EXPECT_EQ(node->build_count(), built);
  render_only();
  EXPECT_EQ(node->build_count(), built + 1);
  // Without openings the 3D look is the same triangles: turning to 3D and
  // back keeps them.
  camera().m_perspective_ratio = 1.0f;
  render_only();
  render_only();
  camera().m_perspective_ratio = 0.0f;
  render_only();
  EXPECT_EQ(node->build_count(), built + 1);
  EXPECT_NE(node->halo_mesh(), nullptr);
  forget();
}

TEST_F(GlWallNodeTest, BandsOfAWallChangedIn3DAreMadeAgainForThePlanView) {
  HWallNode* node = free_wall();
  look_down(6.0f, 2.0f, 0.0f);
  render_only();
  ASSERT_NE(node->halo_mesh(), nullptr);
  camera().m_perspective_ratio = 1.0f;
  render_only();
  // Kept while nothing changed; changed in 3D, they no longer fit it.
  EXPECT_NE(node->halo_mesh(), nullptr);
  wall_along({0, 0}, {4, 0})->set_height(3.0f);
  render_only();
  EXPECT_EQ(node->halo_mesh(), nullptr);
  EXPECT_EQ(node->shadow_mesh(), nullptr);
  camera().m_perspective_ratio = 0.0f;
  render_only();
  EXPECT_NE(node->halo_mesh(), nullptr);
  EXPECT_NE(node->shadow_mesh(), nullptr);
  forget();
}

TEST_F(GlWallNodeTest, AWallWithAnOpeningRebuildsOnceEachWayBetweenThePlanAnd3D) {
  HWallNode* node = free_wall();
  ASSERT_NE(m_vault->add_opening(&m_door, {2.0f, 0.0f}, wall_along({0, 0}, {4, 0}), {1, 1, 1}), nullptr);
  m_vault->commit_or_cancel_edit();
  look_down(6.0f, 2.0f, 0.0f);
  render_only();
  const int built = node->build_count();
  // The holes differ: the plan cuts them shorter.
  camera().m_perspective_ratio = 1.0f;
  render_only();
  render_only();
  EXPECT_EQ(node->build_count(), built + 1);
  camera().m_perspective_ratio = 0.0f;
  render_only();
  render_only();
  EXPECT_EQ(node->build_count(), built + 2);
  forget();
}

// Walls built in the plan look, then the view turned to 3D: the shadow pass
// casts the map from the 3D look, and the main view meeting the walls
// after it changes nothing the map was cast from, so it is not cast again.
TEST_F(GlWallNodeTest, TurnedTo3DTheShadowMapIsCastFromThe3DLookAndTheWallsMetAfterLeaveItAsCast) {
  HWallNode* plain = free_wall();
  draw_wall({0, 3}, {4, 3});
  HWallNode* opened = node_of(wall_along({0, 3}, {4, 3}));
  ASSERT_NE(m_vault->add_opening(&m_door, {2.0f, 3.0f}, wall_along({0, 3}, {4, 3}), {1, 1, 1}), nullptr);
  m_vault->commit_or_cancel_edit();
  look_down(10.0f, 2.0f, -1.5f);
  render_only();
  const int plain_built = plain->build_count(), opened_built = opened->build_count();

  camera().m_perspective_ratio = 1.0f;
  render_only(pipeline::k_render_shadow);
  EXPECT_EQ(opened->build_count(), opened_built + 1) << "the door's hole cast as 3D shows it";
  const std::uint64_t cast = m_scene.revision();
  render_only();
  render_only();
  EXPECT_EQ(m_scene.revision(), cast);
  EXPECT_EQ(plain->build_count(), plain_built);
  EXPECT_EQ(opened->build_count(), opened_built + 1);
  // Both picked by their triangles, as in 3D.
  for (HWallNode* node : {plain, opened}) EXPECT_NE(node->get_pickable()->get_model_selector(), nullptr);
  forget();
}

TEST_F(GlWallNodeTest, TheThreeDPreviewOfAPlanWithoutOpeningsRebuildsNoWallAndTheNextFrameNeither) {
  HWallNode* node = free_wall();
  look_down(6.0f, 2.0f, 0.0f);
  render_only();
  const int built = node->build_count();
  render_only(pipeline::k_render_preview_2d);
  camera().m_perspective_ratio = 1.0f;
  render_only(pipeline::k_render_preview_3d);
  camera().m_perspective_ratio = 0.0f;
  render_only();
  EXPECT_EQ(node->build_count(), built);
  // Still picked as in the plan view.
  forget();
  EXPECT_EQ(node->get_pickable()->get_model_selector(), nullptr);
}

TEST_F(GlWallNodeTest, HiddenWallIsItsAxisPickedWithinTheTapSquare) {
  vault::HWall* wall = draw_wall({0, 0}, {4, 0}).front();
  m_vault->toggle_wall_visibility(wall);
  HWallNode* node = node_of(wall_along({0, 0}, {4, 0}));
  ASSERT_NE(node, nullptr);
  ASSERT_TRUE(node->is_hidden());
  EXPECT_FLOAT_EQ(node->width(), 0.3f);
  EXPECT_FLOAT_EQ(node->height(), 0.0f);
  look_down(6.0f, 2.0f, 0.0f);
  render_only();
  EXPECT_EQ(node->model(), nullptr);
  EXPECT_FLOAT_EQ(node->bounds().get_size().y, 0.0f);
  EXPECT_NEAR(node->bounds().get_size().z, 0.3f, 1e-5f);
  // One dashed black line just above the ground.
  ASSERT_EQ(m_queue->items().size(), 1u);
  auto* line = dynamic_cast<const annotation::Line*>(m_queue->items()[0]);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->m_style, annotation::Line::k_dashed);
  EXPECT_FLOAT_EQ(line->m_from.y, 0.02f);
  EXPECT_FLOAT_EQ(line->m_texture_repeat, 5.0f);
  forget();
  glm::vec3 point(0.0f), normal(0.0f);
  EXPECT_TRUE(node->pick({{2.0f, 5.0f, 0.2f}, {0, -10, 0}}, point, normal, true));
  EXPECT_FALSE(node->pick({{2.0f, 5.0f, 0.9f}, {0, -10, 0}}, point, normal, true));
}

TEST_F(GlWallNodeTest, PlanPicksReturnTheDistanceToTheFootprintAndPicksIn3DHitItsFaces) {
  HWallNode* node = free_wall();
  look_down(6.0f, 2.0f, 0.0f);
  render_only();
  forget();
  glm::vec3 point(0.0f), normal(0.0f);
  // Over the footprint: the tap point itself.
  ASSERT_TRUE(node->pick({{1.0f, 5.0f, 0.05f}, {0, -10, 0}}, point, normal, true));
  EXPECT_NEAR(glm::distance(point, glm::vec3(1.0f, 0.0f, 0.05f)), 0.0f, 1e-5f);
  // Grazing it: moved along +X by the distance.
  ASSERT_TRUE(node->pick({{1.0f, 5.0f, 0.2f}, {0, -10, 0}}, point, normal, true));
  EXPECT_NEAR(point.x, 1.075f, 1e-4f);
  // In 3D the wall is picked by its triangles; a ray at its face enters it
  // there, with the face's normal.
  camera().m_perspective_ratio = 1.0f;
  render_only();
  forget();
  EXPECT_EQ(node->get_pickable()->get_model_selector() != nullptr, true);
  point = glm::vec3(0.0f);
  normal = glm::vec3(0.0f);
  ASSERT_TRUE(node->pick({{1.0f, 1.0f, 5.0f}, {0, 0, -10}}, point, normal, false));
  EXPECT_NEAR(point.z, 0.125f, 1e-4f);
  EXPECT_NEAR(glm::length(normal), 1.0f, 1e-4f);
  EXPECT_NEAR(std::fabs(normal.z), 1.0f, 1e-4f);
  // Back in the plan view, the node picks itself again.
  camera().m_perspective_ratio = 0.0f;
  render_only();
  forget();
  EXPECT_EQ(node->get_pickable()->get_model_selector(), nullptr);
}

TEST_F(GlWallNodeTest, LooksFollowTheStateAndThePass) {
  HWallNode* node = free_wall();
  vault::HWall* wall = wall_along({0, 0}, {4, 0});
  look_down(6.0f, 2.0f, 0.0f);
  render_only();
  forget();
  auto slot1 = [&](const char* part) { return node->part_materials().at(part).get_texture(1)->get_path(); };
  EXPECT_EQ(slot1("Top"), "2D_TEX_wall_UN.png");
  EXPECT_EQ(slot1("Left"), "color_67.jpg");
  wall->set_state(Selection::kSelected);
  EXPECT_EQ(slot1("Top"), "2D_TEX_wall_SEL.png");
  EXPECT_EQ(slot1("Left"), "2D_TEX_wall_SEL.png");
  // Selected and free-standing in the plan view: two face dimensions and
  // one per cap, black on white; the end points' markers show.
  render_only();
  EXPECT_EQ(m_queue->count(annotation::Kind::rectangle), 4);
  EXPECT_TRUE(node->front_point()->move_handle()->is_visible());
  // A 3D thumbnail taken meanwhile, in its own look, leaves them shown: a
  // touch before the next frame picks what the plan view shows.
  camera().m_perspective_ratio = 1.0f;
  render_only(pipeline::k_render_preview_3d);
  camera().m_perspective_ratio = 0.0f;
  EXPECT_TRUE(node->front_point()->move_handle()->is_visible());
  forget();
  // In wall-edit state the arrows are children, in no other; a wall never
  // edited so has none.
  EXPECT_EQ(node->front_arrow(), nullptr);
  wall->set_state(Selection::kWallEdit);
  EXPECT_EQ(node->front_arrow()->get_parent(), node);
  wall->set_state(Selection::kNone);
  EXPECT_EQ(node->front_arrow()->get_parent(), nullptr);
  EXPECT_EQ(slot1("Top"), "2D_TEX_wall_UN.png");
}

TEST_F(GlWallNodeTest, PaintedMaterialsSurviveAReleaseAndAreSavedAsPainted) {
  HWallNode* node = free_wall();
  look_down(6.0f, 2.0f, 0.0f);
  render_only();
  forget();
  // Painting replaces the texture of the part the user touched.
  node->material_container().material("Left")->set_texture(0, pipeline::texture_from_path("wood_oak.png"));
  node->release(renderer());
  EXPECT_EQ(node->part_materials().at("Left").get_texture(0), nullptr) << "a texture kept past its renderer";
  auto saved = [&](const char* part) {
    for (const auto& [name, file] : node->materials())
      if (name == part) return file;
    return std::string("<none>");
  };
  EXPECT_EQ(saved("Left"), "wood_oak.png");
  EXPECT_EQ(saved("Top"), "color_67.jpg");
  render_only();
  forget();
  EXPECT_EQ(node->part_materials().at("Left").get_texture(0)->get_path(), "wood_oak.png");
  // A list received from a loaded plan applies once; what is painted later
  // stays through the next release.
  node->set_materials({{"Right", "wood_dark.png"}});
  EXPECT_EQ(saved("Right"), "wood_dark.png");
  node->material_container().material("Right")->set_texture(0, pipeline::texture_from_path("tile_white.png"));
  node->release(renderer());
  render_only();
  forget();
  EXPECT_EQ(saved("Right"), "tile_white.png");
  EXPECT_EQ(saved("Left"), "wood_oak.png");
}

// Undo snapshots write a wall afresh only when its node's materials may
// have changed: a list received, parts made, a part painted.
TEST_F(GlWallNodeTest, SnapshotsFollowTheMaterialsOfTheNode) {
  HWallNode* node = free_wall();
  vault::HWall* the_wall = wall_along({0, 0}, {4, 0});
  auto snapshot = [this] {
    vault::PlanBytes bytes;
    plan().save_bytes(bytes);
    return bytes.str();
  };
  auto piece = [the_wall] { return the_wall->saved_form().entry.get(); };
  snapshot();
  const std::string* unchanged = piece();
  snapshot();
  EXPECT_EQ(piece(), unchanged) << "a wall written again with nothing changed";

  node->set_materials({{"Right", "wood_dark.png"}});
  EXPECT_NE(snapshot().find("wood_dark.png"), std::string::npos);
  look_down(6.0f, 2.0f, 0.0f);
  render_only();
  forget();
  EXPECT_NE(snapshot().find("color_67.jpg"), std::string::npos) << "the parts made are written";
  node->material_container().material("Left")->set_texture(0, pipeline::texture_from_path("wood_oak.png"));
  the_wall->materials_changed();
  const std::string painted = snapshot();
  EXPECT_NE(painted.find("wood_oak.png"), std::string::npos);
  protocol::Plan saved;
  plan().save(saved);
  EXPECT_EQ(painted, saved.SerializePartialAsString());
}

}  // namespace
