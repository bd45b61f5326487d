// One colour for the whole item: the material's diffuse colour.
attribute vec4 aPosition;

uniform mat4 uProjectionViewWorldMatrix;
uniform vec4 uDiffuseColour;

varying lowp vec4 vColour;

void main() {
  vColour = uDiffuseColour;
  gl_Position = uProjectionViewWorldMatrix * aPosition;
}
