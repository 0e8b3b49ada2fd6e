let package = Package(products: [.executable(name: "x")])
