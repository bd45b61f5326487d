uniform sampler2D uDiffuseMap;

varying mediump vec2 vTexCoord0;
varying lowp vec4 vColour;

void main() {
  gl_FragColor = texture2D(uDiffuseMap, vTexCoord0) * vColour;
}
