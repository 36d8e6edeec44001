// One Jacobi sweep of the v-direction edge field gv on a level of side u_rez.
//
// Texel (i, j) of gv, 0 <= j < N - 1, is the edge from f(i, j) to f(i, j + 1); its rgb is the wanted
// difference f(i, j + 1) - f(i, j), its alpha the state as in f (1 fixed, 0.5 free with a value, 0
// free without one). An edge between two fixed f texels is fixed to their difference; a drawn edge
// (alpha 1) keeps its value; every other edge takes the mean of its neighbours on the gv grid (a
// membrane over the edges), only neighbours with a value taking part.
#version 150 compatibility

uniform sampler2DRect u_texture_f;   // N x N
uniform sampler2DRect u_texture_gv;  // N x (N - 1)
uniform float u_rez;                 // N

vec3 ref_value;
vec3 sum;
float count;

void take(vec4 g) {
    if (g.a < 0.25) return;
    if (count == 0.0) ref_value = g.rgb;
    sum += g.rgb - ref_value;
    count += 1.0;
}

void main() {
    ivec2 e = ivec2(gl_FragCoord.xy);
    int n = int(u_rez);
    vec4 f0 = texelFetch(u_texture_f, e);
    vec4 f1 = texelFetch(u_texture_f, e + ivec2(0, 1));
    if (f0.a > 0.75 && f1.a > 0.75) {
        gl_FragColor = vec4(f1.rgb - f0.rgb, 1.0);
        return;
    }
    vec4 g = texelFetch(u_texture_gv, e);
    if (g.a > 0.75) {
        gl_FragColor = g;
        return;
    }
    ref_value = vec3(0.0);
    sum = vec3(0.0);
    count = 0.0;
    if (e.x + 1 < n) take(texelFetch(u_texture_gv, e + ivec2(1, 0)));
    if (e.x > 0) take(texelFetch(u_texture_gv, e - ivec2(1, 0)));
    if (e.y + 2 < n) take(texelFetch(u_texture_gv, e + ivec2(0, 1)));
    if (e.y > 0) take(texelFetch(u_texture_gv, e - ivec2(0, 1)));
    gl_FragColor = count > 0.0 ? vec4(ref_value + sum / count, 0.5) : g;
}
