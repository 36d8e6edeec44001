// Restriction of one field from a level of side N into the next coarser level, of side M = N / 2.
//
// Positions are in fine texel units along each axis, the square being [0, N): fine texel i spans
// [i, i + 1), coarse texel k spans [k r, (k + 1) r) with r = N / M (2, or a little more for an odd N).
// Coarse f texel (k, l) takes the fine texels whose centres lie in its span: it is fixed when one of
// them is (the mean of the fixed ones), else the mean of those with a value, else it has none.
// A coarse gu edge spans the coarse centres (k + 0.5) r to (k + 1.5) r: its difference is the sum of
// the fine gu edges (each from centre i + 0.5 to i + 1.5) weighted by how much of them lies in that
// span, over the rows whose centres lie in coarse row l's span, taken from the same choice of texels
// as for f; gv alike, transposed. The texture's own shape tells gu (narrower than high) from gv.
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

// First and last fine texel (inclusive) whose centre lies in [k r, (k + 1) r).
ivec2 span(int k, float r) {
    return ivec2(int(ceil(float(k) * r - 0.5)), int(ceil(float(k + 1) * r - 0.5)) - 1);
}

void main() {
    ivec2 k = ivec2(gl_FragCoord.xy);
    ivec2 size = textureSize(u_texture);
    fixed_weight = 0.0;
    known_weight = 0.0;
    fixed_ref = fixed_sum = known_ref = known_sum = vec3(0.0);
    float scale = 1.0;
    if (u_isGradient == 0) {
        int n = size.x;
        float r = float(n) / float(n / 2);
        ivec2 xs = span(k.x, r), ys = span(k.y, r);
        for (int y = ys.x; y <= ys.y; ++y)
            for (int x = xs.x; x <= xs.y; ++x) take(ivec2(x, y), 1.0);
    } else {
        bool is_gu = size.x < size.y;
        int n = is_gu ? size.y : size.x;
        float r = float(n) / float(n / 2);
        int along = is_gu ? k.x : k.y;
        ivec2 rows = span(is_gu ? k.y : k.x, r);
        float a = (float(along) + 0.5) * r, b = a + r;  // the coarse edge's span
        int first = max(int(floor(a - 1.5)), 0), last = min(int(ceil(b - 0.5)), n - 2);
        for (int j = rows.x; j <= rows.y; ++j)
            for (int i = first; i <= last; ++i) {
                float w = min(float(i) + 1.5, b) - max(float(i) + 0.5, a);
                if (w > 0.0) take(is_gu ? ivec2(i, j) : ivec2(j, i), w);
            }
        scale = r;  // a weighted mean over the span of length r, back to the sum along it
    }
    if (fixed_weight > 0.0)
        gl_FragColor = vec4(scale * (fixed_ref + fixed_sum / fixed_weight), 1.0);
    else if (known_weight > 0.0)
        gl_FragColor = vec4(scale * (known_ref + known_sum / known_weight), 0.5);
    else
        gl_FragColor = vec4(0.0);
}
