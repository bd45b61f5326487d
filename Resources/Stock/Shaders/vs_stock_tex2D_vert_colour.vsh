// A texture tinted by the vertex colour.
attribute vec4 aPosition;
attribute vec2 aTexCoord0;
attribute vec4 aColour;

uniform mat4 uProjectionViewWorldMatrix;

varying mediump vec2 vTexCoord0;
varying lowp vec4 vColour;

void main() {
  vTexCoord0 = aTexCoord0;
  vColour = aColour;
  gl_Position = uProjectionViewWorldMatrix * aPosition;
}
