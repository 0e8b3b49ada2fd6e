#!/usr/bin/env python3
# A comment with "quotes" and 'apostrophes'.
"""Module docstring over
two lines with a \"quote\"."""
import os.path as osp
from typing import Optional


@dataclass
@functools.lru_cache(maxsize=None)
class Point(object):
    '''Single-quoted docstring'''
    x: int = 0x1F_FF
    y: float = 1_000.5e-3
    z = 0o17 + 0b1010 + 3j + 2.5J + .5 + 1e10

    def norm(self, other: Optional["Point"] = None) -> float:
        s = "tab\there\x41\u00e9\N{DASH}" + 'it\'s'
        r = r"C:\path\"still" + R'\d+'
        b = b"\x00bytes" + Rb'\raw' + bR"\raw"
        f = f"{self.x!r:>10} and {{braces}}" + rf'{x}\n' + F"""
multi {self.y}
"""
        u = U"unicode" + u'old'
        if self.x is not None and not False:
            return self.x @ other.y
        elif True:
            await asyncio.sleep(1)
        lambda a, *args, **kw: a ** 2 // 3 % 4
        print(len(str(s)), os.path.join("a", "b"), x.match(y), obj.class_)
        raise ValueError(...)
        return osp.norm(rb"""raw
bytes""")
