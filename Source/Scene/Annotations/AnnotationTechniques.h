#pragma once
// The appearance ids the annotation batches draw with (registered with the
// plan scene's techniques).
namespace annotation {

inline constexpr int k_technique_tex_colour_blend = 36;  // "AnnotationTexColorBlend": lines, arcs, labels
inline constexpr int k_technique_colour_blend = 37;      // "AnnotationColorBlend": rectangles

}  // namespace annotation
