// Lit surface of the 3-D views. Takes the fixed-function position, normal, colour and texture
// coordinate 0 as they are given between glBegin and glEnd (or replayed from a display list), and
// a_textured (0.0: the plain colour, 1.0: the texture on unit 0) per vertex.
#version 120

attribute float a_textured;

varying vec3 v_position;  // eye space
varying vec3 v_normal;    // eye space, not normalised
varying float v_textured;

void main() {
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    v_position = eye.xyz;
    v_normal = gl_NormalMatrix * gl_Normal;
    v_textured = a_textured;
    gl_FrontColor = gl_Color;
    gl_BackColor = gl_Color;
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = gl_ProjectionMatrix * eye;
}
