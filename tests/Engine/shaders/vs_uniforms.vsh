// Uniforms of every reflected type, all in use so that none is optimised away.
attribute vec4 aPosition;
uniform mat4 uWorldMatrix;
uniform vec3 uViewPosition;
uniform float uShininess;
uniform bool uFlag;
varying vec3 vColour;

void main() {
  vColour = uFlag ? uViewPosition : vec3(uShininess);
  gl_Position = uWorldMatrix * aPosition;
}
