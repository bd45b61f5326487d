// Per-vertex colour, passed through.
attribute vec4 aPosition;
attribute vec4 aColour;
uniform mat4 uProjectionViewWorldMatrix;
varying vec4 vColour;

void main() {
  vColour = aColour;
  gl_Position = uProjectionViewWorldMatrix * aPosition;
}
