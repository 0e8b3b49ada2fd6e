#include "quorv-core/editing/dispatch.h"

#include <benchmark/benchmark.h>
#include <string>

namespace quorv::core {
namespace {

// Typing into the middle of a 100,000-line document through the action dispatch: every
// keystroke computes its entry, applies it and merges it into the undo history. A space every
// eight keys starts a new undo step, as words do.
void typing_through_dispatch(benchmark::State& state)
{
    std::string text;
    for (int line = 0; line < 100'000; ++line)
        text += "    let value_" + std::to_string(line) + " = compute(alpha, beta);\n";
    ManualClock clock;
    Document doc = doc_new(DocText(Rope(text)));
    doc.clock = &clock;
    doc.selection = SelRange::caret(text_line_to_char(doc.text, LineIndex(50'000)));
    std::uint64_t typed = 0;
    for (auto _ : state) {
        clock.advance_millis(30);
        const char c = typed % 8 == 7 ? ' ' : static_cast<char>('a' + typed % 26);
        doc_apply_action(doc, EditorAction::insert(std::string(1, c)), 1, 4, AutoPairOptions{});
        ++typed;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(typed));
    state.counters["history_bytes"] = static_cast<double>(doc.history.bytes);
    state.counters["undo_entries"] = static_cast<double>(doc.history.undo.size());
}
BENCHMARK(typing_through_dispatch)->Iterations(1'000'000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace quorv::core
