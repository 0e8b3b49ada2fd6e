#pragma once

#include "quorv-app/app/refresh.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/shell/frame_host.h"
#include "quorv-app/panes/panes.h"
#include "quorv-editor/panes/document_set.h"
#include "vorn-render/testing/text_canvas.h"

#include <string>
#include <utility>
#include <vector>

// A window without an OS window for the pointer tests: 1200 x 700 logical pixels drawing its
// own decorations, one pane with the given documents as tabs (the first active), painted once
// offscreen so that the hit records and the editor panes' geometry exist.
namespace quorv::app::testing {

struct PointerWindow {
    PointerWindow(vorn::render::FontSystemRef& fonts,
                  const std::vector<std::pair<std::string, std::string>>& documents)
        : m_fonts(fonts)
    {
        LayoutInputs& in = window.layout_inputs;
        in.width = 1200;
        in.height = 700;
        in.scale = 1;
        in.own_decorations = true;
        window.clock = &clock;
        window.frame.animation.clock = &clock;
        window.has_renderer = true;
        editor::DocumentSet& docs = window.docs;
        docs.current_pane = 1;
        docs.next_pane_id = 2;
        docs.pane_layout = editor::PaneNode::leaf(1);
        std::uint64_t id = 10;
        for (const auto& [name, text] : documents) {
            editor::Document doc = editor::doc_new(id++, core::Rope(text));
            doc.custom_name = name;
            editor::docs_insert_open(docs, std::move(doc));
        }
        docs.active = 0;
        refresh_window_state(window);
        paint();
    }

    /// Paints a frame, as the window does after every change.
    void paint()
    {
        vorn::render::FrameRenderer renderer = vorn::render::frame_renderer_new(
            vorn::render::OffscreenRing{}, m_fonts.get(), window.theme->frame, 1);
        vorn::render::testing::PixelBuffer buffer(1200, 700, 0xFF123456U);
        frame_prepare_renderer(window, renderer);
        RootFrameHost host(window);
        vorn::render::render_frame_into(renderer, host, buffer.target(), true, 1);
    }

    editor::Document& doc() { return window.docs.docs[*window.docs.active]; }

    /// The window point in the middle of char `column` of `line` of the first pane's text.
    std::pair<float, float> text_point(std::uint64_t line, std::uint64_t column) const
    {
        const editor::PointGeometry& g = window.frame.editor_panes.at(0).geometry;
        const float x = g.text.x + (g.line_numbers ? 8 : 2) +
                        (static_cast<float>(column) + 0.3F) * g.char_width;
        const float y = g.text.y + (static_cast<float>(line) + 0.5F) * g.line_height;
        return {x, y};
    }

    core::ManualClock clock;
    WindowState window;

private:
    vorn::render::FontSystemRef& m_fonts;
};

} // namespace quorv::app::testing
