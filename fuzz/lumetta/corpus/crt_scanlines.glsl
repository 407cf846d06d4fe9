// @layer content
// CRT scanlines with a slight curvature.
// @param u_strength 0 1 0.05
// @param u_curvature 0.0 0.25
// @param u_lines 100 2000 +10
#version 330 core
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_texture;
uniform vec2 u_resolution;
uniform float u_time;
uniform float u_strength;   // @param min=0 max=1 default=0.5 step=0.05 label="Strength"
uniform mediump float u_curvature; // @param min=0 max=0.25 default=0.08 label="Curvature"
uniform float u_lines;

vec2 curve(vec2 uv) {
    uv = uv * 2.0 - 1.0;
    vec2 offset = abs(uv.yx) / vec2(6.0, 4.0) * u_curvature * 4.0;
    uv = uv + uv * offset * offset;
    return uv * 0.5 + 0.5;
}

void main() {
    vec2 uv = curve(v_uv);
    if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) { frag_color = vec4(0.0); return; }
    vec4 c = texture(u_texture, uv);
    float line = 0.5 + 0.5 * sin(uv.y * u_lines * 3.14159);
    frag_color = vec4(c.rgb * mix(1.0, line, u_strength), c.a);
}
