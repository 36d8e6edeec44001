// Restriction of one field from a level of side N into the next coarser level (side N / 2).
//
// Coarse f texel (k, l) covers the fine texels 2k, 2k + 1 by 2l, 2l + 1: it is fixed when one of
// them is (the mean of the fixed ones), else the mean of those with a value, else without a value.
// A coarse edge spans two fine steps, so gu (k, l) is the difference from the coarse centre 2k + 0.5
// to 2k + 2.5 (fine texel units): twice the mean of fine gu 2k, 2k + 1, 2k + 2 (weights 1/2, 1, 1/2)
// over rows 2l and 2l + 1, with the same choice of which texels count; gv alike, transposed. The
// texture's own shape tells gu (narrower than high) from gv.
#version 150 compatibility

uniform sampler2DRect u_texture;  // the finer level's current copy of the field
uniform int u_isGradient;         // 0 for f, 1 for gu and gv

float fixed_weight, known_weight;
vec3 fixed_ref, fixed_sum, known_ref, known_sum;

void take(ivec2 t, float w) {
    vec4 v = texelFetch(u_texture, t);
    if (v.a > 0.75) {
        if (fixed_weight == 0.0) fixed_ref = v.rgb;
        fixed_sum += w * (v.rgb - fixed_ref);
        fixed_weight += w;
    } else if (v.a > 0.25) {
        if (known_weight == 0.0) known_ref = v.rgb;
        known_sum += w * (v.rgb - known_ref);
        known_weight += w;
    }
}

void main() {
    ivec2 k = ivec2(gl_FragCoord.xy);
    ivec2 c = 2 * k;
    fixed_weight = 0.0;
    known_weight = 0.0;
    fixed_ref = fixed_sum = known_ref = known_sum = vec3(0.0);
    float scale = 1.0;
    if (u_isGradient == 0) {
        take(c, 1.0);
        take(c + ivec2(1, 0), 1.0);
        take(c + ivec2(0, 1), 1.0);
        take(c + ivec2(1, 1), 1.0);
    } else {
        scale = 2.0;
        ivec2 size = textureSize(u_texture);
        ivec2 along = size.x < size.y ? ivec2(1, 0) : ivec2(0, 1);
        ivec2 across = ivec2(1, 1) - along;
        for (int r = 0; r < 2; ++r) {
            ivec2 row = c + r * across;
            take(row, 0.5);
            take(row + along, 1.0);
            take(row + 2 * along, 0.5);
        }
    }
    if (fixed_weight > 0.0)
        gl_FragColor = vec4(scale * (fixed_ref + fixed_sum / fixed_weight), 1.0);
    else if (known_weight > 0.0)
        gl_FragColor = vec4(scale * (known_ref + known_sum / known_weight), 0.5);
    else
        gl_FragColor = vec4(0.0);
}
