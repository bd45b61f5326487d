// Soft bands (wall halos and drop shadows, room borders), coloured per vertex.
attribute vec4 aPosition;
attribute vec4 aColour;

uniform mat4 uProjectionViewWorldMatrix;

varying lowp vec4 vColour;

void main() {
  vColour = aColour;
  gl_Position = uProjectionViewWorldMatrix * vec4(aPosition.xyz, 1.0);
}
