// PVR containers, bundle texture lookup, materials and the shared resource
// cache.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Engine/hal/Renderer.h"
#include "Engine/pipeline/Material.h"
#include "Engine/pipeline/PvrFile.h"
#include "Engine/pipeline/Resource.h"
#include "Engine/pipeline/Texture.h"
#include "Engine/pipeline/TextureLoader.h"
#include "Platform/foundation/Bundle.h"
#include "Platform/image/Image.h"
#include "support/TempDir.h"

namespace {

using namespace vistra::pipeline;

// Writes value little-endian, lowest byte first, over four bytes that must already exist in the
// string.
void put_u32(std::string& bytes, size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Builds a PVR file in memory: a header of k_pvr_header_size bytes followed by filler data bytes.
// actual_data defaults to SIZE_MAX, meaning as many bytes as the header declares; a smaller value
// makes a file whose header promises more than it holds.
std::string pvr_file(std::uint32_t width, std::uint32_t height, std::uint32_t format, std::uint32_t data_size,
                     size_t actual_data = SIZE_MAX) {
  std::string bytes(k_pvr_header_size + (actual_data == SIZE_MAX ? data_size : actual_data), '\x5A');
  // 52 is written as the header size field; the "wrong header size" case below overwrites it with
  // 44 to get a rejection.
  put_u32(bytes, 0, 52);
  put_u32(bytes, 4, height);
  put_u32(bytes, 8, width);
  put_u32(bytes, 12, 0);
  put_u32(bytes, 16, 0x8000u | format);
  put_u32(bytes, 20, data_size);
  // Writes 2 into the field at offset 24 for the 2bpp format and 4 for any other format.
  put_u32(bytes, 24, format == k_pvrtc_2bpp ? 2 : 4);
  // The tag occupies bytes 44..47; the cases below corrupt byte 47 or byte 44 to make it wrong.
  bytes.replace(44, 4, "PVR!");
  put_u32(bytes, 48, 1);
  return bytes;
}

TEST(PvrFile, FourBppMipChainEndsAtTheTwoByTwoBlockMinimum) {
  PvrFile pvr;
  std::string error;
  ASSERT_TRUE(parse_pvr(pvr_file(256, 256, k_pvrtc_4bpp, 43776), pvr, &error)) << error;
  // Each 4bpp level is width×height×4/8 bytes with a 32-byte minimum: 256² gives 32768, 128² gives
  // 8192, and so on down to 16² at 128. Every level from 8×8 down to 1×1 gives 32. The nine levels
  // total 43776, the data size declared above.
  const std::vector<size_t> expected = {32768, 8192, 2048, 512, 128, 32, 32, 32, 32};
  ASSERT_EQ(pvr.m_levels.size(), expected.size());
  size_t offset = k_pvr_header_size;
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(pvr.m_levels[i].m_size, expected[i]) << i;
    // Levels are laid out back to back, starting right after the header.
    EXPECT_EQ(pvr.m_levels[i].m_offset, offset) << i;
    EXPECT_EQ(pvr.m_levels[i].m_width, std::max(256u >> i, 1u)) << i;
    offset += expected[i];
  }
  EXPECT_EQ(pvr.m_width, 256u);
  EXPECT_EQ(pvr.m_pixel_format, k_pvrtc_4bpp);
}

TEST(PvrFile, TwoBppLevelZeroOfA512By256Texture) {
  // 512×256 pixels at 2 bits each is 32768 bytes, exactly the declared data, so only level zero
  // fits.
  EXPECT_EQ(pvrtc_level_size(k_pvrtc_2bpp, 512, 256), 32768u);
  PvrFile pvr;
  ASSERT_TRUE(parse_pvr(pvr_file(512, 256, k_pvrtc_2bpp, 32768), pvr));
  ASSERT_EQ(pvr.m_levels.size(), 1u);
  EXPECT_EQ(pvr.m_levels[0].m_height, 256u);
}

TEST(PvrFile, HeaderAndSizesAreCheckedAgainstTheFile) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string bad_tag = pvr_file(8, 8, k_pvrtc_4bpp, 32);
  bad_tag[47] = '?';
  std::string bad_header = pvr_file(8, 8, k_pvrtc_4bpp, 32);
  put_u32(bad_header, 0, 44);
  const Case cases[] = {
      {"shorter than a header", std::string("PVR!", 4)},
      {"wrong tag", bad_tag},
      {"wrong header size", bad_header},
      {"data cut short", pvr_file(256, 256, k_pvrtc_4bpp, 43776, 40000)},
      {"levels overrun the data", pvr_file(256, 256, k_pvrtc_4bpp, 43775)},
      {"empty image", pvr_file(0, 256, k_pvrtc_4bpp, 32)},
      {"no data", pvr_file(8, 8, k_pvrtc_4bpp, 0)},
      {"endless 1x1 chain", pvr_file(1, 1, k_pvrtc_2bpp, 32 * 1000)},
  };
  for (const Case& c : cases) {
    PvrFile pvr;
    std::string error;
    EXPECT_FALSE(parse_pvr(c.bytes, pvr, &error)) << c.what;
    // Every rejection must also leave a message in error.
    EXPECT_FALSE(error.empty()) << c.what;
  }
  // Formats other than PVRTC parse but carry no levels: nothing is made of them.
  PvrFile other;
  EXPECT_TRUE(parse_pvr(pvr_file(8, 8, 0x10, 256), other));
  EXPECT_TRUE(other.m_levels.empty());
}

TEST(PvrFile, MangledFilesNeverReadOutsideTheBytes) {
  // 64×32 at 4bpp: 1024 + 256 + 64 bytes for the first three levels, then four 32-byte levels for
  // 8×4 down to 1×1, for 1472 bytes in all.
  const std::string good = pvr_file(64, 32, k_pvrtc_4bpp, 1024 + 256 + 64 + 32 * 4);
  std::mt19937 random(12345);
  for (int round = 0; round < 2000; ++round) {
    // A fixed seed makes the 2000 rounds repeatable. Each round keeps a random prefix of 0 to the
    // full length and then overwrites up to three random bytes.
    std::string bytes = good.substr(0, random() % (good.size() + 1));
    const int flips = static_cast<int>(random() % 4);
    for (int i = 0; i < flips && !bytes.empty(); ++i) bytes[random() % bytes.size()] = static_cast<char>(random());
    PvrFile pvr;
    if (parse_pvr(bytes, pvr)) {
      // Any file the parser accepts must describe only levels that lie wholly inside the bytes it
      // was given.
      for (const PvrLevel& level : pvr.m_levels) ASSERT_LE(level.m_offset + level.m_size, bytes.size());
    }
  }
}

// Points the main bundle at a temporary directory holding the two folders the loader searches, and
// puts the old root back afterwards so other tests see the bundle unchanged.
class TextureLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The current root is saved before it is replaced so TearDown can restore it.
    m_previous = platform::Bundle::main().root();
    platform::Bundle::main().setRoot(m_dir.path());
    std::filesystem::create_directories(m_dir / "Data/Textures/PVR");
    std::filesystem::create_directories(m_dir / "Data/SkyBox");
  }
  void TearDown() override { platform::Bundle::main().setRoot(m_previous); }

  // A two-pixel image: red on the left, blue on the right; a second row of
  // green when tall.
  static platform::Image image(bool tall = false) {
    platform::Image out;
    out.width = 2;
    out.height = tall ? 2 : 1;
    // Four RGBA bytes per pixel: red, then blue.
    out.pixels = {255, 0, 0, 255, 0, 0, 255, 255};
    if (tall) out.pixels.insert(out.pixels.end(), {0, 255, 0, 255, 0, 255, 0, 255});
    return out;
  }

  void write(const std::string& relative, const std::string& bytes) { testsupport::writeFile(m_dir / relative, bytes); }

  testsupport::TempDir m_dir;
  std::filesystem::path m_previous;
};

TEST_F(TextureLoaderTest, UsesTheStemOfANameWithFoldersAndAnyExtensionCase) {
  write("Data/Textures/PVR/parquet_lattes_09.png", platform::encodePng(image(true)));
  const TextureData data = load_texture_data("Textures/Floors/parquet_lattes_09", "PNG");
  ASSERT_FALSE(data.empty());
  EXPECT_FALSE(data.m_uploaded);
  EXPECT_EQ(data.get_width(), 2u);
  EXPECT_EQ(data.get_height(), 2u);
  // 2×2 pixels × 4 bytes = 16.
  ASSERT_EQ(data.m_pixels.size(), 16u);
  EXPECT_EQ(data.m_byte_size, 16u);
  // First row at the top: red, blue.
  EXPECT_EQ(data.m_pixels[0], 255);
  // Byte 6 is the blue channel of the second pixel; byte 9 is the green channel of the first pixel
  // in the second row.
  EXPECT_EQ(data.m_pixels[6], 255);
  EXPECT_EQ(data.m_pixels[9], 255);  // second row green
}

TEST_F(TextureLoaderTest, SkyBoxIsTheSecondPlaceAndJpegArrivesAsRgba) {
  // The image is not found under Data/Textures/PVR, so this checks that Data/SkyBox is searched
  // too.
  write("Data/SkyBox/sky_top.jpg", platform::encodeJpeg(image(), 1.0f));
  const TextureData data = load_texture_data("sky_top", "jpg");
  ASSERT_EQ(data.get_width(), 2u);
  // A JPEG holds no alpha, yet the 2×1 image arrives as 8 bytes, four per pixel.
  ASSERT_EQ(data.m_pixels.size(), 8u);
  EXPECT_EQ(data.m_pixels[3], 255);  // opaque alpha added
  EXPECT_EQ(data.m_pixels[7], 255);
  // JPEG is lossy, so red is only checked to stay high.
  EXPECT_GT(data.m_pixels[0], 200);  // still red
}

// The .pvr is PVRTC data, so the loader is expected to serve the .jpg of the same stem instead,
// with a warning at most once per process.
TEST_F(TextureLoaderTest, PvrtcFilesFallBackToTheImageOfTheSameStemWithOneWarning) {
  write("Data/Textures/PVR/oak.pvr", pvr_file(8, 8, k_pvrtc_4bpp, 32));
  write("Data/Textures/PVR/oak.jpg", platform::encodeJpeg(image(), 0.9f));
  testing::internal::CaptureStderr();
  const TextureData first = load_texture_data("oak", "pvr");
  const std::string first_log = testing::internal::GetCapturedStderr();
  testing::internal::CaptureStderr();
  const TextureData second = load_texture_data("oak", "jpg");
  const std::string second_log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(first.get_width(), 2u);
  EXPECT_EQ(second.get_width(), 2u);
  EXPECT_EQ(second_log, "");  // logged once per process at most
  // The first log may be empty if another test in this process already triggered the warning, so
  // its text is checked only when present.
  if (!first_log.empty()) {
    EXPECT_NE(first_log.find("PVRTC"), std::string::npos) << first_log;
  }
}

// A corrupt .pvr yields nothing even though corrupt.png exists beside it, and the failure is
// logged. A .pvr of another format with no image beside it, an unreadable .png, a missing file,
// null arguments and a name climbing out of the bundle all give empty results.
TEST_F(TextureLoaderTest, BadOrMissingFilesGiveEmptyResults) {
  std::string corrupt = pvr_file(8, 8, k_pvrtc_4bpp, 32);
  corrupt[44] = 'X';
  write("Data/Textures/PVR/corrupt.pvr", corrupt);
  write("Data/Textures/PVR/corrupt.png", platform::encodePng(image()));
  write("Data/Textures/PVR/other.pvr", pvr_file(8, 8, 0x10, 256));
  write("Data/Textures/PVR/garbage.png", "not an image at all");
  testing::internal::CaptureStderr();
  EXPECT_TRUE(load_texture_data("corrupt", "png").empty());
  EXPECT_TRUE(load_texture_data("other", "png").empty());
  EXPECT_TRUE(load_texture_data("garbage", "png").empty());
  EXPECT_TRUE(load_texture_data("nowhere", "png").empty());
  EXPECT_TRUE(load_texture_data(nullptr, nullptr).empty());
  EXPECT_TRUE(load_texture_data("../../etc/passwd", "").empty());
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Error : bad PVR texture"), std::string::npos) << log;
  EXPECT_NE(log.find("garbage.png"), std::string::npos) << log;
}

TEST(Material, DefaultsDrawOpaqueWhiteDepthTestedBackFacesCulled) {
  const Material material;
  EXPECT_EQ(material.get_diffuse_colour(), glm::vec4(1, 1, 1, 1));
  EXPECT_EQ(material.get_diffuse_colour1(), glm::vec4(1, 1, 1, 1));
  EXPECT_EQ(material.get_specular_colour(), glm::vec3(0, 0, 0));
  EXPECT_EQ(material.get_shininess(), 1.0f);
  EXPECT_FALSE(material.get_blend());
  EXPECT_TRUE(material.get_depth_test());
  EXPECT_TRUE(material.get_depth_write());
  EXPECT_TRUE(material.get_front_face_ccw());
  EXPECT_FALSE(material.get_double_sided());
  EXPECT_TRUE(material.get_pickable());
  EXPECT_FALSE(material.get_selected());
  EXPECT_FALSE(material.get_invisible());
  EXPECT_EQ(material.get_shadow_intensity(), 1.0f);
  EXPECT_FALSE(material.get_cull_front());
  EXPECT_TRUE(material.get_textures().empty());
  // Slot 0 is empty by default and gives nullptr, not an error.
  EXPECT_EQ(material.get_texture(0), nullptr);
}

// The local shared pointer is moved into the material, so after that only materials own the
// texture and watch shows when its last owner lets go.
TEST(Material, SettingAnOccupiedSlotReleasesTheOldTexture) {
  Material material;
  auto old_texture = std::make_shared<Texture>("texture_a", "a.png", nullptr, nullptr);
  std::weak_ptr<Texture> watch = old_texture;
  material.set_texture(0, std::move(old_texture));
  Material copy = material;  // copies share the texture
  material.set_texture(0, std::make_shared<Texture>("texture_b", "b.png", nullptr, nullptr));
  // The copy still holds texture_a after the original's slot is replaced, so it stays alive.
  EXPECT_FALSE(watch.expired());
  copy.set_texture(0, nullptr);
  // Clearing the copy's slot drops the last owner, so the texture is released.
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(material.get_texture(0)->get_name(), "texture_b");
}

TEST(ResourceCache, HoldsOnlyWeakEntriesThatAreReplacedWhenDead) {
  // The cache is one shared instance, so it is cleared at the start and again at the end to keep
  // other tests' entries out.
  ResourceCache& cache = ResourceCache::instance();
  cache.clear();
  EXPECT_EQ(texture_cache_key("oak"), "texture_oak");
  EXPECT_EQ(model_cache_key("chair"), "model_chair");

  int made = 0;
  auto make = [&made] {
    ++made;
    return std::make_shared<Texture>("texture_oak", "oak.png", nullptr, nullptr);
  };
  auto first = cache.get_or_create<Texture>(texture_cache_key("oak"), make);
  auto again = cache.get_or_create<Texture>(texture_cache_key("oak"), make);
  // The second call finds the live entry and returns the same object without calling make.
  EXPECT_EQ(first, again);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(cache.find_as<Texture>("texture_oak"), first);

  first.reset();
  again.reset();
  // The cache keeps only weak entries: once both holders reset, the entry is gone and size drops
  // to zero.
  EXPECT_EQ(cache.find("texture_oak"), nullptr);  // died with its last holder
  EXPECT_EQ(cache.size(), 0u);
  auto fresh = cache.get_or_create<Texture>(texture_cache_key("oak"), make);
  // A dead entry is rebuilt, so make runs a second time.
  EXPECT_EQ(made, 2);
  // An entry of another type under the key is not handed out as a texture.
  struct Other : Resource {
    Other() : Resource("model_x") {}
  };
  auto other = std::make_shared<Other>();
  cache.insert("model_x", other);
  // find_as checks the stored type, so a non-Texture under a key gives nullptr.
  EXPECT_EQ(cache.find_as<Texture>("model_x"), nullptr);
  cache.clear();
}

TEST(Texture, ClampBitsFollowTheSetter) {
  auto record = std::make_unique<vistra::hal::Texture2D>();
  record->m_modes = vistra::hal::k_bundle_texture_modes;
  // The texture takes ownership of the record, and the clamp checks read the record back through
  // get_texture2d.
  Texture texture("texture_t", "t.png", std::move(record), nullptr);
  texture.set_clamp(true, false);
  EXPECT_TRUE(texture.get_texture2d()->m_modes.clamp_s());
  EXPECT_FALSE(texture.get_texture2d()->m_modes.clamp_t());
  texture.set_clamp(false, true);
  // The second call clears the s clamp and sets the t clamp, and after it the whole mask must
  // equal this exact value.
  EXPECT_EQ(texture.get_texture2d()->m_modes.m_bits, 11 | 64);
  EXPECT_EQ(texture.get_path(), "t.png");
}

}  // namespace

namespace {

// Files are read relative to the main bundle's root, which the test points at a temporary
// directory and restores at the end.
TEST(BundleResources, ReadByNameAndTypeOrByOneDottedName) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir / "Shaders");
  std::filesystem::create_directories(dir / "Data/Objects");
  testsupport::writeFile(dir / "Shaders/vs_test.vsh", "void main() {}\n");
  testsupport::writeFile(dir / "Data/Objects/chair.v2.obj", "o chair\n");
  testsupport::writeFile(dir / "README", "bare\n");
  const auto previous = platform::Bundle::main().root();
  platform::Bundle::main().setRoot(dir.path());

  EXPECT_EQ(vistra::hal::read_bundle_resource("Shaders/vs_test", "vsh"), "void main() {}\n");
  // A doubled slash still reaches the same file.
  EXPECT_EQ(vistra::hal::read_bundle_resource("Shaders//vs_test", "vsh"), "void main() {}\n");
  EXPECT_EQ(vistra::hal::read_bundle_resource("Shaders/vs_missing", "vsh"), "");
  // A name that climbs out of the root, and a null name, both give an empty string.
  EXPECT_EQ(vistra::hal::read_bundle_resource("../outside", "vsh"), "");
  EXPECT_EQ(vistra::hal::read_bundle_resource(nullptr, "vsh"), "");
  // Split at the last dot: name "chair.v2", type "obj".
  EXPECT_EQ(vistra::hal::read_resource_file("Data/Objects/chair.v2.obj"), "o chair\n");
  // Without a dot the text is both name and type: "README.README" does not exist.
  EXPECT_EQ(vistra::hal::read_resource_file("README"), "");

  // This runs only if no earlier line aborted the test, since the checks above are EXPECTs.
  platform::Bundle::main().setRoot(previous);
}

}  // namespace
