#pragma once
// The overlay records plan nodes queue while they render: dimension lines
// and their texts, labels, lines, handles, opening footprints and door
// swings. The annotation queue owns them until its flush turns them into
// draw items.
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace annotation {

// One byte per kind; the flush draws the kinds in this order.
enum class Kind : std::uint8_t {
  cotation = 0,
  label = 1,
  line = 2,
  unused = 3,
  dummy = 4,
  unused5 = 5,
  rectangle = 6,
  arc = 7,
  opening = 8,
};
inline constexpr int k_kind_count = 9;

// Layer 0: drawn in the scene. Any other value (2 is used): the second
// layer, which the annotation shaders tell apart by the position's w.
inline constexpr std::uint8_t k_scene_layer = 0;
inline constexpr std::uint8_t k_second_layer = 2;

// The w the vertices of an item of this layer carry.
inline float layer_w(std::uint8_t layer) { return layer == k_scene_layer ? 1.0f : 0.0f; }

// Handle models, by index.
enum HandleModel : int {
  k_handle_arrow_scale = 0,   // "DUMMY_arrow_2"
  k_handle_rotate = 1,        // "DUMMY_arrow_rotate_small"
  k_handle_move = 2,          // "DUMMY_move"
  k_handle_move_opening = 3,  // "DUMMY_move_X"
  k_handle_arrow_move = 4,    // "DUMMY_arrow"
  k_handle_model_count = 5,
};

// Colours shared by the queue's expansions and the nodes.
inline constexpr glm::vec4 k_black{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr glm::vec4 k_grey{0.5f, 0.5f, 0.5f, 1.0f};
inline constexpr glm::vec4 k_white{1.0f, 1.0f, 1.0f, 1.0f};

class Annotation {
 public:
  Annotation(Kind kind, std::uint8_t layer) : m_kind(kind), m_layer(layer) {}
  virtual ~Annotation() = default;

  Kind m_kind;
  std::uint8_t m_layer;
};

// A dimension line; never queued as such: `push_cotation` expands it.
class Cotation : public Annotation {
 public:
  Cotation() : Annotation(Kind::cotation, k_scene_layer) {}
  Cotation(const glm::vec3& from, const glm::vec3& to, const glm::vec3& normal, float offset, std::string text,
           int style, std::uint8_t layer)
      : Annotation(Kind::cotation, layer),
        m_from(from),
        m_to(to),
        m_normal(normal),
        m_offset(offset),
        m_text(std::move(text)),
        m_style(style) {}

  glm::vec3 m_from{0.0f};
  glm::vec3 m_to{0.0f};
  glm::vec3 m_normal{0.0f, 1.0f, 0.0f};
  float m_offset = 0.0f;
  std::string m_text;  // UTF-8
  int m_style = 1;     // 1 black on a white backing, anything else grey
};

class Label : public Annotation {
 public:
  Label(std::string_view utf8, const glm::mat4& placement, const glm::vec4& colour, std::uint8_t layer);

  std::u16string m_text;
  glm::vec4 m_colour{0.0f};
  glm::mat4 m_placement{1.0f};
  // A rim of the contrasting colour around every glyph, for texts drawn
  // straight onto a floor whose texture may be as dark or busy as the text.
  bool m_halo = false;
};

class Line : public Annotation {
 public:
  enum Style : std::uint8_t { k_solid = 0, k_dashed = 1 };
  enum Cap : std::uint8_t { k_no_cap = 0, k_arrowhead = 1 };

  Line(const glm::vec3& from, const glm::vec3& to, std::uint8_t style, const glm::vec4& colour,
       const glm::vec3& normal, std::uint8_t layer, float width)
      : Annotation(Kind::line, layer),
        m_from(from),
        m_to(to),
        m_normal(normal),
        m_half_width(width / 2.0f),
        m_style(style),
        m_colour(colour) {}

  glm::vec3 m_from;
  glm::vec3 m_to;
  glm::vec3 m_normal;
  float m_half_width;
  float m_texture_repeat = 1.0f;
  std::uint8_t m_style;
  std::uint8_t m_start_cap = k_no_cap;
  std::uint8_t m_end_cap = k_no_cap;
  glm::vec4 m_colour;
};

// A handle: one of the five handle models under a placement.
class Dummy : public Annotation {
 public:
  Dummy(const glm::mat4& placement, int model, std::uint8_t layer)
      : Annotation(Kind::dummy, layer), m_placement(placement), m_model(model) {}

  glm::mat4 m_placement;
  int m_model;
};

// The unit square (+-0.5 in the matrix's x-y plane), filled.
class Rectangle : public Annotation {
 public:
  Rectangle(const glm::vec4& colour, const glm::mat4& placement, std::uint8_t layer)
      : Annotation(Kind::rectangle, layer), m_colour(colour), m_placement(placement) {}

  glm::vec4 m_colour;
  glm::mat4 m_placement;
};

// A band along a horizontal circular arc around the centre, from the start
// point's radius, in `segments` steps from the start angle over the sweep
// (degrees, measured from +x towards +z).
class Arc : public Annotation {
 public:
  Arc(const glm::vec4& colour, float width, const glm::vec3& centre, const glm::vec3& start_point, float sweep,
      int segments, const glm::vec3& normal, float start_angle, std::uint8_t layer)
      : Annotation(Kind::arc, layer),
        m_colour(colour),
        m_width(width),
        m_centre(centre),
        m_start_point(start_point),
        m_sweep(sweep),
        m_segments(segments),
        m_normal(normal),
        m_start_angle(start_angle) {}

  glm::vec4 m_colour;
  float m_width;
  glm::vec3 m_centre;
  glm::vec3 m_start_point;
  float m_sweep;
  int m_segments;
  glm::vec3 m_normal;
  float m_start_angle;
};

// A door leaf's swing; never queued as such: `push_opening` expands it.
class OpeningAnnotation : public Annotation {
 public:
  OpeningAnnotation() : Annotation(Kind::opening, k_scene_layer) {}

  glm::vec3 m_hinge{0.0f};
  glm::vec3 m_open_end{0.0f};
  float m_start_angle = 0.0f;
  float m_sweep = 0.0f;
  int m_direction = 0;  // 0 the swing, 1 its mirror through the hinge, 2 both
  int m_selected = 0;
};

// UTF-8 to UTF-16 units; code points above U+FFFF become surrogate pairs and
// malformed bytes become U+FFFD.
std::u16string utf8_to_utf16(std::string_view utf8);

}  // namespace annotation
