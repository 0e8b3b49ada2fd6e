(* Comment (* nested *) with "a string" inside *)
(** Doc comment *)
open Printf

type 'a tree = Leaf | Node of 'a tree * 'a * 'a tree [@@deriving show]

let rec size = function
  | Leaf -> 0
  | Node (l, _, r) -> size l + 1 + size r

let () =
  let n = 0xFF + 0b1010 + 0o17 + 1_000_000 + 42L |> Int64.to_int in
  let f = 1.5e-3 *. 2. in
  let c = 'x' and nl = '\n' and q = '\'' in
  let s = "tab\t \"quoted\" \065" ^ {|raw \n "text"|} ^ {id|has |} inside|id} in
  if n mod 2 = 0 && not (String.length s > 3) then printf "%d %f %c\n" n f c
  else ignore [%ext payload]
