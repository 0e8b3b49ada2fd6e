#pragma once

#include "quorv-editor/view/view_style.h"
#include "vorn-render/draw/canvas.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// Characters on the editor's monospace grid: every char takes whole cells of the column width,
// whatever the font does. Punctuation runs may become programming ligatures, emoji sequences
// and complex-script runs are drawn as shaped clusters fitted into their cells.
namespace quorv::editor {

/// A highlight style over chars [start, end) of a line.
struct StyleSpan {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint8_t style = 0;

    friend bool operator==(const StyleSpan&, const StyleSpan&) = default;
};

/// Chars [start, end).
struct CharRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

/// One shaped glyph of a ligature run: its cluster (char in the run), offsets in ems and id.
struct LigatureGlyph {
    std::uint32_t cluster = 0;
    float x_offset = 0;
    float y_offset = 0;
    std::uint16_t glyph = 0;
};
using LigatureRun = std::shared_ptr<const std::vector<LigatureGlyph>>;

/// Ligature results by (face slot, quarter-pixel size, run text), in two generations of at most
/// 1,024 entries: a hit in the older one moves to the newer; a full newer generation becomes
/// the older one. A cached null means "shaping changes nothing".
class LigatureCache {
public:
    std::optional<LigatureRun> find(std::uint8_t slot, std::uint32_t size_q, std::string_view text);
    void insert(std::uint8_t slot, std::uint32_t size_q, std::string_view text, LigatureRun run);
    std::size_t size() const { return m_newer.size() + m_older.size(); }

private:
    static std::string key_of(std::uint8_t slot, std::uint32_t size_q, std::string_view text);
    std::unordered_map<std::string, LigatureRun> m_newer;
    std::unordered_map<std::string, LigatureRun> m_older;
};

/// The line (or window of a line) handed to the glyph painter.
struct LineGlyphInput {
    std::span<const char32_t> chars;
    /// Sorted, not overlapping; chars outside every span have style 0.
    std::span<const StyleSpan> spans;
    /// Sorted; chars inside take the dim colour.
    std::span<const CharRange> dimmed;
};

/// Tab stops and virtual text: (char index, extra columns before that char), sorted; an index
/// equal to the char count stands after the last char.
struct ColumnExtras {
    std::uint64_t tab_width = 4;
    std::span<const std::pair<std::uint64_t, std::uint64_t>> extras;
};

/// What painting glyphs reads besides the line.
struct GlyphPainter {
    vorn::render::Canvas* canvas = nullptr;
    const EditorColours* colours = nullptr;
    const EditorMetrics* metrics = nullptr;
    bool ligatures = false;
    bool italic_comments = false;
    /// Null: ligatures are shaped on every paint.
    LigatureCache* ligature_cache = nullptr;
};

enum class LigatureUse : std::uint8_t {
    Never,
    WhenEnabled,
};

/// Where a glyph walk starts: the first char to paint and its display column.
struct GlyphWalkStart {
    std::size_t first = 0;
    std::uint64_t column = 0;
};

/// Paints chars [start.first, end) of the line from `start.column` at x = origin + column x
/// cell width on the baseline, and returns the display column reached: the end column, or
/// that of the first char whose x lies beyond the clip's right edge (plus its width).
std::uint64_t paint_line_glyphs(const GlyphPainter& painter, const LineGlyphInput& line,
                                const ColumnExtras& extras, GlyphWalkStart start, std::size_t end,
                                const LogicalRect& clip, float origin_x, float baseline,
                                LigatureUse ligatures);

/// Paints chars [first, end) of the line, a run read right to left, shaped as one text and
/// ordered by the bidi algorithm, into the `width` pixels from x (scaled down only when the
/// shaped text is wider; centred when narrower). Each cluster takes the colour of its first
/// char.
void paint_rtl_run(const GlyphPainter& painter, const LineGlyphInput& line, std::size_t first,
                   std::size_t end, float x, float width, float baseline, const LogicalRect& clip);

/// Paints the char run that starts at `index` (an emoji sequence, a complex-script run, or one
/// char) at x and returns the chars painted (at least 1).
std::size_t paint_char_run_at(vorn::render::Canvas& canvas, const vorn::render::FontSpec& spec,
                              float cell_width, std::span<const char32_t> chars, std::size_t index,
                              const Colour& colour, float x, float baseline,
                              const LogicalRect& clip);

/// Marks, Hebrew, Arabic, Indic and the other scripts whose runs must be shaped together.
bool needs_complex_shaping(char32_t c);
/// ASCII punctuation that may join a programming ligature.
bool is_ligature_char(char32_t c);

/// Cells of the grapheme cluster that starts the list.
std::uint64_t cluster_cell_width(std::span<const char32_t> chars);

/// The cells of a char at a column after the two chars before it: tab to the next stop,
/// printable ASCII 1, else its width in its sequence (0 for marks and sequence parts).
std::uint64_t char_cells(std::optional<char32_t> before_previous, std::optional<char32_t> previous,
                         char32_t c, std::uint64_t column, std::uint64_t tab_width);

} // namespace quorv::editor
