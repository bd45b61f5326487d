// The band's vertex colour times the material's colour. With BLENDING the
// band fades out as the view turns from the plan to 3D.
precision mediump float;

uniform vec4 uDiffuseColour;
#ifdef BLENDING
uniform float uBlend;
#endif

varying lowp vec4 vColour;

void main() {
  vec4 colour = vColour * uDiffuseColour;
#ifdef BLENDING
  colour.a *= 1.0 - clamp(uBlend, 0.0, 1.0);
#endif
  gl_FragColor = colour;
}
