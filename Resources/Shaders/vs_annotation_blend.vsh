// Annotations: dimension lines, labels, rectangles and arcs. The fourth
// component of the position is not homogeneous: 1 for items drawn in the
// scene, 0 for items of the second layer, which are drawn in front of
// everything.
attribute vec4 aPosition;
attribute vec4 aColour;
#ifdef DIFFUSE0
attribute vec2 aTexCoord0;
varying mediump vec2 vTexCoord0;
#endif

uniform mat4 uProjectionViewWorldMatrix;

varying lowp vec4 vColour;

void main() {
  vColour = aColour;
#ifdef DIFFUSE0
  vTexCoord0 = aTexCoord0;
#endif
  vec4 position = uProjectionViewWorldMatrix * vec4(aPosition.xyz, 1.0);
  if (aPosition.w < 0.5) position.z = -0.999 * position.w;
  gl_Position = position;
}
