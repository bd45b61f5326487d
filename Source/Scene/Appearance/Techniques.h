#pragma once
// The plan scene's shader techniques, registered in a pipeline's
// appearance table under fixed ids. Each lit family has a plain id and, one
// and two above it, the variants that receive one and two shadow maps.
namespace vistra::hal {
class Renderer;
}
namespace vistra::pipeline {
class Appearance;
class Pipeline;
}  // namespace vistra::pipeline

enum class TechniqueId : int {
  gradient = 9,
  lit_tex0 = 10,
  lit_col = 13,
  lit_col_blend = 16,
  lit_col_tex0_blend = 19,
  lit_tex0_translucent = 22,
  lit_tex0_tex1_blend = 23,
  lit_tex0_highlight = 26,
  lit_col_highlight = 29,
  lit_tex0_trans_highlight = 32,
  lit_col_opening_highlight = 33,
  annotation_tex_colour_blend = 36,
  annotation_colour_blend = 37,
  gradient_blend = 38,
  // Label halos: the glyph atlas's halo coverage times the vertex colour.
  annotation_tex_halo_blend = 40,
};

// How many shadow maps a lit technique samples: the offset from its family's
// plain id.
enum class ShadowVariant : int { none = 0, one_map = 1, two_maps = 2 };

// The id of a lit family's variant.
TechniqueId with_shadows(TechniqueId family, ShadowVariant variant);

// Creates the techniques and hands them to the pipeline, which keeps them for
// its life, unless its table already holds them (a pipeline made anew gets
// them again). False when a technique's program failed to build; items
// drawn with it are then dropped.
bool register_techniques(vistra::pipeline::Pipeline* pipeline, vistra::hal::Renderer* renderer);

// The registered appearance of the id, or null.
vistra::pipeline::Appearance* technique_appearance(vistra::pipeline::Pipeline& pipeline,
                                                   TechniqueId id);
