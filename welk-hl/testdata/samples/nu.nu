#!/usr/bin/env nu
# A comment line
def greet [name: string, --loud (-l)] {
    let greeting = $"Hello, ($name | str upcase)! (1 + 2)"
    if $loud { print ($greeting + "!!") } else { print $greeting }
}

let size = 10kb + 1.5mb
let wait = 5sec
let items = [1 2 3] | each {|x| $x * 2 } | where $it > 2
let raw = r#'raw 'quoted' text'#
let path = 'C:\single\quoted'
let cmd = `backtick command`
let esc = "tab\there \"quoted\" \u{1F600}"
mut total = 0x1F
for i in 0..10 { $total += $i }
ls | where size > 1mb and name =~ '\.rs$' | sort-by modified
let ok = true or not false
