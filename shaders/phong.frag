// Phong shading under a headlight at the eye: ambient, diffuse and a white highlight over a base
// colour that is the vertex colour, or the texel of u_texture where v_textured is 1.
#version 120

uniform sampler2D u_texture;

varying vec3 v_position;
varying vec3 v_normal;
varying float v_textured;

const float kAmbient = 0.3;
const float kDiffuse = 0.7;
const float kSpecular = 0.25;
const float kShininess = 32.0;

void main() {
    vec3 n = normalize(v_normal);
    // Faces seen from behind (drawn when culling is off) are lit like their front.
    if (!gl_FrontFacing) n = -n;
    vec3 to_eye = normalize(-v_position);
    // With the light at the eye the half vector is the view vector itself.
    float diffuse = max(dot(n, to_eye), 0.0);
    float specular = pow(diffuse, kShininess);

    vec3 texel = texture2D(u_texture, gl_TexCoord[0].st).rgb;
    vec3 base = mix(gl_Color.rgb, texel, clamp(v_textured, 0.0, 1.0));
    vec3 lit = base * (kAmbient + kDiffuse * diffuse) + vec3(kSpecular * specular);
    gl_FragColor = vec4(lit, gl_Color.a);
}
