// The grammar assembler: welk-hl-asm OUTPUT.cpp GRAMMAR... assembles the grammar sources,
// checks that every record decodes, and writes the C++ source of the records. Defects are
// printed as "file:line: what is wrong" and fail the build.
#include "welk-hl/language.h"
#include "welk-hl/tools/asm/assembler.h"
#include "welk-hl/tools/asm/record_set.h"

#include <charconv>
#include <cstdio>
#include <fmt/format.h>
#include <fstream>
#include <sstream>

namespace {

std::optional<std::string> read_file(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The source line of the rule or state that holds a bytecode offset named in a decode failure.
std::string origin_of(const welk::hl::assembler::AssembledRecord& record, const std::string& why)
{
    constexpr std::string_view prefix = "bytecode offset ";
    std::size_t offset = 0;
    if (why.starts_with(prefix)) {
        const char* begin = why.data() + prefix.size();
        std::from_chars(begin, why.data() + why.size(), offset);
    }
    std::string place = fmt::format("language \"{}\"", record.name);
    for (const auto& [start, where] : record.origins)
        if (start <= offset)
            place = where;
    return place;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: welk-hl-asm OUTPUT.cpp GRAMMAR...\n", stderr);
        return 2;
    }
    std::vector<welk::hl::assembler::SourceFile> sources;
    for (int i = 2; i < argc; ++i) {
        auto text = read_file(argv[i]);
        if (!text) {
            std::fprintf(stderr, "%s: cannot be read\n", argv[i]);
            return 1;
        }
        sources.push_back({argv[i], std::move(*text)});
    }
    auto assembly = welk::hl::assembler::assemble(sources);
    if (!assembly) {
        std::fprintf(stderr, "%s\n", assembly.failure().text().c_str());
        return 1;
    }
    const std::string code = welk::hl::assembler::emit_cpp(*assembly);
    const welk::hl::assembler::RecordSet set(std::move(assembly).value());
    for (std::size_t r = 0; r < set.records().size(); ++r) {
        auto compiled = welk::hl::compile_language(set.records()[r]);
        if (!compiled) {
            const std::string& why = compiled.failure().text();
            std::fprintf(stderr, "%s: record does not decode: %s\n",
                         origin_of(set.assembly().records[r], why).c_str(), why.c_str());
            return 1;
        }
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << code;
    if (!out.flush()) {
        std::fprintf(stderr, "%s: cannot be written\n", argv[1]);
        return 1;
    }
    return 0;
}
