#version 450 core
// Line comment
/* Block
   comment */
#define PI 3.14159265
layout(location = 0) in vec3 vNormal;
layout(binding = 1) uniform sampler2D uTexture;
out vec4 fragColor;

struct Light { vec3 dir; float power; };
uniform Light uLight;

float shade(in vec3 n, const Light l)
{
    return max(dot(normalize(n), -l.dir), 0.0) * l.power;
}

void main()
{
    highp vec2 uv = gl_FragCoord.xy / vec2(800.0, 600.0);
    vec4 tex = texture(uTexture, uv);
    int count = 0x10 + 3u + int(1e-3f);
    double d = 2.5lf;
    if (tex.a < .5) discard;
    fragColor = vec4(tex.rgb * shade(vNormal, uLight), 1.0);
}
