precision mediump float;

uniform float uShadowIntensity;

void main() {
  // Colour writes are off in the shadow passes; the value only keeps the
  // uniform alive for targets that store it.
  gl_FragColor = vec4(uShadowIntensity);
}
