// Line comment
(* Block (* nested *) comment *)
/// Doc comment
module Demo.Shapes

open System

[<Struct>]
type Shape<'T> =
    | Circle of radius: float
    | Square of side: float

let area shape =
    match shape with
    | Circle r -> Math.PI * r ** 2.0
    | Square s -> s * s

[<EntryPoint>]
let main argv =
    let n = 0xFF + 0b1010 + 0o17 + 1_000 + 42L |> int
    let c = 'x' in let nl = '\n'
    let s = "tab\t \"q\"" + @"C:\path ""quoted""" + """triple "q" \n"""
    let i = $"Value {n + 1} and {{braces}} {s.Length}"
    if n % 2 = 0 && not (String.IsNullOrEmpty s) then printfn "%d %s" n i
    0
