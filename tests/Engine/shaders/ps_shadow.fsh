precision mediump float;
uniform float uShadowIntensity;

void main() {
  gl_FragColor = vec4(uShadowIntensity);
}
