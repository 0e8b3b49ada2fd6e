// welk-hl-spans [--language NAME] [--disasm] FILE
// Prints one line per styled span of FILE (line, byte range, style name and the text), or with
// --disasm the listing of the grammar. The language is found by name, else by the file's
// extension or name.
#include "welk-hl/language.h"
#include "welk-hl/vm/disassemble.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <sstream>

namespace {

constexpr std::array<const char*, 17> style_names = {
    "none",        "keyword", "type",    "constant", "number",   "string",
    "escape",      "comment", "call",    "variable", "property", "operator",
    "punctuation", "heading", "success", "deleted",  "failure"};

class PrintSink : public welk::hl::SpanSink {
public:
    PrintSink(std::string_view text)
        : m_text(text)
    {
    }

    bool spans(std::span<const welk::hl::Span> batch) override
    {
        for (const welk::hl::Span& span : batch) {
            if (span.style == 0)
                continue;
            while (m_line_start_at < span.start) {
                const std::size_t nl = m_text.find('\n', m_line_start_at);
                if (nl == std::string_view::npos || nl >= span.start)
                    break;
                m_line_start_at = nl + 1;
                ++m_line;
            }
            std::string_view shown =
                m_text.substr(span.start, std::min<std::size_t>(span.end - span.start, 40));
            std::string escaped;
            for (char c : shown)
                escaped += c == '\n'   ? std::string("\\n")
                           : c == '\t' ? std::string("\\t")
                                       : std::string(1, c);
            std::printf("%zu\t%u-%u\t%s\t%s\n", m_line, span.start, span.end,
                        style_names[std::min<std::size_t>(span.style, 16)], escaped.c_str());
        }
        return false;
    }
    bool checkpoint(std::uint32_t, const welk::hl::ResumeState&) override { return true; }

private:
    std::string_view m_text;
    std::size_t m_line = 1;
    std::size_t m_line_start_at = 0;
};

} // namespace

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
    PrintSink sink(text);
    welk::hl::highlight_text(*language, text, sink, nullptr, &registry);
    return 0;
}
