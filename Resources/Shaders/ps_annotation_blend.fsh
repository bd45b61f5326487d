// Vertex colour, times the line texture or the glyph atlas with DIFFUSE0.
precision mediump float;

#ifdef DIFFUSE0
uniform sampler2D uDiffuseMap;
varying mediump vec2 vTexCoord0;
#endif

varying lowp vec4 vColour;

void main() {
  vec4 colour = vColour;
#ifdef DIFFUSE0
  colour *= texture2D(uDiffuseMap, vTexCoord0);
#endif
  // Gaps of dashes and around glyphs leave what lies below untouched.
  if (colour.a < 0.004) discard;
  gl_FragColor = colour;
}
