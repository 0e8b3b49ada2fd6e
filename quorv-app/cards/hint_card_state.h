#pragma once

#include "quorv-app/layout/window_layout.h"
#include "quorv-editor/view/text_area.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorn::render {
struct Canvas;
class FontSystem;
} // namespace vorn::render

namespace quorv::app {

struct WindowState;

/// One diagnostic as the hint card lists it: severity 0 error, 1 warning, 2 information,
/// 3 hint; the message; and a smaller second line (where the diagnostic comes from).
struct HintDiagnostic {
    std::uint8_t severity = 0;
    std::string message;
    std::optional<std::string> secondary;

    friend bool operator==(const HintDiagnostic&, const HintDiagnostic&) = default;
};

/// What a hint card shows: diagnostics at one place of a document, and how many more
/// problems there are that it does not list.
struct HintSource {
    std::vector<HintDiagnostic> diagnostics;
    std::uint64_t document = 0;
    std::uint64_t anchor = 0;
    std::uint64_t unlisted = 0;

    friend bool operator==(const HintSource&, const HintSource&) = default;
};

/// A laid-out line of a hint card: kind 0 a message line (UI size, 20 px), 1 a secondary
/// line (small size, 18 px); `severity` on a diagnostic's first line, 255 elsewhere.
struct HintRow {
    std::uint8_t kind = 0;
    std::uint8_t severity = 255;
    std::string text;
    float top = 0;
    float height = 0;
};

struct HintCardLayout {
    std::vector<HintRow> rows;
    float widest = 0;
    /// The bottom of the last row.
    float height = 0;
    /// The content key: equal for equal lists.
    std::uint64_t key = 0;
};

/// The hint card's state between frames: the markers of the last frame, the laid-out card
/// with what it was made from, and where the shown card is.
struct HintCardState {
    /// The diagnostic underlines of the active document painted last frame, by marker index.
    std::vector<editor::DiagnosticRegion> markers;
    std::optional<HintSource> cached_source;
    float cached_wrap = 0;
    float cached_size = 0;
    std::size_t cached_rows = 0;
    HintCardLayout layout;
    std::optional<Rect> card;
    std::optional<Rect> quick_fix;
};

/// The most diagnostics one card lists; the rest are counted as not listed.
inline constexpr std::size_t hint_card_max_listed = 8;

} // namespace quorv::app
