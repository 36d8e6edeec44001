// Prolongation of one field from a level of side M into the next finer one, of side N (M = N / 2).
//
// A fixed fine texel keeps its value. Every other fine texel takes the coarse field, interpolated
// bilinearly at its own position, from the coarse texels that have a value (alpha above 0); without
// any it keeps what it had. Positions in fine texel units, the square being [0, N) and r = N / M as in
// the restriction: fine f texel i has its centre at i + 0.5, coarse texel k at (k + 0.5) r; a fine gu
// edge i sits at i + 1 along u, a coarse one k at (k + 1) r (gv alike along v). A coarse difference
// spans r fine steps, so gu and gv are divided by r. The fine texture's shape tells gu (narrower
// than high) from gv.
#version 150 compatibility

uniform sampler2DRect u_texture_H;  // the finer level's current copy of the field
uniform sampler2DRect u_texture_L;  // the coarser level's current copy of the same field
uniform int u_isGradient;           // 0 for f, 1 for gu and gv

void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec4 fine = texelFetch(u_texture_H, p);
    if (fine.a > 0.75) {
        gl_FragColor = fine;
        return;
    }
    ivec2 size = textureSize(u_texture_H);
    bool is_gu = u_isGradient != 0 && size.x < size.y;
    bool is_gv = u_isGradient != 0 && !is_gu;
    int n = is_gu ? size.y : size.x;
    float r = float(n) / float(n / 2);
    vec2 at = (vec2(p) + 0.5) / r - 0.5;  // position in coarse texel indices
    if (is_gu) at.x = (float(p.x) + 1.0) / r - 1.0;
    if (is_gv) at.y = (float(p.y) + 1.0) / r - 1.0;
    float scale = u_isGradient != 0 ? 1.0 / r : 1.0;

    ivec2 last = textureSize(u_texture_L) - ivec2(1);
    ivec2 c0 = ivec2(floor(at));
    vec2 t = at - vec2(c0);
    float weight = 0.0;
    vec3 ref_value = vec3(0.0), sum = vec3(0.0);
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            vec4 v = texelFetch(u_texture_L, clamp(c0 + ivec2(dx, dy), ivec2(0), last));
            float w = (dx == 1 ? t.x : 1.0 - t.x) * (dy == 1 ? t.y : 1.0 - t.y);
            if (v.a < 0.25 || w <= 0.0) continue;
            if (weight == 0.0) ref_value = v.rgb;
            sum += w * (v.rgb - ref_value);
            weight += w;
        }
    gl_FragColor = weight > 0.0 ? vec4(scale * (ref_value + sum / weight), 0.5) : fine;
}
