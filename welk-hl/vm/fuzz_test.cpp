/*
 * Throws damaged grammars and random texts at the highlighter and checks the spans and checkpoints
 * that come out. One test assembles the grammar sources from disk, overwrites bytes of their
 * bytecode and pattern programs, and runs whatever still compiles. The other feeds random texts to
 * the built-in languages as they are. Both go through `run`, whose sink holds the expectations, so
 * a hang or crash shows as a test that never finishes or dies. The random generators start from
 * constant seeds.
 */
#include "quorv-core/testing/temp_dir.h"
#include "welk-hl/language.h"
#include "welk-hl/testing/grammar.h"
#include "welk-hl/tools/asm/record_set.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

namespace welk::hl {
namespace {

/// Counts what it is given and stops nothing; the fuzz checks only that runs end cleanly with
/// ordered, non-overlapping output inside the text.
class CheckingSink : public SpanSink {
public:
    explicit CheckingSink(std::uint32_t limit)
        : m_limit(limit)
    {
    }
    bool spans(std::span<const Span> batch) override
    {
        // The cursor outlives the call, so the order is checked across batches too: a span may
        // start where the previous batch ended, but not before it.
        for (const Span& s : batch) {
            EXPECT_LT(s.start, s.end);
            EXPECT_GE(s.start, m_cursor);
            EXPECT_LE(s.end, m_limit);
            EXPECT_LE(s.style, 16);
            m_cursor = s.end;
        }
        return false;
    }
    bool checkpoint(std::uint32_t position, const ResumeState&) override
    {
        // A checkpoint may stand at the very end of the text, hence not strictly less.
        EXPECT_LE(position, m_limit);
        return true;
    }

private:
    std::uint32_t m_limit;
    std::uint32_t m_cursor = 0;
};

assembler::Assembly shipped_grammars()
{
    // The first parent step drops the file name and the second its directory, so the grammars are
    // looked for beside the test data directory.
    const std::filesystem::path dir =
        quorv::testing::testdata_path("welk-hl", "defect.wg").parent_path().parent_path() /
        "grammars";
    std::vector<assembler::SourceFile> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".wg")
            continue;
        // Binary mode keeps the line endings as they are on disk.
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        files.push_back({entry.path().string(), text.str()});
    }
    auto assembly = assembler::assemble(files);
    EXPECT_TRUE(assembly.ok());
    // A failed assembly has no value to take. The empty one returned instead trips the caller's
    // check for records, which ends the test there.
    return assembly.ok() ? std::move(assembly).value() : assembler::Assembly{};
}

// About one byte in 16 is arbitrary; the others come from an alphabet rich in quotes, brackets and
// comment signs, which open and close regions often.
std::string random_text(std::mt19937& random, std::size_t length)
{
    // The last five bytes are two multi-byte characters. They are drawn one at a time, so the
    // texts are full of cut-off and stray UTF-8 sequences.
    static constexpr std::string_view alphabet =
        "abcxyzLuU019_ \t\n\r\"'`\\/*#<>{}()[].,;:+-=!?^$|@&%~\xc3\xa9\xe2\x82\xac";
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        if (random() % 16 == 0)
            text.push_back(static_cast<char>(random() % 256));
        else
            text.push_back(alphabet[random() % alphabet.size()]);
    }
    return text;
}

// The slot and the registry are passed so that resuming and looking up embedded languages by name
// are exercised as well.
void run(const CompiledLanguage& language, const std::string& text)
{
    CheckingSink sink(static_cast<std::uint32_t>(text.size()));
    ResumeSlot slot;
    highlight_text(language, text, sink, &slot, &language_registry());
}

// Damaged bytecode either fails to decode or runs; damaged pattern programs and random texts
// always run to the end. The number of rounds is fixed, so the test takes the same time on
// every run.
TEST(WelkFuzz, DamagedGrammarsNeverCrashOrHang)
{
    const assembler::Assembly assembly = shipped_grammars();
    ASSERT_FALSE(assembly.records.empty());
    std::mt19937 random(20240611);
    int decoded = 0;
    for (int round = 0; round < 8000; ++round) {
        const assembler::AssembledRecord& base =
            assembly.records[random() % assembly.records.size()];
        const assembler::AssembledPool& pool = assembly.pools[base.pool];
        std::vector<std::uint8_t> bytecode = base.bytecode;
        std::vector<std::uint8_t> patterns = pool.patterns;
        const int damage = 1 + static_cast<int>(random() % 4);
        for (int d = 0; d < damage; ++d) {
            // Each hit goes to either part with equal chance, but to the bytecode alone when the
            // pool has no patterns.
            std::vector<std::uint8_t>& target =
                (random() % 2 == 0 || patterns.empty()) ? bytecode : patterns;
            if (target.empty())
                continue;
            target[random() % target.size()] = static_cast<std::uint8_t>(random());
        }
        if (round % 10 == 0) {
            // Wholly random pattern programs: nothing checks them before they run.
            for (std::uint8_t& b : patterns)
                b = static_cast<std::uint8_t>(random());
        }
        std::vector<std::string_view> strings(pool.strings.begin(), pool.strings.end());
        std::vector<std::string_view> classes(pool.class_ranges.begin(), pool.class_ranges.end());
        GrammarPool damaged_pool(strings, classes, patterns, pool.shared_rules);
        std::vector<std::vector<KeywordEntry>> entries;
        std::vector<KeywordGroup> groups;
        entries.reserve(base.keyword_groups.size());
        for (const auto& group : base.keyword_groups) {
            auto& list = entries.emplace_back();
            for (const auto& entry : group.entries)
                list.push_back({entry.style, entry.words});
            groups.push_back({list, group.case_insensitive});
        }
        const LanguageRecord record{base.name, {},       &damaged_pool,     groups,
                                    {},        bytecode, base.initial_state};
        // A refusal is a good outcome for damaged bytecode; the round then just ends.
        auto compiled = compile_language(record);
        if (!compiled)
            continue;
        ++decoded;
        run(**compiled, random_text(random, 64 + random() % 400));
    }
    // Guards against a test that passes because nearly nothing compiled and so nothing ran.
    EXPECT_GT(decoded, 500);
}

TEST(WelkFuzz, RandomTextInShippedGrammars)
{
    std::mt19937 random(7);
    std::vector<const CompiledLanguage*> languages;
    for (const auto& language : language_registry().languages)
        languages.push_back(language.get());
    // The sub-languages are reached only through the languages that embed them.
    for (std::string_view name : {"bash-make", "bash-args"})
        if (const CompiledLanguage* language = find_builtin_language(name))
            languages.push_back(language);
    ASSERT_FALSE(languages.empty());
    for (const CompiledLanguage* language : languages)
        for (int round = 0; round < 300; ++round)
            run(*language, random_text(random, 1 + random() % 600));
}

} // namespace
} // namespace welk::hl
