precision mediump float;
uniform sampler2D uDiffuseMap;
uniform vec4 uDiffuseColour;
varying vec3 vColour;

void main() {
  gl_FragColor = texture2D(uDiffuseMap, vColour.xy) * uDiffuseColour;
}
