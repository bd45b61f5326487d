// Shadow casters seen from the light: only depth is written.
attribute vec4 aPosition;
attribute vec3 aNormal;
attribute vec2 aTexCoord0;

uniform mat4 uProjectionViewWorldMatrix;

void main() {
  gl_Position = uProjectionViewWorldMatrix * aPosition;
}
