//! Crate documentation.
/// Item documentation.
// A line comment.
/* Block /* nested */ still a comment */
#![allow(dead_code)]

use std::collections::HashMap;

#[derive(Debug, Clone)]
pub struct Config<'a> {
    name: &'a str,
    retries: u32,
}

impl<'a> Config<'a> {
    pub const fn new(name: &'a str) -> Self {
        Self { name, retries: 3 }
    }
}

async fn numbers() -> Result<(), Box<dyn std::error::Error>> {
    let ints = [1_000u32, 0xFFu32, 0o77, 0b1010_0101, 42];
    let floats = (2.5e-3f64, 1e10, 0.5_f32, 1.0);
    let range = 0..10;
    let tuple_field = pair.0;
    'outer: loop {
        break 'outer;
    }
    Ok(())
}

fn strings() {
    let s = "escape \n \t \\ \" \x41 \u{1F600} and a
second line";
    let raw = r"raw \n";
    let hashed = r#"contains "quotes""#;
    let bytes = b"bytes\x00";
    let raw_bytes = br##"a "# inside"##;
    let c = c"C string";
    let chars = ['a', '\n', '\'', '\u{e9}', 'é', b'x', b'\\'];
    println!("{} {:?}", s, Some(chars));
    let map: HashMap<String, Vec<Option<i64>>> = HashMap::new();
    vec![1, 2, 3].iter().map(|x| x * 2).collect::<Vec<_>>();
}

#[cfg(feature = "x")]
#[doc = "x]y"]
#[cfg_attr(test, derive(
    PartialEq, // across lines
))]
struct Flags;
