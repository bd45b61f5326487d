#pragma once
// What the editor-frame benchmarks share: saved plans of several shapes and
// sizes (a grid of 3 m rooms, the same furnished, a grid of uneven rooms),
// and the editor as the window runs it: the central object drawn by the view
// controller into a 1024 x 768 view with 4x samples and shadows when the GL
// offers them, the plan opened through the plan inventory.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>
#include <glm/gtc/constants.hpp>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchGL.h"
#include "BenchMagnets.h"
#include "BenchSettings.h"
#include "Editor/Catalogue/CatalogueReader.h"
#include "Editor/Presentation/PresentationModel.h"
#include "Editor/Presentation/PresenterScreens.h"
#include "Editor/Tessary.h"
#include "Engine/pipeline/Camera.h"
#include "Engine/view/VistraViewController.h"
#include "GeneratedInterface/Plan.pb.h"
#include "Library/PlanInventory.h"
#include "Model/Catalogue/Object3DCollector.h"
#include "Model/Catalogue/TextureCollector.h"
#include "Model/Plan/HWall.h"
#include "Model/Plan/LandSurveyor.h"
#include "Model/Vault.h"
#include "Platform/foundation/Bundle.h"
#include "Platform/ui/View.h"

namespace editorframe {

constexpr float k_cell = 3.0f;
constexpr int k_view_width = 1024;
constexpr int k_view_height = 768;

enum class Shape { grid, uneven };

// A plan to open: rooms a side, their shape, and how many catalogue objects
// stand in it (a quarter of them doors and windows set in walls).
struct PlanRecipe {
  const char* name;
  Shape shape;
  int rooms_a_side;
  int items;
};

// The plans the frame benchmarks run on, by index (the benchmark's argument).
inline const std::vector<PlanRecipe>& plans() {
  static const std::vector<PlanRecipe> all = {
      {"grid 112 walls, 100 items", Shape::grid, 7, 100},
      {"grid 1012 walls, 100 items", Shape::grid, 22, 100},
      {"grid 9940 walls, 1000 items", Shape::grid, 70, 1000},
      {"uneven 1012 walls, 100 items", Shape::uneven, 22, 100},
      {"uneven 9940 walls, 1000 items", Shape::uneven, 70, 1000},
  };
  return all;
}

// The corner (i, j) of the lattice: exact for a grid, moved up to 0.7 m
// either way for uneven rooms (the same every run).
inline glm::vec2 lattice_point(Shape shape, int i, int j) {
  glm::vec2 p(k_cell * static_cast<float>(i), k_cell * static_cast<float>(j));
  if (shape == Shape::uneven) {
    std::mt19937 random(static_cast<unsigned>(i * 7919 + j * 104729 + 17));
    std::uniform_real_distribution<float> jitter(-0.7f, 0.7f);
    p += glm::vec2(jitter(random), jitter(random));
  }
  return p;
}

// Furniture records of the living room, bedroom, bathroom and kitchen, and
// the doors and windows.
struct CatalogueChoice {
  std::vector<const Object3DMetaData*> furniture;
  std::vector<const Object3DMetaData*> openings;
};

inline CatalogueChoice choose_records(Object3DCollector& catalogue) {
  CatalogueChoice choice;
  for (std::uint64_t category = 0; category <= Object3DCollector::kLastCatalogueCategory; ++category) {
    for (const auto& record : catalogue.category_items(category)) {
      if (record->is_opening && !record->invisible) choice.openings.push_back(record.get());
      else if (!record->is_opening && category <= 3) choice.furniture.push_back(record.get());
    }
  }
  return choice;
}

// Draws the plan wall by wall as a user would (each room closes when its top
// wall is drawn), then places the objects, spread evenly over the rooms.
inline void draw_plan(Vault& vault, const PlanRecipe& recipe, const CatalogueChoice& records) {
  vault::LandSurveyor& plan = vault.land_surveyor();
  const int n = recipe.rooms_a_side;
  bool resolved = false;
  auto point = [&](int i, int j) { return lattice_point(recipe.shape, i, j); };
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      if (j == 0) plan.add_walls(point(i, j), point(i + 1, j), resolved);
      if (i == 0) plan.add_walls(point(i, j), point(i, j + 1), resolved);
      plan.add_walls(point(i + 1, j), point(i + 1, j + 1), resolved);
      plan.add_walls(point(i, j + 1), point(i + 1, j + 1), resolved);
    }
  }
  const int cells = n * n;
  const int openings = records.openings.empty() ? 0 : recipe.items / 4;
  const int furniture = records.furniture.empty() ? 0 : recipe.items - openings;
  std::mt19937 random(2024);
  std::uniform_real_distribution<float> turn(0.0f, 360.0f);
  for (int k = 0; k < furniture; ++k) {
    const int cell = static_cast<int>(static_cast<long long>(k) * cells / std::max(1, furniture));
    const int i = cell % n, j = cell / n;
    const glm::vec2 centre = (point(i, j) + point(i + 1, j + 1)) * 0.5f;
    const float angle = recipe.shape == Shape::uneven ? turn(random) : 90.0f * static_cast<float>(k % 4);
    const Object3DMetaData* record = records.furniture[static_cast<std::size_t>(k) % records.furniture.size()];
    if (vault::HFurnishing* piece = vault.add_furnishing(record, {centre, 0.0f}, angle)) {
      (void)piece;
      vault.commit_edit();
    }
  }
  const auto& walls = plan.walls();
  for (int k = 0; k < openings && !walls.empty(); ++k) {
    const std::size_t at = static_cast<std::size_t>(static_cast<long long>(k) * static_cast<long long>(walls.size()) /
                                                    std::max(1, openings));
    vault::HWall* wall = walls[at].get();
    const glm::vec2 middle = (wall->front_position() + wall->back_position()) * 0.5f;
    const Object3DMetaData* record = records.openings[static_cast<std::size_t>(k) % records.openings.size()];
    if (vault.add_opening(record, middle, wall, glm::vec3(1.0f))) vault.commit_edit();
  }
}

// The saved plan of a recipe, drawn once per process (without scene nodes:
// no central object exists yet).
inline const protocol::Plan& saved_plan(int index) {
  static std::map<int, protocol::Plan> saved;
  auto it = saved.find(index);
  if (it != saved.end()) return it->second;
  Object3DCollector catalogue;
  TextureCollector textures;
  CatalogueReader::load(catalogue, textures, platform::Bundle::main(), {"en"});
  ScratchSettings settings;
  BenchMagnets magnets;
  auto vault = std::make_unique<Vault>();
  draw_plan(*vault, plans()[static_cast<std::size_t>(index)], choose_records(catalogue));
  it = saved.emplace(index, protocol::Plan()).first;
  vault->save(it->second);
  return it->second;
}

// The process's resident size, in MB.
inline double resident_megabytes() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Seconds of CPU the calling thread has used.
inline double cpu_seconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}
inline double thread_seconds() { return cpu_seconds(CLOCK_THREAD_CPUTIME_ID); }
// Every thread of the process, the rasteriser's included: a figure that
// other load on the machine sways less than the frame's time.
inline double process_seconds() { return cpu_seconds(CLOCK_PROCESS_CPUTIME_ID); }

// Seconds of CPU of the driver's GL thread (Mesa names it "gl0", after the
// process's name), 0 when the driver runs GL on the calling thread.
inline double gl_thread_seconds() {
  const std::string tasks = "/proc/self/task/";
  double seconds = 0.0;
  for (const std::filesystem::directory_entry& task : std::filesystem::directory_iterator(tasks)) {
    std::string name;
    if (FILE* comm = std::fopen((task.path() / "comm").c_str(), "r")) {
      char line[32] = {};
      if (std::fgets(line, sizeof line, comm)) name = line;
      std::fclose(comm);
    }
    while (!name.empty() && name.back() == '\n') name.pop_back();
    if (name != "gl0" && !name.ends_with(":gl0")) continue;
    // The first field of schedstat: nanoseconds on a CPU.
    if (FILE* stat = std::fopen((task.path() / "schedstat").c_str(), "r")) {
      unsigned long long ns = 0;
      if (std::fscanf(stat, "%llu", &ns) == 1) seconds += 1e-9 * static_cast<double>(ns);
      std::fclose(stat);
    }
  }
  return seconds;
}

// The main editing screen as far as the presenter needs it: a full-size view.
class Screen : public EditingScreen {
 public:
  void update(int) override {}
  std::shared_ptr<ui::View> view() const override { return m_view; }
  std::shared_ptr<ui::View> m_view =
      std::make_shared<ui::View>(ui::Rect(0, 0, k_view_width, k_view_height));
};

// The editor over a headless view of the window's size and samples.
struct Editor {
  explicit Editor(benchmark::State& state) {
    platform::gl::ContextOptions options;
    options.width = k_view_width;
    options.height = k_view_height;
    options.depth_bits = 16;
    options.samples = 4;
    context = benchgl::context(state, options);
    if (!context) return;
    controller = std::make_unique<VistraViewController>(*context);
    controller->viewDidLoad();
    tessary = std::make_unique<Tessary>(platform::Bundle::main(), std::vector<std::string>{"en"});
    tessary->setVistraViewController(controller.get());
    tessary->setMainViewController(screen);
  }
  ~Editor() {
    if (!context) return;
    context->makeCurrent();
    tessary->setVistraViewController(nullptr);
    tessary.reset();
    controller.reset();
  }
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  bool ok() const { return controller != nullptr; }

  // Opens the plan as the projects screen does and draws the first frame
  // over the whole plan.
  void open(const protocol::Plan& plan) {
    tessary->getPlanInventory()->loadPlan(&plan);
    controller->triggerCenterCamera();
    frame();
  }
  // One frame as the window's display link draws it, the GL work waited for.
  void frame() {
    controller->step();
    glFinish();
  }

  vistra::pipeline::Camera& camera() { return *tessary->getCamera(); }
  PresentationModel& presenter() { return *tessary->getPresentationModel(); }
  Vault& vault() { return tessary->getPlan().vault(); }

  // The plan camera looking straight down from `height` metres over the
  // plan point.
  void look_down_at(glm::vec2 plan_point, float height) {
    vistra::pipeline::Camera& c = camera();
    c.set_projection_type(vistra::pipeline::Camera::k_orthographic);
    c.m_perspective_ratio = 0.0f;
    c.m_in_transition = false;
    c.set_orientation(glm::quat(glm::vec3(-glm::half_pi<float>(), 0.0f, 0.0f)));
    c.set_position({plan_point.x, height, -plan_point.y});
  }
  // The view point of a plan point under the plan camera.
  ui::Point at(glm::vec2 plan_point) const {
    const vistra::pipeline::Camera& c = *tessary->getCamera();
    const double points_per_metre = k_view_height / static_cast<double>(c.get_position().y);
    return {k_view_width / 2.0 + (plan_point.x - c.get_position().x) * points_per_metre,
            k_view_height / 2.0 - (plan_point.y + c.get_position().z) * points_per_metre};
  }

  ScratchSettings settings;
  std::unique_ptr<platform::gl::Context> context;
  std::unique_ptr<VistraViewController> controller;
  std::shared_ptr<Screen> screen = std::make_shared<Screen>();
  std::unique_ptr<Tessary> tessary;
};

// The plan's centre, in plan metres.
inline glm::vec2 plan_centre(const PlanRecipe& recipe) {
  return glm::vec2(k_cell * static_cast<float>(recipe.rooms_a_side) / 2.0f);
}

}  // namespace editorframe
