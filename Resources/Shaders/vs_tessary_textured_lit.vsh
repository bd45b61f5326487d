// Plan materials: walls, floors, ceilings, furniture and the ground. The
// defines in front of this text choose what the technique uses.
attribute vec4 aPosition;
attribute vec3 aNormal;
attribute vec2 aTexCoord0;

uniform mat4 uProjectionViewWorldMatrix;
uniform mat4 uWorldMatrix;

#if defined(TEXTURE0) || defined(TEXTURE1)
varying mediump vec2 vTexCoord0;
#endif

#ifdef LIGHTING
varying mediump vec3 vNormal;
varying highp vec3 vWorldPosition;
#endif

#ifdef SHADOW
uniform mat4 ulightMVP;
varying highp vec4 vShadowCoord;
#endif

#ifdef SHADOW2
uniform mat4 ulightMVP2;
varying highp vec4 vShadowCoord2;
#endif

void main() {
  vec4 position = vec4(aPosition.xyz, 1.0);
#if defined(TEXTURE0) || defined(TEXTURE1)
  vTexCoord0 = aTexCoord0;
#endif
#ifdef LIGHTING
  // Placements are rotations, translations and uniform or mirrored scales,
  // so the world matrix turns normals well enough once renormalised.
  vNormal = (uWorldMatrix * vec4(aNormal, 0.0)).xyz;
  vWorldPosition = (uWorldMatrix * position).xyz;
#endif
#ifdef SHADOW
  vShadowCoord = ulightMVP * position;
#endif
#ifdef SHADOW2
  vShadowCoord2 = ulightMVP2 * position;
#endif
  gl_Position = uProjectionViewWorldMatrix * position;
}
