// Debug view: world-space normals mapped from [-1, 1] to colours.
attribute vec4 aPosition;
attribute vec3 aNormal;

uniform mat4 uProjectionViewWorldMatrix;
uniform mat4 uWorldMatrix;

varying mediump vec3 vNormal;

void main() {
  vNormal = (uWorldMatrix * vec4(aNormal, 0.0)).xyz;
  gl_Position = uProjectionViewWorldMatrix * aPosition;
}
