// Line comment
/* Block comment */
/**
 * Doc comment with {@link String} and @param tags.
 */
package org.example.demo;

import java.util.*;

@FunctionalInterface
public sealed interface Shape permits Circle, Square {
    double area();
}

public final class Demo<T extends Comparable<T>> {
    private static final long BIG = 0x7FFF_FFFFL + 0b1010 + 017 + 1_000_000;
    private final double ratio = 1.5e-3d + .5f + 0x1.8p1 + 3D;
    private char c = '\n', q = '\'', u = '\u0041';

    @Override
    public String toString() {
        String s = "tab\there \"quoted\" \123";
        String block = """
            Text block with "quotes" and \
            a continued line \t
            """;
        var list = new ArrayList<Integer>();
        if (s instanceof String str && !str.isEmpty()) {
            return switch (list.size()) {
                case 0 -> "none";
                default -> { yield String.valueOf(ratio / 2); }
            };
        }
        return this.ratio > 0 ? null : s.length() + "";
    }

    record Point(int x, int y) {}
}
