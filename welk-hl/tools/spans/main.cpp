// welk-hl-spans [--language NAME] [--disasm] FILE
// Prints one line per styled span of FILE (line, byte range, style name and the text), or with
// --disasm the listing of the grammar. The language is found by name, else by the file's
// extension or name.
#include "welk-hl/language.h"
#include "welk-hl/vm/disassemble.h"
#include "welk-hl/vm/span_dump.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

int main(int argc, char** argv)
{
    std::string language_name;
    std::string path;
    bool disasm = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--language" && i + 1 < argc)
            language_name = argv[++i];
        else if (arg == "--disasm")
            disasm = true;
        else
            path = arg;
    }
    if (path.empty() && language_name.empty()) {
        std::fputs("usage: welk-hl-spans [--language NAME] [--disasm] FILE\n", stderr);
        return 2;
    }
    const welk::hl::Registry& registry = welk::hl::language_registry();
    const welk::hl::CompiledLanguage* language = nullptr;
    if (!language_name.empty()) {
        language = welk::hl::find_language_by_name(registry, language_name);
        if (language == nullptr)
            language = welk::hl::find_builtin_language(language_name);
    } else {
        const std::filesystem::path file(path);
        const std::string extension = file.extension().string();
        language = welk::hl::find_language_by_name(
            registry, extension.empty() ? file.filename().string() : extension.substr(1));
    }
    if (language == nullptr) {
        std::fprintf(stderr, "no grammar for %s\n",
                     language_name.empty() ? path.c_str() : language_name.c_str());
        return 1;
    }
    if (disasm) {
        std::fputs(welk::hl::disassemble(*language).c_str(), stdout);
        return 0;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
        return 1;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    std::fputs(welk::hl::dump_spans(*language, text, &registry).c_str(), stdout);
    return 0;
}
