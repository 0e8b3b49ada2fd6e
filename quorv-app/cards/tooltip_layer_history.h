#pragma once

#include "quorv-app/layout/window_layout.h"
#include "quorv-app/theme/theme.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorn::render {
struct Canvas;
class FontSystem;
} // namespace vorn::render

// The card the tooltip layer shows for a hovered commit of the history list: short hash,
// author and time, the message (wrapped, at most twelve rows) and the changed-file counts.
namespace quorv::app {

/// What the history list knows of a commit.
struct HistoryCommit {
    std::string id;
    std::string author;
    /// The commit's date as the list shows it.
    std::string date_text;
    std::string subject;
};

/// The commit's details as far as they are loaded.
struct HistoryCommitDetails {
    enum class State : std::uint8_t {
        Loading,
        Failed,
        Loaded,
    };
    State state = State::Loading;
    std::string message;
    std::uint64_t files = 0;
    std::uint64_t added = 0;
    std::uint64_t removed = 0;
};

/// One row of the card's message: a wrapped line, or a 9-px gap for a blank line.
struct HistoryCardRow {
    std::string text;
    bool blank = false;
};

struct HistoryCardFooterItem {
    std::string text;
    Rgba colour;
};

/// The laid-out card, rebuilt every frame it shows.
struct HistoryCard {
    Rect rect;
    std::string hash;
    std::string author;
    std::string byline;
    std::vector<HistoryCardRow> rows;
    std::vector<HistoryCardFooterItem> footer;
};

/// Where the card is placed: the window, the sidebar it sits beside, the hovered row's
/// rectangle and the running offset of its glide between rows.
struct HistoryCardPlace {
    Rect window;
    Rect sidebar;
    Rect row;
    float glide = 0;
};

/// The commit id's first seven characters when they are hexadecimal digits and the id is
/// longer; otherwise the id.
std::string git_short_hash(std::string_view id);

/// Lays the card out at the small UI size `size`. `relative` is the commit time as a time-ago
/// text, or none when the date text could not be read; `details` none while nothing is
/// known. The message follows the card text rules: twelve rows at most, the twelfth ending in
/// "…" when more follow.
HistoryCard history_card_layout(vorn::render::FontSystem& fonts, const Theme& theme, float size,
                                const HistoryCommit& commit, const HistoryCommitDetails* details,
                                const std::optional<std::string>& relative,
                                const HistoryCardPlace& place);

/// Paints a laid-out card at `opacity`.
void paint_history_card(vorn::render::Canvas& canvas, const Theme& theme, const HistoryCard& card,
                        float size, float opacity);

} // namespace quorv::app
