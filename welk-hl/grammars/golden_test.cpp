#include "quorv-core/testing/temp_dir.h"
#include "welk-hl/language.h"
#include "welk-hl/testing/grammar.h"
#include "welk-hl/vm/span_dump.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace welk::hl {
namespace {

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The first line where two dumps differ, for a readable failure.
std::string first_difference(const std::string& expected, const std::string& actual)
{
    std::istringstream a(expected);
    std::istringstream b(actual);
    std::string left;
    std::string right;
    for (int line = 1;; ++line) {
        const bool more_left = static_cast<bool>(std::getline(a, left));
        const bool more_right = static_cast<bool>(std::getline(b, right));
        if (!more_left && !more_right)
            return "no difference";
        if (!more_left || !more_right || left != right)
            return "dump line " + std::to_string(line) + ": golden \"" +
                   (more_left ? left : "<end>") + "\", now \"" + (more_right ? right : "<end>") +
                   "\"";
    }
}

// Every file of testdata/samples is named <language>[.<more>].<extension> and is highlighted
// with that built-in language; its reviewed dump is testdata/golden/<name less extension>.spans.
// With WELK_UPDATE_GOLDEN=1 the dumps are written instead of compared, to be reviewed in the
// diff before they are committed.
TEST(WelkGrammarSamples, MatchTheirReviewedSpanDumps)
{
    const std::filesystem::path samples = quorv::testing::testdata_path("welk-hl", "samples");
    const std::filesystem::path golden = quorv::testing::testdata_path("welk-hl", "golden");
    const bool update = std::getenv("WELK_UPDATE_GOLDEN") != nullptr;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(samples))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    for (const std::filesystem::path& file : files) {
        const std::string name = file.filename().string();
        const std::string language_name = name.substr(0, name.find('.'));
        const CompiledLanguage* language = find_builtin_language(language_name);
        ASSERT_NE(language, nullptr) << name << ": no grammar named " << language_name;
        const std::string dump = dump_spans(*language, read_file(file), &language_registry());
        const std::filesystem::path expected_path = golden / (file.stem().string() + ".spans");
        if (update) {
            std::ofstream(expected_path, std::ios::binary) << dump;
            continue;
        }
        ASSERT_TRUE(std::filesystem::exists(expected_path)) << expected_path << " is missing";
        const std::string expected = read_file(expected_path);
        EXPECT_TRUE(expected == dump) << name << ": " << first_difference(expected, dump);
    }
    // A dump whose sample went is stale.
    for (const auto& entry : std::filesystem::directory_iterator(golden)) {
        const std::string stem = entry.path().stem().string();
        EXPECT_TRUE(std::any_of(files.begin(), files.end(),
                                [&](const auto& f) { return f.stem().string() == stem; }))
            << entry.path() << " has no sample";
    }
}

/// The style of every byte from `from` on.
std::vector<std::uint8_t> styles_from(const std::vector<Span>& spans, std::uint32_t from,
                                      std::size_t end)
{
    std::vector<std::uint8_t> styles(end - from, 0);
    for (const Span& s : spans)
        for (std::uint32_t i = std::max(s.start, from); i < s.end && i < end; ++i)
            styles[i - from] = s.style;
    return styles;
}

// The editor highlights from the state saved at a line start: from every line start of every
// sample, the rest of the sample comes out as the whole run coloured it.
TEST(WelkGrammarSamples, ResumeAtEveryLineStart)
{
    const std::filesystem::path samples = quorv::testing::testdata_path("welk-hl", "samples");
    for (const auto& entry : std::filesystem::directory_iterator(samples)) {
        const std::string name = entry.path().filename().string();
        const CompiledLanguage* language = find_builtin_language(name.substr(0, name.find('.')));
        ASSERT_NE(language, nullptr) << name;
        const std::string text = read_file(entry.path());
        testing::CollectSink full;
        ResumeSlot slot;
        highlight_text(*language, text, full, &slot, &language_registry());
        for (const auto& [position, state] : full.checkpoints) {
            testing::CollectSink resumed;
            ResumeSlot again;
            again.pending = state;
            highlight_text(*language, std::string_view(text).substr(position), resumed, &again,
                           &language_registry(), position);
            const auto line = std::count(text.begin(), text.begin() + position, '\n') + 1;
            EXPECT_EQ(styles_from(resumed.spans_seen, position, text.size()),
                      styles_from(full.spans_seen, position, text.size()))
                << name << " resumed at line " << line;
        }
    }
}

} // namespace
} // namespace welk::hl
