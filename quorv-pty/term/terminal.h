#pragma once

#include "quorv-pty/protocol/char_width.h"
#include "quorv-pty/term/cell.h"
#include "quorv-pty/term/parser.h"
#include "quorv-pty/term/scrollback.h"
#include "quorv-pty/term/status.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

// One session's emulator: the screens, the scrollback, the modes and what changed since the
// helper last told the editor.
namespace quorv::pty {

struct TermCursor {
    std::uint32_t row = 0;
    std::uint32_t col = 0;
    bool pending = false; // a character went into the last column; the next one wraps first
    friend bool operator==(const TermCursor&, const TermCursor&) = default;
};

enum class Charset : std::uint8_t {
    Ascii,
    DecGraphics,
};

struct SavedCursor {
    CellStyle pen;
    TermCursor cursor;
    Charset g0 = Charset::Ascii;
    Charset g1 = Charset::Ascii;
    bool origin = false;
    std::uint8_t active_charset = 0;
};

struct TermScreen {
    std::vector<TermRow> rows;
    std::vector<std::uint8_t> keyboard_flags; // at most 16 entries
    TermCursor cursor;
    std::optional<SavedCursor> saved;
};

/// Mode bits sent to the editor with every screen update.
namespace term_mode {
inline constexpr std::uint32_t app_cursor = 0x1;
inline constexpr std::uint32_t app_keypad = 0x2;
inline constexpr std::uint32_t bracketed_paste = 0x4;
inline constexpr std::uint32_t focus_reports = 0x8;
inline constexpr std::uint32_t mouse_buttons = 0x10;
inline constexpr std::uint32_t mouse_drag = 0x20;
inline constexpr std::uint32_t mouse_motion = 0x40;
inline constexpr std::uint32_t mouse_sgr = 0x80;
inline constexpr std::uint32_t alternate_scroll = 0x100;
inline constexpr std::uint32_t alternate_screen = 0x200;
inline constexpr std::uint32_t reverse_video = 0x400;
inline constexpr std::uint32_t newline = 0x800;
} // namespace term_mode

using Rgb = std::array<std::uint8_t, 3>;

/// The colours the editor paints with; colour queries are answered from them.
struct EditorColours {
    std::array<Rgb, 16> palette{};
    Rgb foreground{};
    Rgb background{};
    Rgb cursor{};
};

struct TitleChanged {
    std::string title;
};
struct DirectoryChanged {
    std::string path;
};
struct Bell {};
struct Notification {
    std::string title;
    std::string body;
};
struct ClipboardWrite {
    std::string text;
};
struct LinkDefined {
    std::string uri;
    std::uint16_t id = 0;
};
struct StatusChanged {
    std::optional<StatusSummary> summary;
};

/// What the editor is told about, in the order it happened.
using TerminalEvent = std::variant<TitleChanged, DirectoryChanged, Bell, Notification,
                                   ClipboardWrite, LinkDefined, StatusChanged>;

struct Terminal;

/// Receives the shell-integration strings (command marks, open requests, status updates).
class ShellIntegration {
public:
    virtual ~ShellIntegration() = default;
    /// OSC 133 with all its parameters.
    virtual void mark(Terminal& terminal, std::span<const std::string_view> params) = 0;
    /// OSC 777 "quorv-open" with all its parameters.
    virtual void open_request(Terminal& terminal, std::span<const std::string_view> params) = 0;
    /// An OSC 7501 text that is not a capability query.
    virtual void status(Terminal& terminal, std::string_view text) = 0;
};

enum class DcsKind : std::uint8_t {
    CapabilityQuery,
    SettingQuery,
    None,
};

enum class FeedState : std::uint8_t {
    Ground,
    EscapeAtEnd,
    InString,
    LongStringEscape,
    Discard,
    DiscardEscape,
};

struct Terminal {
    // Device-control string being collected.
    DcsKind dcs_kind = DcsKind::None;
    std::string dcs_data;

    TermScreen primary;
    TermScreen alternate;
    Scrollback scrollback;
    std::vector<std::uint8_t> tab_stops;

    // Change tracking.
    std::vector<std::uint8_t> dirty;
    std::uint64_t scroll_count = 0;
    bool full_redraw = true;
    bool history_reset = false;

    std::vector<TerminalEvent> events;
    std::string reply;

    // Shell integration.
    ShellIntegration* integration = nullptr;
    bool prompt_seen = false;
    std::uint8_t prompt_redraw_mode = 0;
    bool blocks_changed = false;

    std::optional<std::vector<TermRow>> pushed_screen;
    CellStyle pen;
    std::uint32_t cols = 1;
    std::uint32_t rows = 1;
    std::uint64_t erase_barrier = 0;
    std::uint32_t top = 0;
    std::uint32_t bottom = 1;
    std::uint64_t repeat_counter = 0;
    StatusMap status;
    std::optional<char32_t> last_printed;
    WidthState width_state;
    std::uint32_t modes = term_mode::alternate_scroll;
    std::uint16_t pixel_width = 0;
    std::uint16_t pixel_height = 0;
    Charset g0 = Charset::Ascii;
    Charset g1 = Charset::Ascii;
    std::optional<EditorColours> editor_colours;
    bool alt_active = false;
    bool origin_mode = false;
    bool autowrap = true;
    bool insert_mode = false;
    bool cursor_visible = true;
    std::uint8_t active_charset = 0;
    bool color_scheme_reports = false;
    bool synchronized_output = false;
    std::uint8_t cursor_blink = 2;   // 0 steady, 1 blinking, 2 default
    std::uint8_t cursor_shape = 255; // 0 block, 1 underline, 2 bar, 255 default
    bool scrollback_cleared = false;

    // Operating-system command state.
    std::string title;
    std::vector<std::string> title_stack;
    std::string working_directory;
    std::unordered_map<std::string, std::uint16_t> links;
    std::uint64_t link_bytes = 0;

    // Byte feed guard and parser.
    FeedState feed_state = FeedState::Ground;
    std::uint64_t string_length = 0;
    VtParser parser;

    TermScreen& screen() { return alt_active ? alternate : primary; }
    const TermScreen& screen() const { return alt_active ? alternate : primary; }
    TermCursor& cursor() { return screen().cursor; }
    void mark_dirty(std::uint32_t row)
    {
        if (row < dirty.size()) {
            dirty[row] = 1;
        }
    }
};

/// A terminal of the given size (0 is taken as 1) keeping at most `scrollback_limit` lines
/// (capped at `max_scrollback_lines`).
Terminal term_new(std::uint32_t cols, std::uint32_t rows, std::uint64_t scrollback_limit);
TermScreen screen_new(std::uint32_t cols, std::uint32_t rows);
/// Feeds pseudo-terminal output, split anywhere, through the string-length guard.
void term_feed_bytes(Terminal& terminal, std::string_view bytes);
void tab_stops_reset(Terminal& terminal);
void term_reply(Terminal& terminal, std::string_view bytes);

} // namespace quorv::pty
