#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The cell model shared by the screen, the scrollback and the rows sent to the editor.
namespace quorv::pty {

/// A colour: tag 0 default, 1 palette index (in `r`), 2 RGB. Unused value bytes are always 0,
/// so equality is plain field equality.
struct TermColor {
    std::uint8_t tag = 0;
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    static constexpr TermColor palette(std::uint8_t index) { return {1, index, 0, 0}; }
    static constexpr TermColor rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b)
    {
        return {2, r, g, b};
    }
    friend bool operator==(const TermColor&, const TermColor&) = default;
};

/// Cell flag bits.
namespace cell_flag {
inline constexpr std::uint16_t bold = 0x1;
inline constexpr std::uint16_t dim = 0x2;
inline constexpr std::uint16_t italic = 0x4;
inline constexpr std::uint16_t blink = 0x8;
inline constexpr std::uint16_t inverse = 0x10;
inline constexpr std::uint16_t hidden = 0x20;
inline constexpr std::uint16_t strike = 0x40;
inline constexpr std::uint16_t wrap_filler = 0x80;
inline constexpr std::uint16_t wide = 0x100;
inline constexpr std::uint16_t wide_cont = 0x200;
inline constexpr std::uint16_t underline_mask = 0x7000;
inline constexpr int underline_shift = 12;
inline constexpr std::uint16_t wide_bits = wide | wide_cont;
} // namespace cell_flag

/// The pen, and the style of a run of cells.
struct CellStyle {
    TermColor fg;
    TermColor bg;
    TermColor underline;
    std::uint16_t flags = 0;
    std::uint16_t link = 0;
    friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

/// One cell. Underline colour, hyperlink and combining text live in the row's extras so the
/// common cell is 16 bytes and needs no allocation.
struct TermCell {
    char32_t c = U' ';
    TermColor fg;
    TermColor bg;
    std::uint16_t flags = 0;
    std::uint16_t extra = 0; // 1-based index into the row's extras, 0 = none
    friend bool operator==(const TermCell&, const TermCell&) = default;
};

/// The rarely needed part of a cell.
struct CellExtra {
    std::string combining; // UTF-8 of the zero-width characters after the base character
    TermColor underline;
    std::uint16_t link = 0;
    friend bool operator==(const CellExtra&, const CellExtra&) = default;
};

/// Shell-integration mark of a row.
struct RowMark {
    std::uint32_t exit_code = 0;
    std::uint32_t command_id = 0;
    std::uint8_t flags = 0; // 1 prompt start, 2 input start, 4 output start, 8 command end
    friend bool operator==(const RowMark&, const RowMark&) = default;
};

namespace mark_flag {
inline constexpr std::uint8_t prompt_start = 1;
inline constexpr std::uint8_t input_start = 2;
inline constexpr std::uint8_t output_start = 4;
inline constexpr std::uint8_t command_end = 8;
} // namespace mark_flag

struct TermRow {
    std::vector<TermCell> cells;
    std::vector<CellExtra> extras;
    RowMark mark;
    bool wrapped = false;
    friend bool operator==(const TermRow&, const TermRow&) = default;
};

/// A style applied from `start` to the next run's start.
struct StyleRun {
    TermColor fg;
    TermColor bg;
    TermColor underline;
    std::uint16_t flags = 0;
    std::uint16_t link = 0;
    std::uint16_t start = 0;

    CellStyle style() const { return {fg, bg, underline, flags, link}; }
    friend bool operator==(const StyleRun&, const StyleRun&) = default;
};

/// The compact form of a row: scrollback lines, snapshots and rows on the wire.
struct HistoryLine {
    std::string text;
    std::vector<StyleRun> runs;
    RowMark mark;
    bool wrapped = false;
    friend bool operator==(const HistoryLine&, const HistoryLine&) = default;
};

inline bool cell_is_blank(const TermCell& cell)
{
    return cell.c == U' ' && cell.bg.tag == 0 && cell.extra == 0 &&
           (cell.flags & ~cell_flag::wrap_filler) == 0;
}

inline TermCell blank_cell(TermColor bg = {})
{
    TermCell cell;
    cell.bg = bg;
    return cell;
}

} // namespace quorv::pty
