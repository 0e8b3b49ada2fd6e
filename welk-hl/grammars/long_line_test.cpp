#include "welk-hl/language.h"
#include "welk-hl/testing/grammar.h"
#include "welk-hl/vm/engine.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace welk::hl {
namespace {

// Runs of one bracket, quote or operator, and constructs left open, over a whole long line:
// the inputs that made patterns walk the rest of the line from every byte.
constexpr std::string_view units[] = {
    "[",  "(",  "{",    "<",    "\"",   "'",    "`",   "$",   "*",  "_",     "#",
    "/",  "\\", "-",    "=",    "%",    "@",    "!",   "&",   "|",  "~",     "^",
    ":",  ".",  "a",    "a ",   "a: ",  "${",   "$(",  "[[",  "{{", "{%",    "<<",
    "/*", "1.", "<!--", "\"\\", "\\\"", "r#\"", "<a ", "```", ">",  "'''"};

// 32 KB already shows a pattern that walks the rest of the line from every byte (a billion
// steps against a bound of two million); QUORV_LONG_TESTS=1 sweeps the full 250 KB.
std::size_t line_bytes()
{
    const char* long_tests = std::getenv("QUORV_LONG_TESTS");
    return long_tests != nullptr && std::string_view(long_tests) == "1" ? 250 * 1024 : 32 * 1024;
}

// What one line may cost: its budget (a start and 64 steps a byte) and the one pattern run
// under way when the budget ran out.
constexpr std::uint64_t line_bound(std::uint64_t bytes)
{
    return 4096 + 64 * bytes + detail::PatternScratch::pattern_step_budget_of_run;
}

std::string repeated(std::string_view unit, std::size_t bytes)
{
    std::string text;
    text.reserve(bytes + unit.size());
    while (text.size() + unit.size() <= bytes)
        text += unit;
    return text;
}

struct Cost {
    std::string language;
    std::string_view unit;
    std::uint64_t work = 0;
};

// Every built-in grammar over long lines stays within a linear bound of engine work. The
// grammars are shared out over a few threads; each counts its own work.
TEST(WelkGrammarLongLines, WorkStaysLinearInTheLine)
{
    const Registry& registry = language_registry();
    const std::size_t bytes = line_bytes();
    constexpr std::size_t workers = 4;
    std::vector<std::vector<Cost>> costs(workers);
    {
        std::vector<std::jthread> threads;
        for (std::size_t w = 0; w < workers; ++w) {
            threads.emplace_back([&, w] {
                for (std::string_view unit : units) {
                    const std::string line = repeated(unit, bytes);
                    for (std::size_t i = w; i < registry.languages.size(); i += workers) {
                        const CompiledLanguage& language = *registry.languages[i];
                        testing::CollectSink sink;
                        const std::uint64_t before = detail::thread_scan_work();
                        highlight_text(language, line, sink, nullptr, &registry);
                        costs[w].push_back(
                            {language.name(), unit, detail::thread_scan_work() - before});
                    }
                }
            });
        }
    }
    std::size_t runs = 0;
    for (const std::vector<Cost>& worker : costs) {
        for (const Cost& cost : worker) {
            ++runs;
            EXPECT_LE(cost.work, line_bound(bytes))
                << cost.language << " over \"" << cost.unit << "\"";
        }
    }
    EXPECT_EQ(runs, std::size(units) * registry.languages.size());
}

} // namespace
} // namespace welk::hl
