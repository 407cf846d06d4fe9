// tint: the terminal's text in a warmer colour, as much as "strength" says.
// @layer content
#version 330 core

in vec2 v_texcoord;
out vec4 frag_color;

uniform sampler2D u_input;
uniform float u_strength = 0.6;  // @param u_strength 0 1 0.05

void main() {
    vec4 pixel = texture(u_input, v_texcoord);
    vec3 warm = pixel.rgb * vec3(1.0, 0.75, 0.45);
    frag_color = vec4(mix(pixel.rgb, warm, u_strength), pixel.a);
}
