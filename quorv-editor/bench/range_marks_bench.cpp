/*
 * The benchmark fills a document and a pane once, then renders frames into a plain pixel buffer.
 * For each frame it moves the document's scroll_top and calls the frame renderer, which calls back
 * into MarksHost to paint the text area and then the scrollbar marks. The host sees the new scroll
 * position because it shares the document by reference.
 */
#include "quorv-core/text/doc_text.h"
#include "quorv-editor/testing/view_scenes.h"
#include "quorv-editor/view/scrollbar_marks.h"
#include "vorn-render/draw/frame.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

// Paint time of the text area and its scrollbar marks while scrolling a 100,000-line C++ file
// at 1920 x 1080: argument 0 without find matches or highlighted words, argument 1 with the
// find bar's 10,000 stored matches (one every ten lines, their lines marked in the scrollbar)
// and six highlighted words. The matches off screen must cost nothing per frame. Each reports
// the median and 95th percentile of its frames in milliseconds.

namespace quorv::editor {
namespace {

using Clock = std::chrono::steady_clock;

// Holds references and a span, not copies: the scene, document, pane and vector of match lines
// must outlive the host, and the vector must not grow once the host has been made.
class MarksHost final : public vorn::render::FrameHost {
public:
    MarksHost(testing::ViewScene& scene, Document& doc, const EditorPaneView& pane,
              std::span<const std::uint64_t> match_lines)
        : m_scene(scene)
        , m_doc(doc)
        , m_pane(pane)
        , m_match_lines(match_lines)
    {
    }
    void paint_root_frame(vorn::render::Canvas& canvas) override
    {
        const TextAreaRects rects = testing::scene_rects(m_scene, 1920, 1080, 6);
        (void)paint_editor_text_area(canvas, rects, m_doc, m_pane, m_scene.options, m_scene.colours,
                                     m_scene.metrics, m_scene.cache, nullptr);
        ScrollbarMarksInput marks;
        marks.area = rects.editor_area;
        // With argument 0 there are no matches, and the input keeps its default for match_lines
        // instead of being given an empty span.
        if (!m_match_lines.empty())
            marks.match_lines = m_match_lines;
        (void)paint_scrollbar_marks(canvas, m_doc, marks, m_scene.colours);
    }

private:
    testing::ViewScene& m_scene;
    Document& m_doc;
    const EditorPaneView& m_pane;
    std::span<const std::uint64_t> m_match_lines;
};

void BM_ScrollWithRangeMarks(benchmark::State& state)
{
    testing::ViewScene scene;
    // Checked before the renderer is created, because that takes the raw font pointer.
    if (!scene.fonts) {
        state.SkipWithError("DejaVu fonts are missing");
        return;
    }
    vorn::render::FrameRenderer renderer = vorn::render::frame_renderer_new(
        vorn::render::OffscreenRing{}, scene.fonts.get(), testing::rgb(0x1E1F22), 1);
    std::vector<std::uint32_t> pixels(std::size_t(1920) * 1080, 0);
    static const std::string text = testing::scene_cpp_text(100'000);
    Document doc = testing::scene_doc(text, 1000);
    std::vector<MarkRange> matches;
    std::vector<std::uint64_t> match_lines;
    EditorPaneView pane;
    if (state.range(0) == 1) {
        for (std::uint64_t line = 3; line < 100'000 && matches.size() < 10'000; line += 10) {
            const std::uint64_t start =
                core::text_line_to_char(doc.text, LineIndex(line)).value() + 4;
            // Each match is five characters long and starts four characters into its line, given
            // as offsets into the whole text.
            matches.emplace_back(start, start + 5);
            match_lines.push_back(line);
        }
        pane.marks.find_matches = matches;
        for (const std::u32string_view word :
             {U"total", U"length", U"text", U"record", U"label", U"static"}) {
            OccurrenceQuery query;
            query.chars.assign(word.begin(), word.end());
            query.whole_word = true;
            // The second value is the list's size before the push, so the six words are numbered 0
            // to 5.
            pane.marks.words.push_back({std::move(query), pane.marks.words.size()});
        }
    }
    MarksHost host(scene, doc, pane, match_lines);
    std::vector<double> ms;
    for (auto _ : state) {
        // Moves three rows per frame and goes back to row 1000 when the next step would pass
        // 99,900. This is done before the clock starts.
        doc.scroll_top = doc.scroll_top + 3 > 99'900 ? 1000 : doc.scroll_top + 3;
        const auto start = Clock::now();
        (void)vorn::render::render_frame_into(
            renderer, host, vorn::render::whole_target(pixels.data(), 1920, 1080), false, 0);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    // With 300 frames the index is 300 * 95 / 100 = 285 in the sorted times.
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
}
BENCHMARK(BM_ScrollWithRangeMarks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(300);

} // namespace
} // namespace quorv::editor
