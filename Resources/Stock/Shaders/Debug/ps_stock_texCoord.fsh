precision mediump float;

varying mediump vec2 vTexCoord0;

void main() {
  gl_FragColor = vec4(fract(vTexCoord0), 0.0, 1.0);
}
