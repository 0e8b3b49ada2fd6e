/*
 * Measures a Rope over generated text: building it, single-character edits at random places,
 * typing while a copy is alive, and lookups by character and by line. Each benchmark prepares its
 * text and any random generator before the timed loop, so only the loop body is measured. Fixed
 * seeds repeat the same random sequence on each run.
 */
#include "quorv-core/text/rope.h"

#include <benchmark/benchmark.h>
#include <random>
#include <string>

namespace quorv::core {
namespace {

// About `bytes` of code-like text with mixed line endings and some multi-byte chars.
std::string sample_text(std::size_t bytes)
{
    std::string text;
    // The loop ends only once `bytes` is reached, so the last line can run past it; the extra 128
    // leave room for that.
    text.reserve(bytes + 128);
    for (std::size_t line = 0; text.size() < bytes; ++line) {
        text += "    let value_" + std::to_string(line) + " = compute(\"héllo 中文\", " +
                std::to_string(line * 7) + ");";
        text += line % 3 == 0 ? "\r\n" : "\n";
    }
    return text;
}

void RopeBuild(benchmark::State& state)
{
    std::string text = sample_text(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // Destroyed at the end of each iteration, so teardown is timed along with the build.
        Rope rope(text);
        benchmark::DoNotOptimize(rope.len_chars());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(RopeBuild)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

void RopeInsertChar(benchmark::State& state)
{
    Rope rope(sample_text(static_cast<std::size_t>(state.range(0))));
    std::mt19937 rng(1);
    for (auto _ : state) {
        // The + 1 admits the position after the last character. The length is read again each time
        // because every insert grows the rope.
        std::size_t at = rng() % (rope.len_chars().value() + 1);
        rope.insert(CharIndex(at), "x");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RopeInsertChar)->Arg(1 << 20)->Arg(16 << 20);

void RopeRemoveChar(benchmark::State& state)
{
    Rope rope(sample_text(static_cast<std::size_t>(state.range(0))));
    std::mt19937 rng(2);
    for (auto _ : state) {
        // No + 1 here: with 10 characters `at` is at most 9, so the removed range ends at 10 at
        // the latest.
        std::size_t at = rng() % rope.len_chars().value();
        rope.remove(CharIndex(at), CharIndex(at + 1));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RopeRemoveChar)->Arg(1 << 20)->Arg(16 << 20);

void RopeTypingWithSnapshots(benchmark::State& state)
{
    // Typing at an advancing caret while a copy is kept, as undo and background jobs do.
    Rope rope(sample_text(16 << 20));
    std::size_t caret = rope.len_chars().value() / 2;
    for (auto _ : state) {
        // Lives until the iteration ends, so the insert always runs while a second copy exists.
        Rope snapshot = rope;
        rope.insert(CharIndex(caret++), "a");
        benchmark::DoNotOptimize(snapshot);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RopeTypingWithSnapshots);

void RopeCharToLine(benchmark::State& state)
{
    Rope rope(sample_text(16 << 20));
    std::mt19937 rng(3);
    // Lookups leave the rope unchanged, so one reading of the length serves the whole loop.
    std::size_t chars = rope.len_chars().value();
    for (auto _ : state)
        benchmark::DoNotOptimize(rope.char_to_line(CharIndex(rng() % chars)));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RopeCharToLine);

void RopeLineToChar(benchmark::State& state)
{
    Rope rope(sample_text(16 << 20));
    std::mt19937 rng(4);
    std::size_t lines = rope.len_lines();
    for (auto _ : state)
        benchmark::DoNotOptimize(rope.line_to_char(LineIndex(rng() % lines)));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RopeLineToChar);

void RopeLineSliceToString(benchmark::State& state)
{
    Rope rope(sample_text(16 << 20));
    std::mt19937 rng(5);
    std::size_t lines = rope.len_lines();
    for (auto _ : state)
        benchmark::DoNotOptimize(rope.line(LineIndex(rng() % lines)).to_string());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RopeLineSliceToString);

} // namespace
} // namespace quorv::core
