attribute vec4 aPosition;
attribute vec2 aTexCoord0;
uniform mat4 uProjectionViewWorldMatrix;
varying vec2 vTexCoord;

void main() {
  vTexCoord = aTexCoord0;
  gl_Position = uProjectionViewWorldMatrix * aPosition;
}
