#pragma once

#include "quorv-core/result.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The grammar assembler: turns readable grammar sources into records and family pools. Runs
// at build time (the generated records are compiled into the library) and in tests.
namespace welk::hl::assembler {

struct SourceFile {
    std::string path;
    std::string text;
};

struct AssembledPool {
    std::string family;
    std::vector<std::string> strings;
    std::vector<std::string> class_ranges;
    std::vector<std::uint8_t> patterns;
    std::vector<std::uint8_t> shared_rules;
};

struct AssembledKeywordEntry {
    std::uint32_t style = 0;
    std::string words;
};

struct AssembledKeywordGroup {
    std::vector<AssembledKeywordEntry> entries;
    bool case_insensitive = false;
};

struct AssembledRecord {
    std::string name;
    std::vector<std::string> aliases;
    std::size_t pool = 0;
    std::vector<AssembledKeywordGroup> keyword_groups;
    /// Record names of the embedded languages, in index order.
    std::vector<std::string> embeds;
    std::vector<std::uint8_t> bytecode;
    std::uint64_t initial_state = 0;
    /// Where each rule and state starts in the bytecode, with its source line, so that a
    /// defect found by decoding can be reported at its line.
    std::vector<std::pair<std::size_t, std::string>> origins;
};

struct Assembly {
    std::vector<AssembledPool> pools;
    std::vector<AssembledRecord> records;
};

/// Assembles the sources; a failure's text is "path:line: what is wrong".
quorv::Result<Assembly> assemble(std::span<const SourceFile> sources);

/// The C++ source of the records and pools, with the accessor table of the built-in set.
std::string emit_cpp(const Assembly& assembly);

} // namespace welk::hl::assembler
