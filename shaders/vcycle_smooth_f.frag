// One Jacobi sweep of the offset field f on a level of side u_rez.
//
// Texel (i, j) of f holds the offset in rgb and its state in alpha: 1 fixed (a boundary value, kept
// as it is), 0.5 free with a value, 0 free without one yet (its rgb means nothing). A free texel p
// solves  sum over its grid neighbours q of (f_q - f_p - g_pq) = 0, where g_pq is the wanted
// difference f_q - f_p across the edge: gu(i, j) to the right, -gu(i - 1, j) to the left, gv(i, j)
// above, -gv(i, j - 1) below. With dbg_without_derivatives set, g is 0 (a membrane). Neighbours
// outside the square are left out (no flux through the square's edges). Only neighbours with a
// value take part, so a level that starts without values fills in from its fixed texels.
#version 150 compatibility

uniform sampler2DRect u_texture_f;   // N x N
uniform sampler2DRect u_texture_gu;  // (N - 1) x N
uniform sampler2DRect u_texture_gv;  // N x (N - 1)
uniform float u_rez;                 // N
uniform int dbg_without_derivatives;

vec3 ref_value;
vec3 sum;
float count;

// Sums relative to the first value taken, so that equal values give that value exactly.
void take(vec4 f_q, vec3 g_pq) {
    if (f_q.a < 0.25) return;
    vec3 value = f_q.rgb - g_pq;
    if (count == 0.0) ref_value = value;
    sum += value - ref_value;
    count += 1.0;
}

void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    int n = int(u_rez);
    vec4 f_p = texelFetch(u_texture_f, p);
    if (f_p.a > 0.75) {
        gl_FragColor = f_p;
        return;
    }
    float use_g = dbg_without_derivatives != 0 ? 0.0 : 1.0;
    ref_value = vec3(0.0);
    sum = vec3(0.0);
    count = 0.0;
    if (p.x + 1 < n) take(texelFetch(u_texture_f, p + ivec2(1, 0)), use_g * texelFetch(u_texture_gu, p).rgb);
    if (p.x > 0) take(texelFetch(u_texture_f, p - ivec2(1, 0)), -use_g * texelFetch(u_texture_gu, p - ivec2(1, 0)).rgb);
    if (p.y + 1 < n) take(texelFetch(u_texture_f, p + ivec2(0, 1)), use_g * texelFetch(u_texture_gv, p).rgb);
    if (p.y > 0) take(texelFetch(u_texture_f, p - ivec2(0, 1)), -use_g * texelFetch(u_texture_gv, p - ivec2(0, 1)).rgb);
    gl_FragColor = count > 0.0 ? vec4(ref_value + sum / count, 0.5) : f_p;
}
