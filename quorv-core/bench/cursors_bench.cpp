#include "quorv-core/bench/typing_fixture.h"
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
    ManualClock clock;
    Document doc = doc_new(DocText(Rope(bench::code_lines_text())));
    doc.clock = &clock;
    std::vector<SelRange> carets;
    for (std::uint64_t line = 0; line < 100'000; line += 10)
        carets.push_back(
            SelRange::caret(text_line_to_char(doc.text, LineIndex(line)) + CharIndex(4)));
    cursors_set_from_positions(doc, std::move(carets), 0);
    std::uint64_t typed = 0;
    for (auto _ : state) {
        bench::type_key(doc, clock, typed);
        ++typed;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(typed));
    state.counters["cursors"] = static_cast<double>(cursor_collect_selections(doc).ranges.size());
    state.counters["undo_entries"] = static_cast<double>(doc.history.undo.size());
}
BENCHMARK(typing_at_ten_thousand_cursors)->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quorv::core
