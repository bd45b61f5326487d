precision mediump float;

uniform sampler2D uGlobalTexture;

varying mediump vec2 vTexCoord0;

void main() {
  float depth = texture2D(uGlobalTexture, vTexCoord0).r;
  gl_FragColor = vec4(vec3(depth), 1.0);
}
