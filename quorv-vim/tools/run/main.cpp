// Runs a key stream written in Vim's key notation over a copy of a file through the engine, with
// no window, and prints the resulting text (and with --cursor the 1-based line and character
// column), so that any key stream can be compared with Vim on the same file.

#include "quorv-vim/vim/vim_engine.h"
#include "quorv-vim/vim/vim_motion.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

int main(int argc, char** argv)
{
    using namespace quorv::vim;
    bool show_cursor = false;
    std::string_view path;
    std::string_view keys;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--cursor")
            show_cursor = true;
        else if (positional++ == 0)
            path = arg;
        else
            keys = arg;
    }
    if (positional != 2) {
        std::cerr << "usage: quorv-vim-run [--cursor] FILE KEYS\n";
        return 2;
    }
    std::ifstream file{std::string(path), std::ios::binary};
    if (!file) {
        std::cerr << "quorv-vim-run: cannot read " << path << "\n";
        return 1;
    }
    std::ostringstream bytes;
    bytes << file.rdbuf();

    VimStringDocument doc(bytes.str());
    VimEngine engine;
    VimShared shared;
    VimOutput out;
    VimContext context{doc, out, 0, std::min<std::size_t>(vim_last_line(doc), 22)};
    bool failed = false;
    for (const VimKey& key : vim_key_notation_parse(keys)) {
        vim_begin_typed_key(engine, shared);
        vim_feed_key(engine, shared, context, key);
        vim_run_queued_keys(engine, shared, context);
        failed = engine.failed;
    }
    std::cout << doc.text();
    if (show_cursor) {
        const std::size_t cursor = vim_cursor(engine, context);
        const std::size_t line = vim_line_of(doc, cursor);
        std::cout << "cursor " << line + 1 << " " << cursor - doc.line_to_char(line) + 1 << "\n";
    }
    if (const VimMessage* shown = out.shown())
        std::cerr << "message kind " << static_cast<unsigned>(shown->kind) << "\n";
    return failed ? 3 : 0;
}
