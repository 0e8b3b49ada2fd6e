-- Line comment with "quotes"
/- Block /- nested -/ comment -/
/-- Doc comment -/
namespace Demo

structure Point where
  x : Nat
  y : Nat
deriving Repr

@[simp] theorem add_zero' (n : Nat) : n + 0 = n := by
  rfl

def greet (name : String) : IO Unit := do
  let n := 0x1F + 42
  let c := 'x'
  IO.println s!"Hello {name} \"q\" {n}"

end Demo
