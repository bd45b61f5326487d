// A node's materials by part name: a saved list applied and read back, and
// what a node saves before and after its materials exist.
#include <gtest/gtest.h>

#include "Engine/pipeline/Material.h"
#include "Engine/pipeline/Texture.h"
#include "Scene/Materials/HMaterialContainer.h"
#include "SceneGlFixture.h"

namespace {

using vistra::pipeline::Material;

class GlMaterialContainerTest : public scenetest::SceneGlTest {
 protected:
  void TearDown() override {
    m_parts.clear();
    SceneGlTest::TearDown();
  }
  std::map<std::string, Material> m_parts;
};

TEST_F(GlMaterialContainerTest, AppliedListReadsBackTheSame) {
  HMaterialContainer container;
  // A cap part's name ends in a raw byte, here 0.
  const std::string cap("FrontEdge_\0", 11);
  for (const std::string& name : {std::string("Top"), std::string("Left"), cap}) {
    container.add_material(name, &m_parts[name]);
  }
  const MaterialList list = {{cap, "color_67.jpg"},
                             {"Left", "Data//Textures//PVR//wood_oak.png"},
                             {"Top", "color_67.jpg"}};
  container.apply_list(list);
  EXPECT_EQ(container.to_list(), list);
  // The same file is one texture.
  EXPECT_EQ(m_parts[cap].get_texture(0), m_parts["Top"].get_texture(0));

  // Unknown names and empty files change nothing; a part without texture
  // lists an empty file.
  container.apply_list({{"Right", "wood_dark.png"}, {"Left", ""}});
  EXPECT_EQ(container.to_list(), list);
  m_parts["Top"].set_texture(0, nullptr);
  EXPECT_EQ(container.to_list()[2], (std::pair<std::string, std::string>("Top", "")));
}

TEST(MergedMaterialList, PendingEntriesStandUntilApplied) {
  std::map<std::string, Material> parts;
  HMaterialContainer container;
  // Before the node made its parts, the received list is what it saves.
  const MaterialList received = {{"Left", "wood_oak.png"}, {"Right", ""}};
  EXPECT_EQ(merged_material_list(container, received), received);
  // Parts without textures list empty files; a pending file wins over them.
  container.add_material("Left", &parts["Left"]);
  container.add_material("Top", &parts["Top"]);
  EXPECT_EQ(merged_material_list(container, received),
            (MaterialList{{"Left", "wood_oak.png"}, {"Right", ""}, {"Top", ""}}));
  EXPECT_EQ(merged_material_list(container, {}), (MaterialList{{"Left", ""}, {"Top", ""}}));
}

}  // namespace
