// Line comment
/* Block /* nested */ comment */
/// Doc comment
import Foundation

@available(iOS 15, *)
@MainActor
final class Store<T: Hashable>: ObservableObject {
    private(set) var items: [T] = []
    let limit = 0xFF + 0b1010 + 0o17 + 1_000_000 + 1.5e-3 + 0x1.8p3

    func describe(name: String?) async throws -> String {
        let s = "Hello \(name ?? "nobody") with \(items.count / 2) \t\u{1F600} \"q\""
        let raw = #"raw \n "quoted" \#(limit)"#
        let multi = """
            Multiline \(s)
            with "quotes"
            """
        let re = /[a-z]+\d*/
        let hre = #/ (\w+) @ /#
        guard let name = name, !name.isEmpty else { return "" }
        #if DEBUG
        print(items.map { $0 }.count / 2)
        #endif
        return try await fetch(name).uppercased()
    }
}
