// load_model without a GPU: submeshes, materials from the libraries, bounds.
#include <gtest/gtest.h>

#include "Engine/pipeline/Model.h"
#include "Engine/pipeline/ObjLoader.h"
#include "ModelTestBundle.h"

using namespace vistra::pipeline;
using enginetest::ModelTestBundle;

namespace {

// Six materials, each probing one rule: wood is opaque with shininess and specular, glass has d
// 0.5, boolean is matched by its name, lace has an opacity map, nod has no "d" line, and plain has
// a diffuse map without an extension.
const char* const kMaterials =
    "newmtl wood\nNs 20\nd 1\nKd 0.5 0.4 0.3\nKs 0.1 0.2 0.3\n"
    "newmtl glass\nd 0.5\nKd 0 0 1\n"
    "newmtl boolean\nd 1\n"
    "newmtl lace\nd 1\nmap_d lace_mask.png\n"
    "newmtl nod\nKd 1 0 0\n"
    "newmtl plain\nd 1\nmap_Kd plain\n";

// One face on the first three vertices under the given material, so each call adds one submesh to
// the model.
std::string triangle(const std::string& material) {
  return "usemtl " + material + "\nf 1 2 3\n";
}

}  // namespace

TEST(ModelLoad, MaterialsComeFromTheLibrariesUnderDataObjects) {
  ModelTestBundle bundle;
  bundle.add("Data/Objects/set.mtl", kMaterials);
  // A second library redefining wood: the first definition read is kept.
  bundle.add("Data/Objects/more.mtl", "newmtl wood\nd 0.25\n");
  std::string obj = "mtllib set.mtl\nmtllib more.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n";
  // Seven faces under seven material names; "unknown" is defined in neither library, so it must
  // fall back to defaults.
  for (const char* m : {"wood", "glass", "boolean", "lace", "nod", "plain", "unknown"}) obj += triangle(m);
  bundle.add("Data/Objects/set_model.obj", obj);

  // The doubled separators in the path still find the file written under Data/Objects, and
  // get_name returns the string exactly as passed. With a null first argument the model has no
  // mesh, but its submeshes and materials are still filled in.
  const auto model = load_model(nullptr, "Data//Objects//set_model");
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->get_name(), "Data//Objects//set_model");
  EXPECT_EQ(model->get_mesh(), nullptr);
  ASSERT_EQ(model->get_submesh_count(), 7);
  // Looks a submesh up by name; on a miss it records a failure and returns submesh 0, so the
  // remaining checks run instead of crashing.
  auto material = [&](const std::string& name) -> const Material& {
    for (int i = 0; i < model->get_submesh_count(); ++i) {
      if (model->get_submesh(i).m_name == name) return model->get_submesh(i).m_material;
    }
    ADD_FAILURE() << name;
    return model->get_submesh(0).m_material;
  };

  struct Expect {
    const char* name;
    bool blend, double_sided, ccw, depth_write, pickable;
  };
  // Per material: blend, double-sided, counter-clockwise front face, depth write, pickable.
  const Expect table[] = {
      {"wood", false, false, true, true, true},     {"glass", true, false, true, false, false},
      {"boolean", false, true, false, true, false}, {"lace", true, true, true, true, false},
      {"nod", true, false, true, false, false},     {"plain", false, false, true, true, true},
  };
  for (const Expect& e : table) {
    SCOPED_TRACE(e.name);
    const Material& m = material(e.name);
    EXPECT_EQ(m.get_blend(), e.blend);
    EXPECT_EQ(m.get_double_sided(), e.double_sided);
    EXPECT_EQ(m.get_front_face_ccw(), e.ccw);
    EXPECT_EQ(m.get_depth_write(), e.depth_write);
    EXPECT_EQ(m.get_pickable(), e.pickable);
    EXPECT_TRUE(m.get_depth_test());
  }
  // Diffuse alpha is taken from "d", so d 1 gives alpha 1; Ns 20 becomes the shininess below.
  EXPECT_EQ(material("wood").get_diffuse_colour(), glm::vec4(0.5f, 0.4f, 0.3f, 1.0f));
  EXPECT_EQ(material("wood").get_specular_colour(), glm::vec3(0.1f, 0.2f, 0.3f));
  EXPECT_EQ(material("wood").get_shininess(), 20.0f);
  EXPECT_EQ(material("glass").get_diffuse_colour(), glm::vec4(0, 0, 1, 0.5f));
  EXPECT_EQ(material("nod").get_diffuse_colour().a, 0.0f);  // no "d": opacity 0
  // A diffuse map without an extension: white, no texture.
  EXPECT_EQ(material("plain").get_diffuse_colour(), glm::vec4(1.0f));
  EXPECT_TRUE(material("plain").get_textures().empty());
  // No such material anywhere: the defaults.
  EXPECT_EQ(material("unknown").get_diffuse_colour(), glm::vec4(1.0f));
  EXPECT_TRUE(material("unknown").get_pickable());
}

TEST(ModelLoad, SubmeshesBoundsAndCpuCopy) {
  ModelTestBundle bundle;
  // Material b is listed before a, a has two faces, and the first vertex is used by no face.
  bundle.add("Data/Objects/two.obj", "v 9 9 9\nv 0 0 0\nv 1 0 0\nv 0 2 0\n"
                                     "usemtl b\nf 2 3 4\nusemtl a\nf 2 3 4\nf 2 4 3\n");
  const auto model = load_model(nullptr, "Data//Objects//two");
  ASSERT_EQ(model->get_submesh_count(), 2);
  // Submeshes come out in name order, so a takes indices 0 to 5 and b starts at 6.
  EXPECT_EQ(model->get_submesh(0).m_name, "a");
  EXPECT_EQ(model->get_submesh(0).m_first_index, 0u);
  EXPECT_EQ(model->get_submesh(0).m_index_count, 6u);
  EXPECT_EQ(model->get_submesh(1).m_name, "b");
  EXPECT_EQ(model->get_submesh(1).m_first_index, 6u);
  // The first position counts even though no face uses it.
  EXPECT_EQ(model->get_bounds().get_max(), glm::vec3(9, 9, 9));
  EXPECT_EQ(model->get_bounds().get_min(), glm::vec3(0, 0, 0));
  ASSERT_NE(model->get_cpu_geometry(), nullptr);
  // Three faces of three unshared corners give nine vertices and nine indices.
  EXPECT_EQ(model->get_cpu_geometry()->vertices.size(), 9u);
  EXPECT_EQ(model->get_cpu_geometry()->indices.size(), 9u);

  testing::internal::CaptureStderr();
  // An index past the two submeshes is logged to stderr and answered with an empty submesh instead
  // of failing.
  const Submesh& spare = model->get_submesh(7);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("out of range"), std::string::npos);
  EXPECT_EQ(spare.m_index_count, 0u);
}

TEST(ModelLoad, MissingOrOversizedFilesGiveEmptyModels) {
  ModelTestBundle bundle;
  std::string big = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  // 21846 faces times 3 gives 65538 indices, which is more than the 65535 that still load.
  for (int i = 0; i < 21846; ++i) big += "f 1 2 3\n";
  bundle.add("Data/Objects/big.obj", big);
  // A library that climbs out of the bundle is not read.
  bundle.add("Data/Objects/sly.obj", "mtllib ../../../etc/passwd\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");

  // A missing file still gives a non-null model, with no submeshes and zero bounds.
  const auto missing = load_model(nullptr, "Data//Objects//nothing");
  EXPECT_EQ(missing->get_submesh_count(), 0);
  EXPECT_EQ(missing->get_bounds().get_min(), glm::vec3(0.0f));

  testing::internal::CaptureStderr();
  const auto refused = load_model(nullptr, "Data//Objects//big");
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Error : model Data//Objects//big refused"), std::string::npos) << log;
  EXPECT_EQ(refused->get_submesh_count(), 0);
  // The refused model still has a CPU geometry object, but it holds no indices.
  EXPECT_TRUE(refused->get_cpu_geometry()->indices.empty());

  const auto sly = load_model(nullptr, "Data//Objects//sly");
  // The geometry still loads with its one submesh; only the library is skipped.
  EXPECT_EQ(sly->get_submesh_count(), 1);
  // A null name also gives an empty model rather than null.
  EXPECT_EQ(load_model(nullptr, nullptr)->get_submesh_count(), 0);
}
