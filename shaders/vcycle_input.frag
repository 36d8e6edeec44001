// Boundary values of the offset field, drawn along the paint boundary loops into the finest level.
//
// Each fragment writes the texel under it: its centre p = gl_FragCoord * u_spacing in the parameter
// square (the f, gu and gv passes map texel column i to [i, i + 1) * u_spacing alike). The offset
// there is D(p) = target(p) - source(p), or target(p) alone while the membrane test is on (the field
// is then the pasted surface itself). u_mode 0 writes D(p) into f; 1 writes D(p + (s, 0)) - D(p), the
// difference across the edge to the right, into gu; 2 writes D(p + (0, s)) - D(p) into gv. Alpha 1
// marks a fixed value. Where either position texture does not cover a point it needs (alpha below
// 0.5), nothing is written and the texel stays free. Look-ups are clamped to the texel centres
// inside the square, since the position textures repeat at their edges. A difference is written only
// where neither position texture steps farther than u_max_step across the texel: a longer step is a
// jump to another sheet of a folded map or across a tear, whose difference the surface does not
// have, and which would push the field far past its boundary values.
#version 150 compatibility

uniform sampler2D u_texture_src;  // deformed source position per texel, alpha 1 where the patch covers
uniform sampler2D u_texture_tgt;  // target position per texel, alpha 1 where the target covers
uniform float u_spacing;          // 1 / N
uniform int u_mode;               // 0 f, 1 gu, 2 gv
uniform int u_dbg_test_membrane;  // 1: the target positions themselves, not the offset
uniform float u_max_step;         // the longest step of a position texture across a texel taken as a slope

bool offset_at(vec2 uv, out vec3 d, out vec3 s_at, out vec3 t_at) {
    uv = clamp(uv, vec2(0.5 * u_spacing), vec2(1.0 - 0.5 * u_spacing));
    vec4 s = texture2D(u_texture_src, uv);
    vec4 t = texture2D(u_texture_tgt, uv);
    s_at = s.rgb;
    t_at = t.rgb;
    d = u_dbg_test_membrane != 0 ? t.rgb : t.rgb - s.rgb;
    return s.a >= 0.5 && t.a >= 0.5;
}

void main() {
    vec2 p = gl_FragCoord.xy * u_spacing;
    vec3 d0, s0, t0;
    if (!offset_at(p, d0, s0, t0)) discard;
    if (u_mode == 0) {
        gl_FragColor = vec4(d0, 1.0);
        return;
    }
    vec3 d1, s1, t1;
    if (!offset_at(p + (u_mode == 1 ? vec2(u_spacing, 0.0) : vec2(0.0, u_spacing)), d1, s1, t1)) discard;
    if (length(s1 - s0) > u_max_step || length(t1 - t0) > u_max_step) discard;
    gl_FragColor = vec4(d1 - d0, 1.0);
}
