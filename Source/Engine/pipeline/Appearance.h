#pragma once
// Appearances decide how a draw item looks in a pass: which program draws
// it, with which uniforms, textures and render states. During a build each
// item's appearance writes tokens into every pass's list.
#include <map>
#include <memory>
#include <set>
#include <span>
#include <vector>

#include "Engine/hal/Records.h"
#include "Engine/pipeline/DrawItem.h"
#include "Engine/pipeline/MadeInOrder.h"
#include "Engine/pipeline/UniformBlock.h"

namespace vistra::hal {
class Renderer;
}

namespace vistra::pipeline {

class Appearance {
 public:
  // The name is kept, not copied.
  explicit Appearance(const char* name) : m_name(name) {}
  virtual ~Appearance() = default;
  Appearance(const Appearance&) = delete;
  Appearance& operator=(const Appearance&) = delete;

  // Writes the item's state tokens for the pass; false drops the item.
  virtual bool render(DrawItem& item, PassContext& context) = 0;
  const char* get_name() const { return m_name; }
  // Where the appearance comes in the order appearances were made.
  std::uint32_t get_sequence() const { return m_made.number(); }

 protected:
  const char* m_name;

 private:
  MadeInOrder m_made;
};

// An effect and the uniform block reflected from it, copied for every draw.
struct Technique {
  std::unique_ptr<hal::Effect> m_effect;
  std::unique_ptr<UniformBlock> m_uniforms;
};

class BaseAppearance : public Appearance {
 public:
  BaseAppearance(const char* name, hal::Renderer* renderer);
  ~BaseAppearance() override;

  bool render(DrawItem& item, PassContext& context) override;
  virtual bool apply_technique(Technique& technique, DrawItem& item, PassContext& context);

  // Builds the effect (bundle shaders "<vs>.vsh" and "<ps>.fsh" with the
  // defines in front) and appends it; false when it failed to build, in
  // which case items drawn with it are dropped.
  bool add_technique(const char* vertex_shader, const char* pixel_shader,
                     std::span<const hal::AttributeBinding> bindings, std::span<const char* const> defines = {});
  const std::vector<Technique>& get_techniques() const { return m_techniques; }

 protected:
  // Builds an effect and its block; `built` false when the program failed.
  Technique make_technique(const char* vertex_shader, const char* pixel_shader,
                           std::span<const hal::AttributeBinding> bindings, std::span<const char* const> defines,
                           bool& built);
  void destroy(Technique& technique);

  // Appends the effect token and a copy of the technique's block to the
  // frame's list; null (nothing written) when the context has no token list.
  UniformBlock* begin_technique(Technique& technique, PassContext& context);

  hal::Renderer* m_renderer;
  std::vector<Technique> m_techniques;
};

class ShadowCastAppearance : public BaseAppearance {
 public:
  ShadowCastAppearance(const char* name, hal::Renderer* renderer) : BaseAppearance(name, renderer) {}
  bool apply_technique(Technique& technique, DrawItem& item, PassContext& context) override;
};

class DebugAppearance : public Appearance {
 public:
  DebugAppearance(const char* name, const char* vertex_shader, const char* pixel_shader,
                  std::span<const hal::AttributeBinding> bindings, hal::Renderer* renderer);
  ~DebugAppearance() override;

  bool render(DrawItem& item, PassContext& context) override;
  bool apply_technique(Technique&, DrawItem&, PassContext&) { return true; }

 private:
  hal::Renderer* m_renderer;
  std::unique_ptr<hal::Effect> m_effect;
};

// Appearances by numeric id. The table does not own them.
class AppearanceTable {
 public:
  // The first registration of an id wins; false when the id was taken.
  bool add_appearance(Appearance* appearance, int id);
  // Null for an unknown id, which is logged once per id.
  Appearance* get_appearance(int id);
  bool has_appearance(int id) const { return m_appearances.count(id) != 0; }

 private:
  std::map<int, Appearance*> m_appearances;
  std::set<int> m_reported;
};

}  // namespace vistra::pipeline
