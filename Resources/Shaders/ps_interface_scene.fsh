// The 3D view, opaque.
uniform sampler2D uDiffuseMap;

varying mediump vec2 vTexCoord0;

void main() {
  gl_FragColor = vec4(texture2D(uDiffuseMap, vTexCoord0).rgb, 1.0);
}
