#!/usr/bin/env node
// Line comment with a "quote"
/* Block comment
   over two lines */
import { readFile } from "node:fs/promises";

const re = /ab+c\/[a-z/]+/gi, half = total / 2 / count;
const hex = 0xFF_FF, big = 123n, oct = 0o17, bin = 0b1010, exp = 1.5e-10, frac = .25;
let s = "double \"quoted\"\n" + 'single \x41\u{1F600}';
const t = `template ${user.name + `inner ${depth}`} and ${ { a: 1 }.a } \` done`;
const multi = `first line
second ${value} line`;

export default class Point extends Base {
  #secret = null;
  @logged static create(x = undefined) {
    if (x instanceof Point && typeof x !== "object") return new Point(x.#secret);
    return this.items.filter((i) => i.default).map(Math.round) / 3;
  }
  async *gen() { yield await Promise.resolve(true); }
}
console.log(s.replace(/\s+/g, " "), arr[0] / 2, (a) / b);
