// Line comment with "quotes"
/// Doc comment
import gleam/io
import gleam/int

pub type Shape {
  Circle(radius: Float)
  Square(side: Float)
}

@deprecated("use area2")
pub fn area(shape: Shape) -> Float {
  case shape {
    Circle(r) -> 3.14 *. r *. r
    Square(s) -> s *. s
  }
}

pub fn main() {
  let n = 0xFF + 0b1010 + 0o17 + 1_000
  io.println("Hello \"q\" \u{1F600} " <> int.to_string(n))
}
