// Only builds with TEST_RED defined in front, which proves the defines arrive.
precision mediump float;

#ifndef TEST_RED
#error TEST_RED is not defined
#endif

void main() {
  gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0);
}
