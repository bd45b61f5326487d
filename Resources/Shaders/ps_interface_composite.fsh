// The interface laid over the 3D view in one pass, the window left opaque.
// The 3D view's first row is at the bottom (as GL drew it), the interface's
// at the top (as cairo drew it). The interface's texels are cairo's words:
// blue, green, red, alpha in memory, colours premultiplied.
uniform sampler2D uDiffuseMap;
uniform sampler2D uDiffuseMap2;

varying mediump vec2 vTexCoord0;

void main() {
  mediump vec3 scene = texture2D(uDiffuseMap, vTexCoord0).rgb;
  mediump vec4 overlay = texture2D(uDiffuseMap2, vec2(vTexCoord0.x, 1.0 - vTexCoord0.y)).bgra;
  gl_FragColor = vec4(overlay.rgb + scene * (1.0 - overlay.a), 1.0);
}
