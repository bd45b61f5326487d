// A screen-filling quad: positions are already in clip space.
attribute vec4 aPosition;
attribute vec2 aTexCoord0;

varying mediump vec2 vTexCoord0;

void main() {
  vTexCoord0 = aTexCoord0;
  gl_Position = vec4(aPosition.xy, 0.0, 1.0);
}
