precision mediump float;
uniform sampler2D uDiffuseMap;
uniform vec4 uDiffuseColour;
varying vec2 vTexCoord;

void main() {
  gl_FragColor = texture2D(uDiffuseMap, vTexCoord) * uDiffuseColour;
}
