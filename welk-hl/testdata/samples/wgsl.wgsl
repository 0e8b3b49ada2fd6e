// Line comment
/* Block /* nested */ comment */
struct VertexOut {
    @builtin(position) position: vec4<f32>,
    @location(0) color: vec3f,
};

@group(0) @binding(0) var<uniform> scale: f32;
@group(0) @binding(1) var<storage, read_write> data: array<u32>;

const PI: f32 = 3.14159;
override count: u32 = 64u;

@vertex
fn vs_main(@builtin(vertex_index) index: u32) -> VertexOut {
    var out: VertexOut;
    let x = f32(i32(index) - 1) * 0.5f + 1e-3 + 0x1Fu + 2i + 1.5h;
    out.position = vec4<f32>(x * scale, 0.0, 0.0, 1.0);
    out.color = vec3f(1.0, 0.0, 0.0);
    return out;
}

@compute @workgroup_size(64)
fn cs_main(@builtin(global_invocation_id) id: vec3<u32>) {
    if (id.x >= arrayLength(&data)) { return; }
    loop { break; }
    data[id.x] = data[id.x] * 2u;
}
