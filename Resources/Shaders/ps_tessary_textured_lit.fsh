// Plan materials. In the plan view (uBlend 0) a blending technique shows its
// second texture, tinted by the second diffuse colour and unlit; in 3D
// (uBlend 1) its first texture times the diffuse colour, lit; in between it
// mixes the two.
//
// Narrower programs leave out work whose result cannot show, and draw the
// same pixels: PLAN_LOOK_ONLY when uBlend is 0, LOOK_3D_ONLY when it is 1,
// NO_SPECULAR for a black specular colour.
#if defined(BLENDING) && defined(PLAN_LOOK_ONLY)
#undef LIGHTING
#undef SHADOW
#undef SHADOW2
#endif

#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif

uniform float uBlend;

#ifdef TEXTURE0
uniform sampler2D uDiffuseMap;
#endif
#ifdef TEXTURE1
uniform sampler2D uDiffuseMap2;
#endif
#if defined(TEXTURE0) || defined(TEXTURE1)
varying mediump vec2 vTexCoord0;
#endif

#if defined(DIFFUSE0) || defined(TRANSLUCENT)
uniform vec4 uDiffuseColour;
#endif
#ifdef DIFFUSE1
uniform vec4 uDiffuseColour1;
#endif

#ifdef LIGHTING
uniform float uAmbientLevel;
uniform vec3 uSpecularColour;
uniform float uShininess;
uniform vec3 uViewPosition;
varying mediump vec3 vNormal;
varying highp vec3 vWorldPosition;
#endif

// Per map: uShadowLight xyz points towards the light, w is the light depth
// across the map's width; uShadowTexel is one texel in map coordinates.
#ifdef SHADOW
uniform sampler2D uGlobalTexture;
uniform vec4 uShadowLight;
uniform float uShadowTexel;
varying highp vec4 vShadowCoord;
#endif
#ifdef SHADOW2
uniform sampler2D uGlobalTexture2;
uniform vec4 uShadowLight2;
uniform float uShadowTexel2;
varying highp vec4 vShadowCoord2;
#endif

#ifdef CONSTANT_LIGHT
// Towards the sun: the direction the shadow camera looks along, reversed, so
// that shading and cast shadows agree.
const vec3 kToLight = vec3(-0.5, 0.70710678, 0.5);
#endif

// The colour of the selection.
const vec3 kHighlight = vec3(0.9, 0.69, 0.27);

#if defined(SHADOW) || defined(SHADOW2)
// Depth maps are plain textures here (no shadow samplers in ES 2): compare
// the fragment's light depth with the stored one at four taps two texels
// around it. Across those taps a face the light meets at a slant changes
// depth by its slope, so the bias grows with the slope; with a fixed bias
// such a face shadows itself in rings. Kept to a few texels, shadows still
// touch what casts them.
float lit_fraction(sampler2D map, vec4 coord, vec3 normal, vec4 light, float texel) {
  vec3 c = coord.xyz / coord.w;
  if (c.x <= 0.0 || c.x >= 1.0 || c.y <= 0.0 || c.y >= 1.0 || c.z >= 1.0) return 1.0;
  float facing = clamp(dot(normal, light.xyz), 0.05, 1.0);
  float slope = min(sqrt(1.0 - facing * facing) / facing, 8.0);
  // The taps and the fragment's place within its texel reach 3.6 texels
  // along the slope: 5 leaves a margin; one texel more for the precision.
  float bias = light.w * texel * (5.0 * slope + 1.0);
  float spread = 2.0 * texel;
  float lit = 0.0;
  lit += step(c.z - bias, texture2D(map, c.xy + vec2(-spread, -spread)).r);
  lit += step(c.z - bias, texture2D(map, c.xy + vec2(spread, -spread)).r);
  lit += step(c.z - bias, texture2D(map, c.xy + vec2(-spread, spread)).r);
  lit += step(c.z - bias, texture2D(map, c.xy + vec2(spread, spread)).r);
  return lit * 0.25;
}
#endif

vec4 surface() {
#if defined(TEXTURE0) && !(defined(BLENDING) && defined(PLAN_LOOK_ONLY) && defined(TEXTURE1))
  vec4 look = texture2D(uDiffuseMap, vTexCoord0);
#else
  vec4 look = vec4(1.0);
#endif
#ifdef DIFFUSE0
  look *= uDiffuseColour;
#endif
#if defined(BLENDING) && !defined(LOOK_3D_ONLY)
#ifdef TEXTURE1
  vec4 plan = texture2D(uDiffuseMap2, vTexCoord0);
#elif defined(TEXTURE0)
  vec4 plan = texture2D(uDiffuseMap, vTexCoord0);
#else
  vec4 plan = look;
#endif
#ifdef DIFFUSE1
  plan.rgb *= mix(vec3(1.0), uDiffuseColour1.rgb, uDiffuseColour1.a);
#endif
#ifdef PLAN_LOOK_ONLY
  look = plan;
#else
  look = mix(plan, look, clamp(uBlend, 0.0, 1.0));
#endif
#endif
#ifdef TRANSLUCENT
  look.a *= uDiffuseColour.a;
#endif
  return look;
}

void main() {
  vec4 colour = surface();
#ifdef LIGHTING
  float ambient = clamp(uAmbientLevel * 0.05, 0.0, 1.0);
  vec3 normal = normalize(vNormal);
#ifdef CONSTANT_LIGHT
  vec3 to_light = kToLight;
#else
  vec3 to_light = vec3(0.0, 1.0, 0.0);
#endif
  float diffuse = max(dot(normal, to_light), 0.0);
  float visible = 1.0;
#ifdef SHADOW
  visible = min(visible, lit_fraction(uGlobalTexture, vShadowCoord, normal, uShadowLight, uShadowTexel));
#endif
#ifdef SHADOW2
  visible = min(visible, lit_fraction(uGlobalTexture2, vShadowCoord2, normal, uShadowLight2, uShadowTexel2));
#endif
  vec3 light = vec3(ambient + (1.0 - ambient) * diffuse * visible);
#ifdef NO_SPECULAR
  vec3 shaded = colour.rgb * light;
#else
  vec3 to_eye = normalize(uViewPosition - vWorldPosition);
  vec3 halfway = normalize(to_light + to_eye);
  float specular = diffuse > 0.0 ? pow(max(dot(normal, halfway), 0.0), max(uShininess, 1.0)) : 0.0;
  vec3 shaded = colour.rgb * light + uSpecularColour * specular * visible;
#endif
#if defined(BLENDING) && !defined(LOOK_3D_ONLY)
  // The plan view is drawn flat.
  shaded = mix(colour.rgb, shaded, clamp(uBlend, 0.0, 1.0));
#endif
  colour.rgb = shaded;
#endif
#ifdef HIGHLIGHT
  colour.rgb = mix(colour.rgb, kHighlight, 0.45);
#endif
#ifdef OPENING_HIGHLIGHT
  // The cut volume of a selected opening, seen through.
  colour = vec4(kHighlight, 0.4);
#endif
  gl_FragColor = colour;
}
