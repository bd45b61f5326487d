// The interface over the 3D view. Its texels are cairo's words: blue,
// green, red, alpha in memory, colours premultiplied; the blending takes
// straight alpha.
uniform sampler2D uDiffuseMap;

varying mediump vec2 vTexCoord0;

void main() {
  mediump vec4 texel = texture2D(uDiffuseMap, vTexCoord0).bgra;
  if (texel.a <= 0.0) discard;
  gl_FragColor = vec4(texel.rgb / texel.a, texel.a);
}
