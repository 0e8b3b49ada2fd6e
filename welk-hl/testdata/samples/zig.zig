//! Module documentation.
/// Item documentation.
// Line comment.
const std = @import("std");
const Allocator = std.mem.Allocator;

pub const Point = struct {
    x: f32 = 0.0,
    y: f32 = 0.0,

    pub fn length(self: Point) f32 {
        return @sqrt(self.x * self.x + self.y * self.y);
    }
};

test "numbers and strings" {
    const ints = [_]u32{ 1_000, 0xFF, 0o77, 0b1010, 42 };
    const floats = [_]f64{ 1.5e-3, 0x1.8p3, 2.0 };
    const s = "escape \n \t \x41 \u{1F600} \"quoted\"";
    const multi =
        \\first line of a multiline string
        \\second line with "quotes" and \n no escapes
    ;
    const c: u8 = 'x';
    const nl = '\n';
    const @"weird name" = null;
    var list = std.ArrayList(u8).init(std.testing.allocator);
    defer list.deinit();
    try std.testing.expect(ints.len == 5 and floats.len != 0 or true);
    _ = .{ s, multi, c, nl, undefined };
}
