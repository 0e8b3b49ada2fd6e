#pragma once

#include "welk-hl/record.h"
#include "welk-hl/tools/asm/assembler.h"

#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace welk::hl::assembler {

/// Live language records over an assembly, for compiling grammars without generating code:
/// the assembler checks its output with them, and tests run grammars written in the test.
/// Embedded languages are not linked (their accessors need the built-in table).
class RecordSet {
public:
    explicit RecordSet(Assembly assembly);
    RecordSet(const RecordSet&) = delete;
    RecordSet& operator=(const RecordSet&) = delete;

    const Assembly& assembly() const { return m_assembly; }
    std::span<const LanguageRecord> records() const { return m_records; }
    const LanguageRecord* find(std::string_view name) const;

private:
    struct PoolViews {
        std::vector<std::string_view> strings;
        std::vector<std::string_view> classes;
        std::unique_ptr<GrammarPool> pool;
    };
    struct RecordViews {
        std::vector<std::string_view> aliases;
        std::deque<std::vector<KeywordEntry>> entries;
        std::vector<KeywordGroup> groups;
    };

    Assembly m_assembly;
    std::deque<PoolViews> m_pools;
    std::deque<RecordViews> m_views;
    std::vector<LanguageRecord> m_records;
};

} // namespace welk::hl::assembler
