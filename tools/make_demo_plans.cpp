// Makes the demo plans that a first launch copies into the library: a few
// small furnished plans drawn with the plan model and written by the plan
// document, so they are exactly what the application itself saves.
//
//   make_demo_plans <output folder>   (Resources/Data/PlanDemo)
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <cairo.h>
#include <glm/glm.hpp>

#include "Editor/Catalogue/CatalogueReader.h"
#include "Editor/Plan.h"
#include "GeneratedInterface/Plan.pb.h"
#include "Library/PlanDocument.h"
#include "Library/PlanInventory.h"
#include "Model/Catalogue/Object3DCollector.h"
#include "Model/Catalogue/TextureCollector.h"
#include "Model/History/UndoRedo.h"
#include "Model/Magnets/MagnetScene.h"
#include "Model/Plan/HFurnishing.h"
#include "Model/Plan/HWall.h"
#include "Model/Plan/LandSurveyor.h"
#include "Platform/foundation/Bundle.h"
#include "Platform/foundation/RunLoop.h"

namespace fs = std::filesystem;

namespace {

struct Wall {
  glm::vec2 from, to;
};
struct Furniture {
  std::uint64_t id;
  glm::vec2 at;
  float angle;
};
// A door or window centred on a point of a wall as drawn. Walls that meet
// split the ones they meet, so the point must lie clear of every junction:
// the opening goes on the piece of wall under it, as a drop there would.
struct Opening {
  std::uint64_t id;
  glm::vec2 at;
};
struct DemoPlan {
  std::string name;
  std::vector<Wall> walls;
  std::vector<Furniture> furniture;
  std::vector<Opening> openings;
};

std::vector<Wall> rectangle(glm::vec2 a, glm::vec2 b) {
  return {{a, {b.x, a.y}}, {{b.x, a.y}, b}, {b, {a.x, b.y}}, {{a.x, b.y}, a}};
}

std::vector<DemoPlan> demoPlans() {
  DemoPlan studio{"Studio", rectangle({0, 0}, {6, 4}), {}, {}};
  studio.furniture = {{101, {1.5f, 0.7f}, 0}, {103, {1.5f, 1.8f}, 0}, {202, {5.2f, 2.8f}, 90}, {106, {4.0f, 3.6f}, 180}};
  studio.openings = {{501, {3, 0}}, {601, {3, 4}}};

  DemoPlan house{"Family house", rectangle({0, 0}, {8, 5}), {}, {}};
  house.walls.push_back({{4, 0}, {4, 5}});
  house.furniture = {{201, {6.0f, 3.5f}, 0}, {203, {7.2f, 1.0f}, 90}, {204, {4.6f, 4.5f}, 0},
                     {101, {1.8f, 4.2f}, 180}, {102, {3.3f, 2.5f}, 270}, {104, {1.8f, 0.4f}, 0}};
  // The partition at x = 4 splits the front and back walls: the front door
  // opens into the living room, the window lights it from the back.
  house.openings = {{501, {3.2f, 0}}, {601, {2.9f, 5}}, {603, {0, 2.5f}}, {503, {4, 2.5f}}};

  DemoPlan kitchen{"Kitchen", rectangle({0, 0}, {4, 3.5f}), {}, {}};
  kitchen.furniture = {{405, {0.5f, 3.1f}, 180}, {404, {1.3f, 3.1f}, 180}, {403, {3.6f, 3.1f}, 180},
                       {401, {2.0f, 1.4f}, 0},   {402, {1.2f, 1.4f}, 90},  {402, {2.8f, 1.4f}, 270}};
  kitchen.openings = {{501, {2, 0}}, {602, {4, 1.75f}}};
  return {studio, house, kitchen};
}

// A top view of the walls and furniture for the document's 2D screenshot,
// so the projects screen shows each plan before it was ever opened.
ImagePtr topView(const DemoPlan& plan) {
  constexpr int kWidth = 684, kHeight = 500, kMargin = 40;
  platform::Image image;
  image.width = kWidth;
  image.height = kHeight;
  image.pixels.assign(static_cast<std::size_t>(kWidth) * kHeight * 4, 255);
  glm::vec2 lo{1e9f}, hi{-1e9f};
  for (const Wall& w : plan.walls) {
    lo = glm::min(lo, glm::min(w.from, w.to));
    hi = glm::max(hi, glm::max(w.from, w.to));
  }
  const float scale = std::min((kWidth - 2 * kMargin) / (hi.x - lo.x), (kHeight - 2 * kMargin) / (hi.y - lo.y));
  const glm::vec2 offset{(kWidth - scale * (hi.x - lo.x)) / 2, (kHeight - scale * (hi.y - lo.y)) / 2};
  auto toPixel = [&](glm::vec2 p) {
    return glm::vec2{offset.x + (p.x - lo.x) * scale, kHeight - (offset.y + (p.y - lo.y) * scale)};
  };
  auto disc = [&](glm::vec2 centre, float radius, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    for (int y = std::max(0, int(centre.y - radius)); y <= std::min(kHeight - 1, int(centre.y + radius)); ++y)
      for (int x = std::max(0, int(centre.x - radius)); x <= std::min(kWidth - 1, int(centre.x + radius)); ++x) {
        if (glm::length(glm::vec2(x, y) - centre) > radius) continue;
        std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * kWidth + x) * 4];
        p[0] = r, p[1] = g, p[2] = b;
      }
  };
  // Floor first, then walls over it.
  for (int y = int(toPixel(hi).y); y < int(toPixel(lo).y); ++y)
    for (int x = int(toPixel(lo).x); x < int(toPixel(hi).x); ++x) {
      std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * kWidth + x) * 4];
      p[0] = 236, p[1] = 226, p[2] = 205;
    }
  for (const Wall& w : plan.walls) {
    const glm::vec2 a = toPixel(w.from), b = toPixel(w.to);
    const int steps = int(glm::length(b - a)) + 1;
    for (int i = 0; i <= steps; ++i) disc(a + (b - a) * (float(i) / steps), 5, 60, 60, 66);
  }
  for (const Furniture& f : plan.furniture) disc(toPixel(f.at), 12, 70, 120, 170);
  return std::make_shared<const platform::Image>(std::move(image));
}

// A sketch of the plan in 3D, seen from above one corner, for the
// document's 3D screenshot until the application renders one: the floor,
// the walls as boxes and the furniture as blocks, far things first.
ImagePtr sketch3D(const DemoPlan& plan) {
  constexpr int kWidth = 1000, kHeight = 730;
  constexpr float kWallHeight = 2.5f, kWallWidth = 0.2f;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0.93, 0.93, 0.92);
  cairo_paint(cr);

  // Seen from the south-west, looking north-east and down.
  const float c = std::cos(glm::radians(30.0f)), s = std::sin(glm::radians(30.0f));
  auto project = [&](glm::vec3 p) { return glm::vec2((p.x - p.y) * c, -(p.x + p.y) * s - p.z); };
  glm::vec2 lo{1e9f}, hi{-1e9f};
  for (const Wall& w : plan.walls)
    for (glm::vec2 e : {w.from, w.to})
      for (float z : {0.0f, kWallHeight}) {
        lo = glm::min(lo, project({e, z}));
        hi = glm::max(hi, project({e, z}));
      }
  const float scale = std::min(kWidth * 0.8f / (hi.x - lo.x), kHeight * 0.8f / (hi.y - lo.y));
  const glm::vec2 offset = glm::vec2(kWidth, kHeight) / 2.0f - (lo + hi) / 2.0f * scale;
  auto face = [&](std::initializer_list<glm::vec3> corners, double r, double g, double b) {
    bool first = true;
    for (const glm::vec3& p : corners) {
      const glm::vec2 q = project(p) * scale + offset;
      first ? cairo_move_to(cr, q.x, q.y) : cairo_line_to(cr, q.x, q.y);
      first = false;
    }
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
  };
  // A box over a footprint of four corners, lit from the south-west.
  struct Box {
    std::array<glm::vec2, 4> corners;
    float height;
    glm::vec3 colour;
  };
  auto drawBox = [&](const Box& box) {
    for (int i = 0; i < 4; ++i) {
      const glm::vec2 a = box.corners[i], b = box.corners[(i + 1) % 4];
      const glm::vec2 out = glm::normalize(glm::vec2(b.y - a.y, a.x - b.x));
      // Only the sides that face the viewer (towards -x, -y) show.
      const float facing = -(out.x + out.y);
      if (facing <= 0) continue;
      const float light = 0.72f + 0.28f * (out.x < out.y ? 1.0f : 0.0f);
      const glm::vec3 col = box.colour * light;
      face({{a, 0}, {b, 0}, {b, box.height}, {a, box.height}}, col.r, col.g, col.b);
    }
    const glm::vec3 top = box.colour * 0.92f;
    face({{box.corners[0], box.height}, {box.corners[1], box.height}, {box.corners[2], box.height},
          {box.corners[3], box.height}},
         top.r, top.g, top.b);
  };
  // Corners in the order that turns the same way for every box.
  auto footprint = [](glm::vec2 from, glm::vec2 to, float width) {
    const glm::vec2 d = glm::normalize(to - from);
    const glm::vec2 n = glm::vec2(-d.y, d.x) * (width / 2);
    std::array<glm::vec2, 4> corners{from - n, to - n, to + n, from + n};
    const float area = (corners[1].x - corners[0].x) * (corners[2].y - corners[0].y) -
                       (corners[2].x - corners[0].x) * (corners[1].y - corners[0].y);
    if (area < 0) std::swap(corners[1], corners[3]);
    return corners;
  };

  glm::vec2 planLo{1e9f}, planHi{-1e9f};
  for (const Wall& w : plan.walls) {
    planLo = glm::min(planLo, glm::min(w.from, w.to));
    planHi = glm::max(planHi, glm::max(w.from, w.to));
  }
  face({{planLo, 0}, {planHi.x, planLo.y, 0}, {planHi, 0}, {planLo.x, planHi.y, 0}}, 0.80, 0.62, 0.42);

  std::vector<Box> boxes;
  for (const Wall& w : plan.walls) {
    // The outer walls on the viewer's side are cut low, so the rooms show.
    const bool near = std::max(w.from.x, w.to.x) <= planLo.x || std::max(w.from.y, w.to.y) <= planLo.y;
    boxes.push_back({footprint(w.from, w.to, kWallWidth), near ? 0.3f : kWallHeight, {0.93f, 0.92f, 0.9f}});
  }
  for (const Furniture& f : plan.furniture) {
    const glm::vec2 d{std::cos(glm::radians(f.angle)), std::sin(glm::radians(f.angle))};
    boxes.push_back({footprint(f.at - d * 0.35f, f.at + d * 0.35f, 0.6f), 0.8f, {0.42f, 0.6f, 0.78f}});
  }
  // Far first: the viewer looks towards +x and +y, so a box lying wholly
  // beyond another along x or y is drawn before it; boxes that touch (walls
  // meeting at a corner) go by their centres.
  auto bounds = [](const Box& b) {
    glm::vec2 lo{1e9f}, hi{-1e9f};
    for (glm::vec2 p : b.corners) lo = glm::min(lo, p), hi = glm::max(hi, p);
    return std::pair{lo, hi};
  };
  auto beyond = [&](const Box& a, const Box& b) {
    const auto [alo, ahi] = bounds(a);
    const auto [blo, bhi] = bounds(b);
    return alo.x >= bhi.x - 1e-4f || alo.y >= bhi.y - 1e-4f;
  };
  auto depth = [&](const Box& b) {
    const auto [lo, hi] = bounds(b);
    return lo.x + hi.x + lo.y + hi.y;
  };
  while (!boxes.empty()) {
    std::size_t next = 0;
    bool found = false;
    for (std::size_t i = 0; i < boxes.size() && !found; ++i) {
      found = std::none_of(boxes.begin(), boxes.end(),
                           [&](const Box& other) { return &other != &boxes[i] && beyond(other, boxes[i]); });
      if (found) next = i;
    }
    if (!found)
      next = static_cast<std::size_t>(std::max_element(boxes.begin(), boxes.end(),
                                                       [&](const Box& a, const Box& b) { return depth(a) < depth(b); }) -
                                      boxes.begin());
    drawBox(boxes[next]);
    boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(next));
  }

  cairo_destroy(cr);
  cairo_surface_flush(surface);
  platform::Image image;
  image.width = kWidth;
  image.height = kHeight;
  image.pixels.resize(static_cast<std::size_t>(kWidth) * kHeight * 4);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // Opaque, so the premultiplied words are the colours themselves.
      std::uint32_t word;
      std::memcpy(&word, data + y * stride + x * 4, 4);
      std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * kWidth + x) * 4];
      p[0] = (word >> 16) & 0xFF, p[1] = (word >> 8) & 0xFF, p[2] = word & 0xFF, p[3] = 255;
    }
  cairo_surface_destroy(surface);
  return std::make_shared<const platform::Image>(std::move(image));
}

bool makePlan(const DemoPlan& demo, Object3DCollector& catalogue, const fs::path& folder) {
  Plan world;
  MagnetDispatcher dispatcher;
  dispatcher.set_magnet_scene(&world.magnet_scene());
  MagnetDispatcherSlot::set(&dispatcher);
  Vault& vault = world.vault();

  std::vector<vault::HWall*> drawn;
  for (const Wall& w : demo.walls) {
    vault.begin_edit(nullptr);
    bool resolved = false;
    vault.land_surveyor().add_walls(w.from, w.to, resolved);
    vault.commit_edit();
    drawn.push_back(vault.nearest_wall((w.from + w.to) * 0.5f, false));
  }
  for (const Furniture& f : demo.furniture) {
    const Object3DMetaData* record = catalogue.find_by_id(f.id);
    if (!record) {
      std::fprintf(stderr, "no catalogue object %llu\n", static_cast<unsigned long long>(f.id));
      return false;
    }
    if (vault::HFurnishing* added = vault.add_furnishing(record, {f.at, record->height_from_ground}, f.angle))
      vault.commit_edit_with_ids({added->id()}, vault::UndoRedo::kFurnishings);
  }
  // Spans taken on each wall: the model knows an opening's width only from
  // its loaded 3D model, which this tool does not load, so the catalogue's
  // width stands in for it here.
  std::vector<std::pair<const vault::HWall*, glm::vec2>> taken;
  for (const Opening& o : demo.openings) {
    const Object3DMetaData* record = catalogue.find_by_id(o.id);
    vault::HWall* wall = vault.nearest_wall(o.at, false);
    float width = 0, height = 0, depth = 0;
    if (!record || !wall || std::sscanf(record->size_text.c_str(), "%fx%fx%f", &width, &height, &depth) != 3) {
      std::fprintf(stderr, "%s: no catalogue object %llu or no wall at (%g, %g)\n", demo.name.c_str(),
                   static_cast<unsigned long long>(o.id), o.at.x, o.at.y);
      return false;
    }
    // As a user's drop leaves it: on the wall's axis, within the wall and
    // clear of its other openings.
    const glm::vec2 front = wall->front_position();
    const glm::vec2 along = wall->back_position() - front;
    const float offset = glm::dot(o.at - front, glm::normalize(along));
    const glm::vec2 span{offset - width / 200.0f, offset + width / 200.0f};
    const bool onAxis = glm::length(front + glm::normalize(along) * offset - o.at) < 1e-4f;
    bool fits = onAxis && span.x >= 0.0f && span.y <= glm::length(along);
    for (const auto& [other, range] : taken)
      fits = fits && (other != wall || span.y <= range.x || span.x >= range.y);
    vault::HOpening* added = fits ? vault.add_opening(record, o.at, wall, {1, 1, 1}) : nullptr;
    if (!added) {
      std::fprintf(stderr, "%s: opening %llu does not fit at (%g, %g)\n", demo.name.c_str(),
                   static_cast<unsigned long long>(o.id), o.at.x, o.at.y);
      return false;
    }
    taken.emplace_back(wall, span);
    vault.commit_edit_with_ids({added->id()}, vault::UndoRedo::kFurnishings);
  }

  const fs::path package = folder / (demo.name + ".tsy");
  std::error_code ec;
  fs::remove_all(package, ec);
  auto document = std::make_shared<PlanDocument>(package);
  PlanInventory inventory(&vault, &vault, &catalogue);
  if (!inventory.savePlan(document->getPlan(), document->metadata().get())) return false;
  document->getPlan()->set_name(demo.name);
  document->setPreview2D(topView(demo));
  document->setPreview3D(sketch3D(demo));
  bool saved = false;
  document->saveToURL(package, platform::SaveOperation::ForCreating, [&](bool ok) { saved = ok; });
  document->waitForFileAccess();
  platform::RunLoop::main().runUntilIdle();
  MagnetDispatcherSlot::set(nullptr);
  std::printf("%s: %zu walls, %zu rooms, %s\n", package.c_str(), vault.land_surveyor().walls().size(),
              vault.room_summaries().size(), saved ? "written" : document->lastError().c_str());
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const fs::path folder = argv[1];
  std::error_code ec;
  fs::create_directories(folder, ec);
  Object3DCollector objects;
  TextureCollector textures;
  if (!CatalogueReader::load(objects, textures, platform::Bundle::main(), {"en"})) {
    std::fprintf(stderr, "no catalogue database in the bundle\n");
    return 1;
  }
  bool ok = true;
  for (const DemoPlan& plan : demoPlans()) ok = makePlan(plan, objects, folder) && ok;
  return ok ? 0 : 1;
}
