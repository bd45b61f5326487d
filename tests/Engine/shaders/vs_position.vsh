// Position through the combined matrix.
attribute vec4 aPosition;
uniform mat4 uProjectionViewWorldMatrix;

void main() {
  gl_Position = uProjectionViewWorldMatrix * aPosition;
}
