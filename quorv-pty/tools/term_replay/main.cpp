// quorv-term-replay COLS ROWS FILE [--resize COLSxROWS] [--history]: feeds a recorded byte
// stream into the emulator, as the helper would, optionally resizes it afterwards, and prints
// the final screen (after the scrollback, with --history). Each row is one line, prefixed with "+"
// when it wraps into the next row and "|" otherwise, with its styles as inline SGR sequences; the
// first line is the cursor as "cursor COL,ROW".
#include "quorv-pty/term/editing.h"
#include "quorv-pty/term/screen_dump.h"
#include "quorv-pty/term/terminal.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

namespace {

bool parse_size(std::string_view text, std::uint32_t& out)
{
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && out > 0 && out <= 4096;
}

} // namespace

int main(int argc, char** argv)
{
    std::uint32_t cols = 0;
    std::uint32_t rows = 0;
    std::uint32_t resize_cols = 0;
    std::uint32_t resize_rows = 0;
    bool resize = false;
    bool history = false;
    bool ok = argc >= 4 && parse_size(argv[1], cols) && parse_size(argv[2], rows);
    for (int i = 4; ok && i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--history") {
            history = true;
        } else if (arg == "--resize" && i + 1 < argc) {
            const std::string_view size = argv[++i];
            const auto x = size.find('x');
            resize = x != std::string_view::npos && parse_size(size.substr(0, x), resize_cols) &&
                     parse_size(size.substr(x + 1), resize_rows);
            ok = resize;
        } else {
            ok = false;
        }
    }
    if (!ok) {
        std::fprintf(stderr,
                     "usage: quorv-term-replay COLS ROWS FILE [--resize COLSxROWS] [--history]\n");
        return 2;
    }
    std::ifstream in(argv[3], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "quorv-term-replay: cannot read %s\n", argv[3]);
        return 1;
    }
    std::ostringstream data;
    data << in.rdbuf();
    const std::string bytes = data.str();

    auto terminal = quorv::pty::term_new(cols, rows, 1000);
    // Reads of a pseudo-terminal arrive in pieces; feeding in the helper's chunk size keeps
    // the split handling honest.
    constexpr std::size_t chunk = 4096;
    for (std::size_t pos = 0; pos < bytes.size(); pos += chunk) {
        quorv::pty::term_feed_bytes(terminal, std::string_view(bytes).substr(pos, chunk));
    }
    if (resize) {
        quorv::pty::term_resize(terminal, resize_cols, resize_rows, 0, 0);
    }
    if (history) {
        std::cout << quorv::pty::scrollback_dump(terminal);
    }
    std::cout << quorv::pty::screen_dump(terminal);
    return 0;
}
