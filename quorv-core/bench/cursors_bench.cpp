#include "quorv-core/editing/cursors.h"
#include "quorv-core/editing/dispatch.h"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace quorv::core {
namespace {

// One keystroke at 10,000 cursors (one every tenth line) of a 100,000-line document: every
// cursor's edit is computed and applied, the others are shifted, and the whole change becomes
// one history entry. A space every eight keys starts a new undo step.
void typing_at_ten_thousand_cursors(benchmark::State& state)
{
    std::string text;
    for (int line = 0; line < 100'000; ++line)
        text += "    let value_" + std::to_string(line) + " = compute(alpha, beta);\n";
    ManualClock clock;
    Document doc = doc_new(DocText(Rope(text)));
    doc.clock = &clock;
    std::vector<SelRange> carets;
    for (std::uint64_t line = 0; line < 100'000; line += 10)
        carets.push_back(
            SelRange::caret(text_line_to_char(doc.text, LineIndex(line)) + CharIndex(4)));
    cursors_set_from_positions(doc, std::move(carets), 0);
    std::uint64_t typed = 0;
    for (auto _ : state) {
        clock.advance_millis(30);
        const char c = typed % 8 == 7 ? ' ' : static_cast<char>('a' + typed % 26);
        doc_apply_action(doc, EditorAction::insert(std::string(1, c)), 1, 4, AutoPairOptions{});
        ++typed;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(typed));
    state.counters["cursors"] = static_cast<double>(cursor_collect_selections(doc).ranges.size());
    state.counters["undo_entries"] = static_cast<double>(doc.history.undo.size());
}
BENCHMARK(typing_at_ten_thousand_cursors)->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quorv::core
