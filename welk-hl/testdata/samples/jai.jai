// Line comment
/* Block /* nested */ comment */
#import "Basic";
#load "helpers.jai";

Vector2 :: struct {
    x: float32;
    y: float32 = 1.0;
}

square :: (x: int) -> int { return x * x; }

main :: () {
    count := 0x10 + 42 + 1_000;
    ratio: float64 = 2.5e-3;
    name := "escape \t \"quoted\" \x41";
    text := #string DONE
Raw text with "quotes" and \n kept.
DONE
    for i: 0..count-1 {
        if i == 3 continue;
        print("% squared is %\n", it, square(i));
    }
    defer free(name);
    #if OS == .LINUX { print("linux\n"); }
    ok := true && !false;
    ptr: *Vector2 = null;
    using v := Vector2.{1, 2};
    n := cast(int) ratio + xx count;
}
