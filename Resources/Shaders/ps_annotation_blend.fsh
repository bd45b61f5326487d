// Vertex colour, times the line texture or the glyph atlas with DIFFUSE0;
// with HALO too, times the atlas's halo coverage.
precision mediump float;

#ifdef DIFFUSE0
uniform sampler2D uDiffuseMap;
varying mediump vec2 vTexCoord0;
#endif

varying lowp vec4 vColour;

void main() {
  vec4 colour = vColour;
#ifdef DIFFUSE0
  // The glyph atlas and the line texture hold white premultiplied by its
  // coverage, and blending takes straight alpha: only the coverage scales,
  // or a light colour would darken at every edge. The atlas keeps each
  // glyph's halo in red.
  vec4 texel = texture2D(uDiffuseMap, vTexCoord0);
#ifdef HALO
  colour.a *= texel.r;
#else
  colour.a *= texel.a;
#endif
#endif
  // Gaps of dashes and around glyphs leave what lies below untouched.
  if (colour.a < 0.004) discard;
  gl_FragColor = colour;
}
