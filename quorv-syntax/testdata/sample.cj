// Entry point
package demo
import std.collection.*

@Derive[Equatable]
public class Point <: Hashable {
    let x: Int64 = 0x1F_u8
    func area(): Float64 { return 3.5e2f64 }
}

main(): Int64 {
    let s = "sum ${ {x} + 1} \n" + 'c'
    let raw = ##"a "# b"## + b'x'
    /* outer /* inner */ still */
    let doc = """
        total: ${count(1)}
        """
    println(r'a', r'\u{41}', `type`, 0b1010, 1_000.5, Point(1))
}
