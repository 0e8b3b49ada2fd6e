/*
 * Times multi-cursor editing on a large text with Google Benchmark, runs ripgrep on the same file
 * for comparison, and times row and line look-ups in a wrapped, folded document. Inputs are
 * function-local statics built on first use, so a filtered run pays only for the ones it reaches.
 * The select-all and type/undo cases share one mutable document: they put the caret back before
 * selecting, and typed text is undone, so either can run first. The first-typing case builds a new
 * document for each iteration instead. Set-up inside a timed loop sits between PauseTiming and
 * ResumeTiming.
 */
#include "quorv-core/editing/cursors.h"
#include "quorv-core/editing/dispatch.h"
#include "quorv-core/editing/rows.h"
#include "quorv-core/text/byte_source.h"
#include "quorv-core/text/large_index.h"
#include "quorv-editor/editing/cursor_commands.h"
#include "quorv-editor/layout/wrap_rows.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

// Multi-cursor editing of a 200 MB large text holding 10,000 occurrences of one word (select
// them all, beside rg -cw on the same file; type one char at every cursor, undo it), against
// the 16 ms of a frame; and display
// row queries on a document of 1,000,000 soft-wrapped lines with folds.
namespace quorv::editor {
namespace {

constexpr std::uint64_t k_large_bytes = 200ull * 1000 * 1000;
// Must not exceed the number of lines in the text, or the spacing computed in large_path becomes
// zero and its modulo divides by zero.
constexpr std::uint64_t k_occurrences = 10'000;

/// The text in a file in /tmp (removed at exit), so that the editor and rg read the same file.
const std::string& large_path()
{
    static const std::string path = [] {
        const std::string filler = "2026-01-01 12:00:00 INFO request served in 12 ms from cache\n";
        const std::string marked = "2026-01-01 12:00:00 WARN retry needle after timeout\n";
        const std::uint64_t lines = k_large_bytes / filler.size();
        // Filler is 60 bytes, so lines is 3,333,333 and every is 333. Marked lines are then 166,
        // 499, 832 and so on, the middle of each group. The i / every test stops after group
        // 9,999; without it the 3,333 left-over lines would add ten more occurrences.
        const std::uint64_t every = lines / k_occurrences;
        std::string bytes;
        // Marked lines have 52 bytes against 60 for filler, so the text ends a little under
        // k_large_bytes and the buffer does not regrow.
        bytes.reserve(k_large_bytes + 4096);
        for (std::uint64_t i = 0; i < lines; ++i)
            bytes += i % every == every / 2 && i / every < k_occurrences ? marked : filler;
        char name[] = "/tmp/quorv-editing-bench-XXXXXX";
        const int fd = ::mkstemp(name);
        // A short write aborts too, since a truncated file would hold fewer occurrences than the
        // benchmarks report on.
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != std::int64_t(bytes.size()))
            std::abort();
        ::close(fd);
        return std::string(name);
    }();
    // Registered after path is built, so at exit the handler runs before path is destroyed and can
    // still read it. The static initializer registers it once, however often large_path is called.
    static const bool removed_at_exit = [] {
        std::atexit([] { ::unlink(large_path().c_str()); });
        return true;
    }();
    (void)removed_at_exit;
    return path;
}

std::shared_ptr<const core::ByteSource> large_bytes()
{
    return core::FdByteSource::open(large_path()).value();
}

// A document over a fresh index of the text: nothing about the file is cached yet.
Document fresh_large_doc()
{
    Document made = doc_new(1, core::Rope());
    made.text = core::DocText(core::large_index_file(large_bytes()).value());
    return made;
}

Document& large_doc()
{
    // Lives for the whole process, so cursors left by one benchmark are still there when the next
    // one starts.
    static Document doc = fresh_large_doc();
    return doc;
}

// A caret on the first occurrence's word.
void caret_on_first_needle(Document& doc)
{
    core::cursors_clear_secondaries(doc);
    std::uint64_t at = 0;
    // Stop ends the scan at the first match, so the rest of the file is not searched.
    text_find_occurrences(doc.text, "needle", 0, [&](const OccurrenceMatch& match) {
        at = match.chr;
        return SearchStep::Stop;
    });
    // Two characters in puts the caret inside the word, between the two e's of needle, rather than
    // on its edge.
    doc.selection = core::SelRange::caret(CharIndex(at + 2));
}

void BM_SelectAllOccurrencesInLargeText(benchmark::State& state)
{
    Document& doc = large_doc();
    for (auto _ : state) {
        state.PauseTiming();
        caret_on_first_needle(doc);
        state.ResumeTiming();
        benchmark::DoNotOptimize(select_all_occurrences(doc));
    }
    // Read from the cursors the last iteration left; 10,000 shows that every occurrence was
    // selected.
    state.counters["cursors"] =
        static_cast<double>(core::cursor_collect_selections(doc).ranges.size());
}
BENCHMARK(BM_SelectAllOccurrencesInLargeText)->Unit(benchmark::kMillisecond)->Iterations(5);

/// The peer: rg counting the lines that hold the word, in the same file.
void BM_RipgrepCountWord(benchmark::State& state)
{
    if (std::system("command -v rg > /dev/null") != 0) {
        state.SkipWithError("rg is not installed");
        return;
    }
    // -c counts lines, not matches; each marked line holds the word once, so the two numbers
    // agree.
    const std::string line = "rg -cw needle " + large_path() + " > /dev/null";
    for (auto _ : state) {
        // rg exits with 0 only when something matched, so a file without the word is reported here
        // as well.
        if (std::system(line.c_str()) != 0)
            state.SkipWithError("rg failed");
    }
}
BENCHMARK(BM_RipgrepCountWord)->Unit(benchmark::kMillisecond)->Iterations(5);

void run(Document& doc, core::EditorAction action)
{
    core::doc_apply_action(doc, action, 1, 4, core::AutoPairOptions{false, false, false});
}

void BM_TypeAtEveryOccurrenceThenUndo(benchmark::State& state)
{
    Document& doc = large_doc();
    caret_on_first_needle(doc);
    (void)select_all_occurrences(doc);
    core::EditorAction typed = core::EditorAction::of(core::ActionKind::InsertText);
    typed.text = "Q";
    // Both arguments run the same two actions and differ in which one is timed: 0 times the
    // typing, 1 the undo. Either way the insertion is undone before the iteration ends, so edits
    // do not pile up.
    const bool undo_step = state.range(0) == 1;
    for (auto _ : state) {
        if (undo_step) {
            state.PauseTiming();
            run(doc, typed);
            state.ResumeTiming();
            run(doc, core::EditorAction::of(core::ActionKind::Undo));
        } else {
            run(doc, typed);
            state.PauseTiming();
            run(doc, core::EditorAction::of(core::ActionKind::Undo));
            state.ResumeTiming();
        }
    }
    state.counters["cursors"] =
        static_cast<double>(core::cursor_collect_selections(doc).ranges.size());
}
BENCHMARK(BM_TypeAtEveryOccurrenceThenUndo)
    ->ArgName("undo")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The first typing after select-all on a freshly indexed text, before any look-up near the
// cursors has been remembered.
void BM_FirstTypeAfterSelectAll(benchmark::State& state)
{
    core::EditorAction typed = core::EditorAction::of(core::ActionKind::InsertText);
    typed.text = "Q";
    for (auto _ : state) {
        state.PauseTiming();
        // Reusing one document would measure the warm case from the second iteration on.
        Document doc = fresh_large_doc();
        caret_on_first_needle(doc);
        (void)select_all_occurrences(doc);
        state.ResumeTiming();
        run(doc, typed);
    }
}
BENCHMARK(BM_FirstTypeAfterSelectAll)->Unit(benchmark::kMillisecond)->Iterations(3);

constexpr std::uint64_t k_wrapped_lines = 1'000'000;

const core::Document& wrapped_doc()
{
    static const core::Document doc = [] {
        std::string text;
        const std::string line = "int value = compute(first_argument, second_argument, third);\n";
        text.reserve(line.size() * k_wrapped_lines);
        for (std::uint64_t i = 0; i < k_wrapped_lines; ++i)
            text += line;
        core::Document made = core::doc_new(core::DocText(core::Rope(text)));
        for (std::uint64_t header = 10; header + 20 < k_wrapped_lines; header += 1000)
            made.fold_layout.entries.push_back({header, header + 20, 0, 0});
        doc_install_wrap_layout(made.fold_layout, made.text, std::pair{24ull, 4ull},
                                made.long_lines, nullptr);
        return made;
    }();
    return doc;
}

// Queries are drawn before the timed loop, so the generator's cost stays out of it, and the fixed
// seed repeats the same sequence in every run. The bound is a modulus and must not be zero;
// results run from 0 to bound - 1.
std::vector<std::uint64_t> random_queries(std::uint64_t seed, std::uint64_t bound)
{
    std::mt19937_64 random(seed);
    std::vector<std::uint64_t> queries(4096);
    for (std::uint64_t& q : queries)
        q = random() % bound;
    return queries;
}

void BM_RowToLineOnAMillionWrappedLines(benchmark::State& state)
{
    const core::Document& doc = wrapped_doc();
    // Bounds the queries by display rows, not lines, so that they cover the whole layout and stay
    // within it.
    const std::uint64_t rows = core::doc_layout_row_count(doc);
    const std::vector<std::uint64_t> queries = random_queries(7, rows);
    std::size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(core::layout_row_to_line(doc.fold_layout, queries[k]));
        k = (k + 1) % queries.size();
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_RowToLineOnAMillionWrappedLines);

void BM_LineToRowOnAMillionWrappedLines(benchmark::State& state)
{
    const core::Document& doc = wrapped_doc();
    // Drawn from all text lines, so lines within the fold ranges can be asked for too.
    const std::vector<std::uint64_t> queries = random_queries(11, k_wrapped_lines);
    std::size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(core::layout_rows_before_line(doc.fold_layout, queries[k]));
        k = (k + 1) % queries.size();
    }
}
BENCHMARK(BM_LineToRowOnAMillionWrappedLines);

} // namespace
} // namespace quorv::editor
