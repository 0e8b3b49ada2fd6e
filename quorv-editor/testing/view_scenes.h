/*
 * Builds fixed documents, paints them off screen and hands back the pixels. scene_frames gathers
 * pairs of a name and a closure; nothing is painted until a closure is called with a ViewScene.
 * The closure then makes its document, sets carets, folds or options, and goes through scene_paint
 * for the text area alone or scene_paint_area for the welcome page and cards. Some closures change
 * the scene's options and do not put them back, and paints with one scene share its cache, so a
 * new ViewScene for each frame keeps frames independent of their order.
 */
#pragma once

// The editor view's sample frames, shared by the golden image tests, the sample program and the
// benchmarks. Header-only, like the renderer's sample scene.

#include "quorv-core/editing/cursors.h"
#include "quorv-core/editing/transaction.h"
#include "quorv-core/text/byte_source.h"
#include "quorv-core/text/doc_text.h"
#include "quorv-core/text/large_index.h"
#include "quorv-editor/document/document.h"
#include "quorv-editor/view/editor_area.h"
#include "quorv-editor/view/text_area.h"
#include "vorn-render/draw/frame.h"
#include "vorn-render/testing/pixel_buffer.h"
#include "vorn-render/testing/text_canvas.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::editor::testing {

/// An opaque colour from 0xRRGGBB.
inline Colour rgb(std::uint32_t value, float alpha = 1)
{
    // The top byte of the value is ignored, since the opacity comes from its own argument.
    // 0xD4D6DB gives 212, 214 and 219, each divided by 255.
    return {static_cast<float>((value >> 16) & 0xFF) / 255.0F,
            static_cast<float>((value >> 8) & 0xFF) / 255.0F,
            static_cast<float>(value & 0xFF) / 255.0F, alpha};
}

// The 1E1F22 of the card colour in scene_colours with FF in the top byte. Change both together, or
// cards will stand out from the canvas behind them.
inline constexpr std::uint32_t k_scene_background = 0xFF1E1F22u;

/// A dark theme's editor colours.
inline EditorColours scene_colours()
{
    EditorColours c;
    c.text = rgb(0xD4D6DB);
    c.text_muted = rgb(0xA0A4AC);
    c.text_dim = rgb(0x6E737C);
    c.accent = rgb(0x4C8DF6);
    c.accent_fill = rgb(0x3A6FD8);
    c.card = rgb(0x1E1F22);
    c.card_raised = rgb(0x35373C);
    c.error = rgb(0xF2555A);
    c.warning = rgb(0xE8B23A);
    c.selection = rgb(0x2F4F80);
    c.selection_inactive = rgb(0x3A3D44);
    c.caret = rgb(0xE5E6E9);
    // White at 5 percent lightens what lies beneath instead of covering it, as do the hover
    // overlay and, in blue, the occurrence boxes.
    c.current_line = rgb(0xFFFFFF, 0.05F);
    c.hover_overlay = rgb(0xFFFFFF, 0.05F);
    c.occurrence = rgb(0x4C8DF6, 0.14F);
    c.gutter_number = rgb(0x5C6068);
    c.gutter_current = rgb(0xC9CCD2);
    c.change_added = rgb(0x5AA14E);
    c.change_modified = rgb(0x4C8DF6);
    c.change_deleted = rgb(0xE0575B);
    // Entries are told apart by position alone, so their order must stay; the first repeats the
    // text colour.
    c.syntax = {rgb(0xD4D6DB), rgb(0xCF8E6D), rgb(0x6FB3D2), rgb(0x8FBF73), rgb(0x2AACB8),
                rgb(0x7A7E85), rgb(0x56A8F5), rgb(0xB3AE60), rgb(0xC77DBB), rgb(0xE0A15B)};
    c.dark = true;
    return c;
}

/// Deterministic C++-like lines: function bodies with comments, strings, numbers and blanks.
inline std::string scene_cpp_text(std::uint64_t lines)
{
    // Twelve lines make one section, and {n} stands for the section's number. Frames below place
    // carets, hunks and folds by line and column in this text, so adding, removing or reordering a
    // shape moves them onto other code.
    static constexpr std::array<std::string_view, 12> shapes{
        "// Section {n}: parses one record and keeps its offsets.",
        "static int parse_record_{n}(const char* text, std::size_t length)",
        "{",
        "    int total = {n} * 3 + 7; // running sum",
        "    for (std::size_t i = 0; i < length; ++i) {",
        "        if (text[i] == ',' && total >= 0x{n})",
        "            total += static_cast<int>(i) - 42;",
        "    }",
        "    const char* label = \"record {n}\";",
        "    return total > 0 ? total : -1;",
        "}",
        ""};
    std::string out;
    // Forty bytes a line is an estimate that saves regrowth, not a limit.
    out.reserve(lines * 40);
    for (std::uint64_t line = 0; line < lines; ++line) {
        std::string_view shape = shapes[line % shapes.size()];
        const std::string n = std::to_string(line / shapes.size());
        for (std::size_t pos = 0; pos < shape.size();) {
            // Near the end of a shape substr returns fewer than three chars, which cannot equal
            // "{n}"; a lone brace is copied like other chars.
            if (shape.substr(pos, 3) == "{n}") {
                out += n;
                pos += 3;
            } else {
                out.push_back(shape[pos++]);
            }
        }
        // No line break follows the last line, as it would add an empty one and the text would
        // have lines + 1 lines.
        if (line + 1 < lines)
            out.push_back('\n');
    }
    return out;
}

/// A colour source that knows a few C++ words, numbers, strings and line comments: enough to
/// show the colour path of the painter until the highlighter supplies real colours.
class WordColours final : public LineColourSource {
public:
    explicit WordColours(const Document& doc)
        : m_doc(doc)
    {
    }
    // Each line is coloured from its own text with no state from the lines before, so there is
    // nothing to prepare. A comment or string that runs over several lines is not followed.
    bool advance_to_line(std::uint64_t) override { return true; }
    void line_spans(std::uint64_t line, std::vector<StyleSpan>& out) override
    {
        // Spans are byte offsets into this copy. Cutting it at 400 bytes bounds the scan on very
        // long lines; text beyond that gets no span.
        const std::string text =
            core::text_line(m_doc.text, LineIndex(line)).to_string().substr(0, 400);
        static constexpr std::array<std::string_view, 8> keywords{"static", "int", "const",  "char",
                                                                  "for",    "if",  "return", "std"};
        std::uint32_t i = 0;
        const auto n = static_cast<std::uint32_t>(text.size());
        while (i < n) {
            const char c = text[i];
            // The comment takes the rest of the line, so the scan ends here. A "//" inside a
            // string is not seen, because the string branch steps over the whole literal first.
            if (c == '/' && i + 1 < n && text[i + 1] == '/') {
                out.push_back({i, n, style_comment});
                return;
            }
            if (c == '"') {
                std::uint32_t j = i + 1;
                while (j < n && text[j] != '"')
                    ++j;
                // Without a closing quote j stops at n, and j + 1 would lie one past the text, so
                // the span is clipped to n. The next line then sets i to n + 1, which ends the
                // loop.
                out.push_back({i, std::min(j + 1, n), 4});
                i = j + 1;
                continue;
            }
            // The cast is needed because std::isalnum is undefined for negative values, which
            // bytes above 0x7F have where char is signed.
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
                std::uint32_t j = i;
                while (j < n &&
                       (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_'))
                    ++j;
                const std::string_view word(text.data() + i, j - i);
                // The order of the tests decides the style. A word that starts with a digit is a
                // number as a whole, so "0x12" is one span; a keyword is tested before the call
                // form, so "if(" stays a keyword. Words that match no test get no span.
                if (std::isdigit(static_cast<unsigned char>(c)))
                    out.push_back({i, j, 5});
                else if (std::find(keywords.begin(), keywords.end(), word) != keywords.end())
                    out.push_back({i, j, 1});
                else if (j < n && text[j] == '(')
                    out.push_back({i, j, 8});
                i = j;
                continue;
            }
            ++i;
        }
    }

private:
    // Not owned: the document must outlive this object.
    const Document& m_doc;
};

/// Fonts, theme and settings of the sample frames.
struct ViewScene {
    vorn::render::FontSystemRef fonts = vorn::render::testing::dejavu_font_system();
    EditorColours colours = scene_colours();
    EditorMetrics metrics;
    // Closures in scene_frames write the line number mode, caret shape and ligatures here, and the
    // values stay for the next paint with this scene.
    EditorViewOptions options;
    EditorViewCache cache;

    ViewScene()
    {
        // Without a font system the metrics keep their defaults. Both paint functions dereference
        // fonts, so a caller must check it before painting.
        if (fonts)
            metrics = editor_metrics_measure(*fonts, 13, 13);
        // scene_paint passes no message lookup, so the text area's own wording has to come from
        // the options. The count in this text is fixed and does not follow the painter's cap.
        options.texts.line_truncated = "… Line too long; showing the first 10000 characters";
        options.texts.show_whole = "Show whole line";
    }
};

/// The rectangles of a `width` x `height` editor with a gutter for `digits` digits.
inline TextAreaRects scene_rects(const ViewScene& scene, float width, float height,
                                 std::uint64_t digits)
{
    // With numbers on, the gutter is the digits plus 30 for the rest: 6 digits at a char width of
    // 8 give 78. With numbers off it is a strip of 8.
    const float gutter = scene.options.line_numbers == LineNumberMode::Off
                             ? 8.0F
                             : static_cast<float>(digits) * scene.metrics.char_width + 30;
    // Gutter and text share the full width without a gap or overlap. The width must exceed the
    // gutter, or the text rectangle's width is not positive.
    TextAreaRects rects;
    rects.editor_area = {0, 0, width, height};
    rects.gutter = {0, 0, gutter, height};
    rects.text = {gutter, 0, width - gutter, height};
    return rects;
}

/// Paints the document's text area over the scene background into a new buffer.
inline vorn::render::testing::PixelBuffer scene_paint(ViewScene& scene, Document& doc,
                                                      const EditorPaneView& pane,
                                                      std::uint32_t width, std::uint32_t height,
                                                      LineColourSource* line_colours = nullptr,
                                                      EditorPaintOutput* out = nullptr)
{
    vorn::render::testing::TextCanvas canvas(*scene.fonts, width, height, 1, 5, k_scene_background);
    // The widest line number is the line count itself, so its digits size the gutter: 100,000
    // lines need 6.
    const std::uint64_t digits = std::to_string(core::text_len_lines(doc.text)).size();
    const TextAreaRects rects =
        scene_rects(scene, static_cast<float>(width), static_cast<float>(height), digits);
    EditorPaintOutput result =
        paint_editor_text_area(canvas.canvas, rects, doc, pane, scene.options, scene.colours,
                               scene.metrics, scene.cache, line_colours);
    // Callers that want just the image leave out null, and the paint result is dropped.
    if (out != nullptr)
        *out = std::move(result);
    // The buffer is a member of a local object, so a plain return would copy all its pixels;
    // std::move hands them over.
    return std::move(canvas.buffer);
}

/// A rope document of the text, scrolled so that `top_line` is the first row.
inline Document scene_doc(std::string_view text, double top_line = 0)
{
    Document doc = doc_new(1, core::Rope(text));
    doc.read_only = false;
    doc.scroll_top = top_line;
    return doc;
}

/// A caret (or a selection) at (line, char in the line).
inline CharIndex scene_at(const Document& doc, std::uint64_t line, std::uint64_t column)
{
    return core::doc_line_col_to_char(doc.text, LineIndex(line), CharIndex(column));
}

/// Inserts text at a char offset as one undoable change (recorded in the change ring).
inline void scene_insert(Document& doc, CharIndex at, std::string text)
{
    core::HistoryEntry entry;
    // The current selection is given as the state both before and after, so the entry asks for no
    // caret move, even when the text goes in ahead of the caret.
    entry.before_primary = doc.selection;
    entry.after_primary = doc.selection;
    entry.edits.push_back(core::Edit{"", std::move(text), at});
    core::doc_apply_transaction(doc, std::move(entry), core::ForceMerge::No);
}

/// Sets the primary range and extra carets of the document.
inline void scene_select(Document& doc, core::SelRange primary, std::vector<CharIndex> carets)
{
    std::vector<core::SelRange> ranges{primary};
    for (const CharIndex at : carets)
        ranges.push_back(core::SelRange::caret(at));
    // Sorting by the lower end puts the ranges in document order whichever way each one runs.
    std::sort(ranges.begin(), ranges.end(), [](const core::SelRange& a, const core::SelRange& b) {
        return a.lower() < b.lower();
    });
    // Sorting may have moved the primary range, so it is looked up again by value. A primary at 20
    // with carets at 5 and 30 ends at index 1. It was put in the list above, so the search cannot
    // fail, and the index must be taken before the ranges are moved away.
    const auto primary_index =
        static_cast<std::size_t>(std::find(ranges.begin(), ranges.end(), primary) - ranges.begin());
    core::cursors_set_from_positions(doc, std::move(ranges), primary_index);
}

/// One sample frame: its name and how it is painted.
struct SceneFrame {
    std::string name;
    // Builds the document and paints it on each call; it may change the scene's options.
    std::function<vorn::render::testing::PixelBuffer(ViewScene&)> paint;
};

/// A minified script of about `bytes` bytes on one line.
inline std::string scene_minified_js(std::uint64_t bytes)
{
    std::string out;
    out.reserve(bytes + 64);
    for (std::uint64_t k = 0; out.size() < bytes; ++k)
        out += "var a" + std::to_string(k) + "=function(b,c){return b+c*" + std::to_string(k % 97) +
               "};if(a" + std::to_string(k) + "(1,2)>3){x.push(\"v\");}";
    return out;
}

/// Writes a log file whose lines hold invalid UTF-8 and CR LF endings, padded with a sparse
/// hole so that it reaches `bytes`; returns its line count.
inline std::uint64_t scene_write_log(const std::filesystem::path& path, std::uint64_t bytes)
{
    // Binary mode writes the line endings and the invalid bytes as they are on each platform, and
    // trunc drops what an earlier run left.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    const std::string head = "first line of the log\n";
    file << head;
    // Seeking past the end leaves a hole: one long line of NUL bytes, which the painter reads
    // only up to its cap.
    const std::uint64_t tail_start = bytes > 4096 ? bytes - 4096 : head.size();
    file.seekp(static_cast<std::streamoff>(tail_start));
    // Ends the long line that the hole belongs to.
    file << "\n";
    // Counts the first line, the line with the hole and the last line, which has no line break;
    // the loop adds 40, so the result is 43.
    std::uint64_t lines = 3;
    // The remainders spread the odd cases: k = 3, 10, 17 and so on hold two bytes that never occur
    // in UTF-8, each fifth line ends in CR LF, and k = 10 has both.
    for (int k = 0; k < 40; ++k) {
        file << "2024-05-0" << (k % 9) + 1 << " 12:00:" << 10 + k << " worker " << k
             << (k % 7 == 3 ? " bad bytes \xFF\xFE here" : " request served")
             << (k % 5 == 0 ? "\r\n" : "\n");
        ++lines;
    }
    // C3 opens a two-byte char, but 28 is "(" and cannot continue it, while C3 A9 is a correct
    // "é". One line thus holds a broken and a whole sequence.
    file << "last line: \xC3\x28 broken pair, caf\xC3\xA9 fine";
    return lines;
}

/// A large text document over the file.
inline std::optional<Document> scene_large_doc(const std::filesystem::path& path)
{
    Result<std::shared_ptr<core::FdByteSource>> source = core::FdByteSource::open(path);
    // A failure to open and a failure to index both give nullopt; the reason is not passed on.
    if (!source.ok())
        return std::nullopt;
    Result<core::LargeText> large = core::large_index_file(std::move(source).value());
    if (!large.ok())
        return std::nullopt;
    // The document is made with an empty rope, and the indexed file then takes its place as the
    // text.
    Document doc = doc_new(7, core::Rope());
    doc.text = core::DocText(std::move(large).value());
    return doc;
}

// Declared ahead because scene_frames calls it and its definition stands at the end of the header.
inline void scene_card_frames(std::vector<SceneFrame>& frames);

/// The frames whose images are kept as goldens. `temp` is a folder for generated files.
inline std::vector<SceneFrame> scene_frames(const std::filesystem::path& temp)
{
    std::vector<SceneFrame> frames;
    const auto cpp_frame = [](LineNumberMode mode) {
        return [mode](ViewScene& scene) {
            // Built on the first paint and kept for the process, so the absolute and relative
            // frames share one text of 100,000 lines.
            static const std::string text = scene_cpp_text(100'000);
            Document doc = scene_doc(text, 49'990);
            doc_set_language(doc, language_for_file_name("scene.cpp"));
            scene_select(doc, {scene_at(doc, 49'993, 8), scene_at(doc, 49'995, 14)},
                         {scene_at(doc, 49'998, 4), scene_at(doc, 50'001, 10)});
            EditorPaneView pane;
            // Of the two line ranges in each hunk, the first hunk has an empty first range, the
            // second has none empty and the third has an empty second range, so lines on one side
            // only, on both sides and on the other side only all appear.
            pane.hunks = {{49'990, 49'990, 49'990, 49'992},
                          {49'996, 49'998, 49'996, 49'999},
                          {50'003, 50'005, 50'004, 50'004}};
            pane.hovered_hunk = 1;
            scene.options.line_numbers = mode;
            // The paint call gets a raw pointer, so this owner must live until it returns. It is
            // made from the document after the language has been set.
            const std::unique_ptr<LineColourSource> colours = highlight_cache_colours(doc);
            return scene_paint(scene, doc, pane, 900, 440, colours.get());
        };
    };
    frames.push_back({"cpp_line_50000_absolute", cpp_frame(LineNumberMode::Absolute)});
    frames.push_back({"cpp_line_50000_relative", cpp_frame(LineNumberMode::Relative)});
    const auto caret_frame = [](CaretShape shape) {
        return [shape](ViewScene& scene) {
            // The carets meet three widths: on the "v" of "value", on the wide char right after a
            // tab, and at column 11, past the last char of the third line.
            Document doc = scene_doc("int value = 42;\n\t漢字 wide\nend of text");
            scene_select(doc, core::SelRange::caret(scene_at(doc, 0, 4)),
                         {scene_at(doc, 1, 1), scene_at(doc, 2, 11)});
            scene.options.caret_style = shape;
            return scene_paint(scene, doc, EditorPaneView{}, 360, 80);
        };
    };
    frames.push_back({"carets_block", caret_frame(CaretShape::Block)});
    frames.push_back({"carets_underline", caret_frame(CaretShape::Underline)});
    frames.push_back({"carets_hollow", caret_frame(CaretShape::Hollow)});
    frames.push_back({"carets_bar", caret_frame(CaretShape::Bar)});
    const auto js_frame = [](bool whole, double column) {
        return [whole, column](ViewScene& scene) {
            static const std::string text = scene_minified_js(10'000'000);
            Document doc = scene_doc(text);
            if (whole)
                doc.long_lines.lines = {0};
            // The scroll offset is in pixels, so the column is multiplied by the char width.
            // Column 9,940 lies 60 before the 10,000 chars that the notice names, which brings the
            // cut into view.
            doc.scroll_x = static_cast<float>(column * scene.metrics.char_width);
            return scene_paint(scene, doc, EditorPaneView{}, 900, 60);
        };
    };
    frames.push_back({"minified_js_column_1000000", js_frame(true, 1'000'000)});
    frames.push_back({"minified_js_cut", js_frame(false, 9'940)});
    // The folder is captured by value, because the closure runs after scene_frames has returned
    // and its reference argument may be gone.
    frames.push_back({"large_log_last_line", [temp](ViewScene& scene) {
                          const std::filesystem::path path = temp / "large.log";
                          const std::uint64_t lines = scene_write_log(path, 8u << 20);
                          std::optional<Document> doc = scene_large_doc(path);
                          // The 1 x 1 image cannot pass for the 700 x 300 frame, so a failed open
                          // shows as a size mismatch and not as a crash.
                          if (!doc)
                              return vorn::render::testing::PixelBuffer(1, 1);
                          doc->scroll_top = static_cast<double>(lines) - 14;
                          return scene_paint(scene, *doc, EditorPaneView{}, 700, 300);
                      }});
    const auto script_frame = [](bool ligatures) {
        return [ligatures](ViewScene& scene) {
            // Operators that a font may join, wide chars, emoji built from several code points,
            // right-to-left text and combining marks. The two frames differ in the ligature option
            // alone, so lines without ligatures should look alike in both.
            Document doc = scene_doc("x -> y => z != w <= v // arrows\n"
                                     "漢字とかな 한국어 text\n"
                                     "emoji 👩‍💻 👨‍👩‍👧 🇯🇵 ok\n"
                                     "مرحبا بالعالم arabic\n"
                                     "cafe\u0301 na\u0308ive n\u0303 marks");
            scene.options.ligatures = ligatures;
            return scene_paint(scene, doc, EditorPaneView{}, 520, 120);
        };
    };
    frames.push_back({"scripts_ligatures_on", script_frame(true)});
    frames.push_back({"scripts_ligatures_off", script_frame(false)});
    frames.push_back({"csv_columns", [](ViewScene& scene) {
                          Document doc = scene_doc("id,name,city,score\n"
                                                   "1,Ann,Lisbon,93.5\n"
                                                   "2,\"Lee, Jr.\",Oslo,88\n"
                                                   "3,Zoë,São Paulo,100\n"
                                                   "4,Kai,,7");
                          doc.language.id = "csv";
                          // The caret stands between "J" and "r" of the quoted name, after the
                          // comma inside the quotes. Splitting at each comma would put it in the
                          // third column instead of the second.
                          doc.selection = core::SelRange::caret(scene_at(doc, 2, 9));
                          return scene_paint(scene, doc, EditorPaneView{}, 520, 110);
                      }});
    frames.push_back({"gutter_marks_occurrences", [](ViewScene& scene) {
                          static const std::string text = scene_cpp_text(40);
                          Document doc = scene_doc(text);
                          doc.bookmarks = {1, 4};
                          // Lines 14 to 21 folded under line 13.
                          const std::uint64_t header_end =
                              scene_at(doc, 13, 0).value() +
                              core::text_line_len_chars(doc.text, LineIndex(13)).value();
                          const std::uint64_t last_end =
                              scene_at(doc, 21, 0).value() +
                              core::text_line_len_chars(doc.text, LineIndex(21)).value();
                          doc.fold_layout.entries = {{13, 21, header_end, last_end}};
                          // The entries were written directly, so the index derived from them must
                          // be rebuilt before the paint reads it.
                          core::fold_index_rebuild(doc.fold_layout);
                          // The caret in "total": its other occurrences are boxed.
                          doc.selection = core::SelRange::caret(scene_at(doc, 3, 10));
                          EditorPaneView pane;
                          pane.foldable_lines = {2, 26};
                          return scene_paint(scene, doc, pane, 620, 300);
                      }});
    frames.push_back({"focus_block", [](ViewScene& scene) {
                          Document doc = scene_doc("# Notes\n"
                                                   "\n"
                                                   "The first paragraph stays\n"
                                                   "in focus while the caret\n"
                                                   "is inside it.\n"
                                                   "\n"
                                                   "> A quoted block is dimmed.");
                          doc.selection = core::SelRange::caret(scene_at(doc, 3, 4));
                          EditorPaneView pane;
                          pane.focus_mode = FocusMode::Markdown;
                          return scene_paint(scene, doc, pane, 420, 150);
                      }});
    scene_card_frames(frames);
    return frames;
}

/// English texts of the ids the sample cards show, with "{ $name }" arguments filled in.
inline std::string scene_message(std::string_view id, std::span<const FailureArg> args)
{
    static const std::vector<std::pair<std::string_view, std::string_view>> texts{
        {"editor-open-anyway", "Open as Text"},
        {"editor-show-hex", "Open as Hex"},
        {"editor-retry", "Retry"},
        {"common-open-with-default-app", "Open with Default App"},
        {"common-reveal-in-folder", "Reveal in Folder"},
        {"editor-show-source", "Show Source"},
        {"editor-reading", "Reading { $name }…"},
        {"editor-reading-progress", "Reading { $name }… { $percent }%"},
        {"editor-preview-failed", "The preview couldn’t be shown: { $reason }"},
        {"editor-unsupported-binary",
         "Binary file or unsupported text encoding ({ $size }); can’t show a preview"},
        {"editor-unsupported-too-large",
         "The file is too large ({ $size } GB, limit { $limit } GB) to show a preview"},
        {"editor-unsupported-unreadable", "{ $reason }; can’t show a preview"},
        {"editor-unreadable-permission", "No permission to read the file"},
        {"editor-size-bytes", "{ $count } bytes"},
        {"workspace-restoring-tabs", "Restoring tabs…"},
        {"editor-welcome-open-file", "Open File"},
        {"editor-welcome-open-folder", "Open Folder"},
        {"editor-welcome-new-file", "New File"},
        {"editor-welcome-go-to-file", "Go to File"},
        {"editor-welcome-find-in-files", "Find in Files"},
        {"editor-welcome-toggle-sidebar", "Toggle Sidebar"},
        {"editor-welcome-settings", "Settings"},
    };
    // An id that the table lacks is shown as it is, which makes a missing text visible in the
    // image.
    std::string text(id);
    for (const auto& [key, value] : texts) {
        if (key == id)
            text = value;
    }
    for (const FailureArg& arg : args) {
        std::string value;
        // A double is cut after one decimal and not rounded: 5.25 prints as "5.250000" and becomes
        // "5.2". A nested failure with a message id goes through this function again, so "{
        // $reason }" is filled with the wording and not the id. A value of another type fills the
        // slot with nothing.
        if (const std::string* s = arg.value.find_string())
            value = *s;
        else if (const std::int64_t* i = arg.value.find_int())
            value = std::to_string(*i);
        else if (const double* d = arg.value.find_double())
            value = std::to_string(*d).substr(0, std::to_string(*d).find('.') + 2);
        else if (const Failure* nested = arg.value.find_message())
            value =
                nested->is_message() ? scene_message(nested->id(), nested->args()) : nested->text();
        // The slot must match exactly, with one space inside each brace. Repeated slots are filled
        // too, and one without an argument stays in the text.
        const std::string slot = "{ $" + arg.name + " }";
        for (std::size_t at = text.find(slot); at != std::string::npos; at = text.find(slot))
            text.replace(at, slot.size(), value);
    }
    return text;
}

/// Paints the editor area for a document state (null: no active tab).
inline vorn::render::testing::PixelBuffer scene_paint_area(ViewScene& scene, Document* doc,
                                                           const EditorAreaState& state,
                                                           std::uint32_t width,
                                                           std::uint32_t height)
{
    vorn::render::testing::TextCanvas canvas(*scene.fonts, width, height, 1, 5, k_scene_background);
    EditorAreaInput input;
    input.rects = scene_rects(scene, static_cast<float>(width), static_cast<float>(height), 1);
    input.doc = doc;
    input.state = state;
    // The input borrows the options, colours, metrics and cache of the scene, so it must not be
    // kept beyond the call below.
    input.options = &scene.options;
    input.colours = &scene.colours;
    input.metrics = &scene.metrics;
    input.cache = &scene.cache;
    input.messages = scene_message;
    // Fixed answers keep the image independent of key settings. Commands other than these two have
    // no shortcut text.
    input.shortcuts = [](std::uint32_t command) -> std::optional<std::string> {
        if (command == 19)
            return "Ctrl+O";
        if (command == 1)
            return "Ctrl+P";
        return std::nullopt;
    };
    (void)paint_editor_area(canvas.canvas, input);
    return std::move(canvas.buffer);
}

/// The welcome page and the placeholder cards.
inline void scene_card_frames(std::vector<SceneFrame>& frames)
{
    frames.push_back({"area_welcome", [](ViewScene& scene) {
                          EditorAreaState state;
                          state.workspace_open = true;
                          state.hovered_command = 20;
                          return scene_paint_area(scene, nullptr, state, 640, 320);
                      }});
    frames.push_back({"area_restoring_tabs", [](ViewScene& scene) {
                          EditorAreaState state;
                          state.workspace_open = true;
                          state.session_restore_pending = true;
                          return scene_paint_area(scene, nullptr, state, 640, 200);
                      }});
    // Setup and state are copied into the closure, since it runs when the locals of
    // scene_card_frames no longer exist.
    const auto doc_frame = [](std::function<void(Document&)> setup, EditorAreaState state) {
        return [setup, state](ViewScene& scene) {
            Document doc = doc_new_for_path(3, "/home/user/data/archive.bin");
            // Cleared before setup runs, so a frame that wants the reading card can set it again
            // and the other frames start from a document that is not waiting for its content.
            doc.load_pending = false;
            setup(doc);
            return scene_paint_area(scene, &doc, state, 640, 200);
        };
    };
    EditorAreaState reading;
    frames.push_back(
        {"area_reading", doc_frame([](Document& doc) { doc.load_pending = true; }, reading)});
    EditorAreaState progress = reading;
    // The one difference from the plain reading frame, so the two images show the card with and
    // without progress.
    progress.read_fraction = 0.42F;
    frames.push_back({"area_reading_progress",
                      doc_frame([](Document& doc) { doc.load_pending = true; }, progress)});
    EditorAreaState hovered;
    hovered.hovered_button = PlaceholderAction::OpenAnyway;
    frames.push_back(
        {"area_binary",
         doc_frame(
             [](Document& doc) {
                 doc.unsupported = UnsupportedKind{UnsupportedTag::Binary, 183'204, {}};
             },
             hovered)});
    frames.push_back(
        {"area_too_large",
         doc_frame(
             [](Document& doc) {
                 // The size is 5.25 * 2^30 bytes; given to scene_message as a double in GB it
                 // would read "5.2".
                 doc.unsupported = UnsupportedKind{UnsupportedTag::TooLarge, 5'637'144'576, {}};
             },
             EditorAreaState{})});
    frames.push_back({"area_unreadable",
                      doc_frame(
                          [](Document& doc) {
                              // The reason is a message id and not finished text, so it depends on
                              // scene_message having an entry for it.
                              doc.unsupported =
                                  UnsupportedKind{UnsupportedTag::Unreadable, 0,
                                                  Failure::message("editor-unreadable-permission")};
                          },
                          EditorAreaState{})});
    frames.push_back({"area_preview_failed", doc_frame(
                                                 [](Document& doc) {
                                                     // Here the reason is plain words that need no entry
                                                     // in the message table.
                                                     doc.image_preview = RenderState{
                                                         RenderState::Kind::Error, nullptr,
                                                         "the image is truncated"};
                                                 },
                                                 EditorAreaState{})});
}

} // namespace quorv::editor::testing
