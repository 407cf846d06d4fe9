/* @layer cursor */
#version 330 core
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_texture;
uniform float u_radius; // @param min=1e-3 max=1e39 step=-1 default=nan label="Radius
// @param u_pulse 2 1
// @param u_bad 0 nan 0.1
// @param
void main() {
    vec4 c = texture(u_texture, v_uv);
    frag_color = c * (1.0 + u_radius);
}
