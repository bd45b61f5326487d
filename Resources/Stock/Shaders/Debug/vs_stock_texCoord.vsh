// Debug view: texture coordinates as red and green.
attribute vec4 aPosition;
attribute vec2 aTexCoord0;

uniform mat4 uProjectionViewWorldMatrix;

varying mediump vec2 vTexCoord0;

void main() {
  vTexCoord0 = aTexCoord0;
  gl_Position = uProjectionViewWorldMatrix * aPosition;
}
