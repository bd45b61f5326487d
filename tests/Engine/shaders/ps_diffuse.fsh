precision mediump float;
uniform vec4 uDiffuseColour;

void main() {
  gl_FragColor = uDiffuseColour;
}
