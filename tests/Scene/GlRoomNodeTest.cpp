// The room node: its floor tint and border by state, its labels by switch,
// its ceiling as a tap target, and its PDF label.
#include <gtest/gtest.h>

#include <algorithm>

#include <glm/geometric.hpp>

#include "Engine/pipeline/Pipeline.h"
#include "PdfTestTools.h"
#include "PlanSceneFixture.h"
#include "Scene/Annotations/TextMesh.h"
#include "Scene/Nodes/HCeilingNode.h"
#include "Scene/PdfDrawing.h"
#include "support/TempDir.h"

namespace {

using namespace vistra;

class GlRoomNodeTest : public scenetest::PlanSceneTest {
 protected:
  void SetUp() override {
    PlanSceneTest::SetUp();
    if (HasFatalFailure()) return;
    draw_kitchen();
    m_room = plan().rooms()[0].get();
    m_node = node_of(m_room);
    ASSERT_NE(m_node, nullptr);
  }
  void TearDown() override {
    if (m_queue) {
      m_queue->set_cotations_visible(true);
      m_queue->set_room_names_visible(true);
    }
    PlanSceneTest::TearDown();
  }

  // The draw item of the border band submitted last: the room's own, or
  // the batch that draws it while it is still.
  const pipeline::DrawItem* band() const {
    auto& pipe = const_cast<GlRoomNodeTest*>(this)->pipeline();
    const pipeline::Appearance* gradient = technique_appearance(pipe, TechniqueId::gradient);
    const pipeline::DrawItem* found = nullptr;
    for (const pipeline::DrawItem& item : pipe.get_draw_items()) {
      const bool batched = item.m_user == nullptr && item.m_appearance == gradient &&
                           item.m_primitive == hal::k_primitive_triangle_strip;
      if (item.m_vertex_buffer == m_node->border_mesh()->get_vertex_buffer() || batched) found = &item;
    }
    return found;
  }

  vault::HRoom* m_room = nullptr;
  HRoomNode* m_node = nullptr;
};

TEST_F(GlRoomNodeTest, StatesTintTheFloorAndTheBorderAndInvalidLiftsTheLabels) {
  look_down(6.0f, 2.125f, -1.625f);
  render_only();
  const pipeline::Material& floor = m_node->part_materials().at("Floor");
  EXPECT_EQ(floor.get_diffuse_colour1(), glm::vec4(1, 1, 0, 0.05f));
  ASSERT_NE(band(), nullptr);
  EXPECT_EQ(band()->m_layer, 11);
  EXPECT_EQ(band()->m_show_in_3d, 0);
  EXPECT_NEAR(band()->m_world[3][1], 2.511f, 1e-5f);
  forget();

  m_room->set_state(Selection::kSelected);
  render_only();
  EXPECT_EQ(floor.get_diffuse_colour1(), glm::vec4(0.9f, 0.69f, 0.27f, 0.56f));
  EXPECT_EQ(floor.get_diffuse_colour(), glm::vec4(0.9f, 0.69f, 0.27f, 1.0f));
  EXPECT_EQ(band()->m_material->get_diffuse_colour(), glm::vec4(0.77f, 0.38f, 0.18f, 0.5f));
  // Its inner sides are black on white backings.
  EXPECT_EQ(m_queue->count(annotation::Kind::rectangle), 4);
  forget();

  m_room->set_state(Selection::kInvalid);
  render_only();
  EXPECT_EQ(floor.get_diffuse_colour(), glm::vec4(0.76f, 0.07f, 0.07f, 1.0f));
  EXPECT_NEAR(band()->m_world[3][1], 2.521f, 1e-5f);
  forget();
}

TEST_F(GlRoomNodeTest, SwitchesDecideWhichLabelsShowAndOnlyInThePlanView) {
  look_down(6.0f, 2.125f, -1.625f);
  m_queue->set_room_names_visible(false);
  render_only();
  EXPECT_EQ(count_label(u"Kitchen"), 0u);
  EXPECT_EQ(count_label(u"12.0 m²"), 1u);
  EXPECT_EQ(count_label(u"3.00 m"), 2u);
  forget();
  m_queue->set_room_names_visible(true);
  m_queue->set_cotations_visible(false);
  render_only();
  EXPECT_EQ(labels(), std::vector<std::u16string>{u"Kitchen"});
  forget();
  camera().m_perspective_ratio = 1.0f;
  render_only();
  EXPECT_TRUE(labels().empty());
  forget();
}

// While its name is typed, the label shows the caret and the selection
// where the name's field has them, centred on the label as it is.
TEST_F(GlRoomNodeTest, ANameBeingTypedShowsItsCaretAndSelectionInTheLabel) {
  look_down(6.0f, 2.125f, -1.625f);
  m_queue->set_cotations_visible(false);
  const std::string name = m_room->name();
  const float width = m_queue->measure_text(name).x;
  // Plan x of the middle of each rectangle queued, left to right, and its width.
  auto bars = [&] {
    std::vector<std::pair<float, float>> out;
    for (const annotation::Annotation* item : m_queue->items())
      if (item->m_kind == annotation::Kind::rectangle) {
        const glm::mat4& box = static_cast<const annotation::Rectangle*>(item)->m_placement;
        out.push_back({box[3].x, glm::length(glm::vec3(box[0]))});
      }
    std::sort(out.begin(), out.end());
    return out;
  };
  const float centre = m_room->centroid().x;
  struct Case {
    const char* what;
    bool renaming;
    vault::HRoom::NameCaret at;
    std::vector<std::pair<float, float>> expected;  // (middle, width); a caret's width is not checked
  } cases[] = {
      {"not renaming", false, {0, 0}, {}},
      {"caret at the end", true, {name.size(), name.size()}, {{centre + width / 2, -1}}},
      {"caret at the start", true, {0, 0}, {{centre - width / 2, -1}}},
      {"all selected", true, {0, name.size()}, {{centre, width}, {centre + width / 2, -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_room->set_renaming(c.renaming);
    m_room->set_name_caret(c.at);
    render_only();
    const auto found = bars();
    ASSERT_EQ(found.size(), c.expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_NEAR(found[i].first, c.expected[i].first, 1e-4f);
      if (c.expected[i].second > 0) EXPECT_NEAR(found[i].second, c.expected[i].second, 1e-4f);
      else EXPECT_LT(found[i].second, width / name.size());
    }
    forget();
  }
  m_room->set_renaming(false);
  // The way back from a place along the text to the character boundary.
  for (std::size_t offset = 0; offset <= name.size(); ++offset)
    EXPECT_EQ(m_queue->offset_at_advance(name, m_queue->text_advance(name, offset)), offset);
}

TEST_F(GlRoomNodeTest, ItsLabelsAreLaidOutOnceWhileTheCameraMovesAndAgainWhenWhatTheySayChanges) {
  const TextMesh& text = m_queue->text_mesh();
  // Frames of the plan view as the annotation node flushes them: what lies
  // outside the camera's view left out.
  auto frame = [&](float x) {
    look_down(8.0f, x, -1.625f);
    render_only();
    m_queue->flush(&pipeline(), &camera());
    forget();
  };
  frame(2.125f);
  ASSERT_GT(text.last_drawn_vertex_count(), 0);
  const int drawn = text.last_drawn_vertex_count();
  const std::uint64_t made = text.layouts_made();
  const std::uint64_t written = text.labels_written();
  const std::uint64_t sent = text.vertices_uploaded();

  // Panning: the same labels, neither laid out nor written nor sent again.
  for (float x : {2.2f, 2.3f, 2.0f}) frame(x);
  EXPECT_EQ(text.last_drawn_vertex_count(), drawn);
  EXPECT_EQ(text.layouts_made(), made);
  EXPECT_EQ(text.labels_written(), written);
  EXPECT_EQ(text.vertices_uploaded(), sent);

  // Renamed: the new name is laid out, the area and dimensions are not.
  m_room->set_name("Pantry");
  frame(2.0f);
  EXPECT_EQ(text.layouts_made(), made + 1);
  EXPECT_GT(text.labels_written(), written);
  EXPECT_EQ(text.last_drawn_vertex_count(), drawn - 4);  // one letter (four corners) fewer
}

TEST_F(GlRoomNodeTest, CeilingIsATapTargetOnlyFromInsideTheRoom) {
  look_at({2.0f, 1.7f, -1.5f}, {2.0f, 1.7f, -2.5f});
  render_only();
  EXPECT_EQ(m_node->ceiling()->get_parent(), m_node);
  forget();
  look_down(6.0f, 2.125f, -1.625f);
  render_only();
  EXPECT_EQ(m_node->ceiling()->get_parent(), nullptr);
  forget();
}

TEST_F(GlRoomNodeTest, PdfLabelNamesTheRoomAndItsNumberWithTheDebugFlag) {
  testsupport::TempDir dir;
  const std::filesystem::path file = dir / "room.pdf";
  ASSERT_TRUE(pdf_begin_document(file.string()));
  ASSERT_TRUE(pdf_begin_page());
  pdf_set_plan_origin({2.125f, -1.625f});
  m_node->draw_pdf(true);
  m_room->set_name("");
  m_node->draw_pdf(false);
  const std::vector<PdfRoomRecord> rooms = pdf_queued_rooms();
  ASSERT_EQ(rooms.size(), 2u);
  EXPECT_EQ(rooms[0].m_number, 0);
  EXPECT_EQ(rooms[1].m_number, 1);
  EXPECT_GT(rooms[0].m_label_rect.m_height, rooms[1].m_label_rect.m_height);
  ASSERT_TRUE(pdf_end_document());
  const std::string text = pdftest::run("pdftotext '" + file.string() + "' -");
  EXPECT_NE(text.find("R0 (Kitchen)"), std::string::npos) << text;
  EXPECT_NE(text.find("12.0"), std::string::npos) << text;
}

}  // namespace
