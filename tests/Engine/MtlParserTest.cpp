/*
 * Tests MtlParser, which parses the text given to its constructor and exposes the materials in
 * file order plus a list of warnings. The cases cover every property read, CRLF and tab handling,
 * an opacity of 0 when "d" is missing, map options, stopping on a malformed or unknown line, and
 * properties that come before the first "newmtl".
 */
#include <gtest/gtest.h>

#include "Engine/pipeline/MtlParser.h"

using namespace vistra::pipeline;

TEST(MtlParser, ReadsEveryPropertyInFileOrder) {
  // CRLF endings, a comment line and a tab before "d" are all accepted without warnings.
  MtlParser parser(
      "# two materials\r\n"
      "newmtl wood\r\n"
      "Ns 96.0784\nNi 1.5\nd 1\nTr 0\nTf 1 1 1\nillum 2\n"
      "Ka 0.1 0.2 0.3\nKd 0.64 0.5 0.4\nKs 0.5 0.5 0.5\nKe 0 0 0\n"
      "map_Ka amb.png\nmap_Kd wood.png\nmap_d mask.png\n"
      "newmtl glass\n\td 0.25\n");
  ASSERT_EQ(parser.get_materials().size(), 2u);
  const MtlMaterial& wood = parser.get_materials()[0];
  EXPECT_EQ(wood.name, "wood");
  EXPECT_FLOAT_EQ(wood.ns, 96.0784f);
  EXPECT_FLOAT_EQ(wood.ni, 1.5f);
  EXPECT_FLOAT_EQ(wood.d, 1.0f);
  EXPECT_EQ(wood.tf, glm::vec3(1.0f));
  EXPECT_EQ(wood.illum, 2);
  EXPECT_EQ(wood.ka, glm::vec3(0.1f, 0.2f, 0.3f));
  EXPECT_EQ(wood.kd, glm::vec3(0.64f, 0.5f, 0.4f));
  EXPECT_EQ(wood.ks, glm::vec3(0.5f));
  EXPECT_EQ(wood.map_ka, "amb.png");
  EXPECT_EQ(wood.map_kd, "wood.png");
  EXPECT_EQ(wood.map_d, "mask.png");
  const MtlMaterial& glass = parser.get_materials()[1];
  EXPECT_FLOAT_EQ(glass.d, 0.25f);
  // A material without "Kd" keeps a zero diffuse colour.
  EXPECT_EQ(glass.kd, glm::vec3(0.0f));
  EXPECT_TRUE(parser.get_warnings().empty());
}

TEST(MtlParser, MissingValuesAndUnknownKeywords) {
  // No "d": opacity 0. A map option takes the place of the file name.
  MtlParser parser("newmtl a\nKd 1 1 1\nmap_Kd -s 2 2 wood.png\n");
  ASSERT_EQ(parser.get_materials().size(), 1u);
  EXPECT_EQ(parser.get_materials()[0].d, 0.0f);
  // A map keyword takes only the next token, so the option "-s" is stored as the file name.
  EXPECT_EQ(parser.get_materials()[0].map_kd, "-s");
  EXPECT_FALSE(parser.get_warnings().empty());  // "2 2 wood.png" matches nothing

  // A keyword without its value falls through and parsing stops there.
  MtlParser partial("newmtl a\nKd 1 1\nnewmtl b\n");
  ASSERT_EQ(partial.get_materials().size(), 1u);
  EXPECT_EQ(partial.get_materials()[0].kd, glm::vec3(0.0f));

  // "map_Bump" is not a known keyword, so parsing stops before b.
  MtlParser unknown("newmtl a\nmap_Bump n.png\nnewmtl b\n");
  EXPECT_EQ(unknown.get_materials().size(), 1u);
}

TEST(MtlParser, PropertiesBeforeTheFirstMaterialAreDropped) {
  // Kd and d before any "newmtl" are dropped with a warning, but parsing goes on and a still gets
  // its Ks.
  MtlParser parser("Kd 1 0 0\nd 1\nnewmtl a\nKs 1 1 1\n");
  ASSERT_EQ(parser.get_materials().size(), 1u);
  EXPECT_EQ(parser.get_materials()[0].kd, glm::vec3(0.0f));
  EXPECT_EQ(parser.get_materials()[0].ks, glm::vec3(1.0f));
  EXPECT_FALSE(parser.get_warnings().empty());
}
