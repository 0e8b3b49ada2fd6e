#pragma once

#include "quorv-app/layout/window_layout.h"
#include "quorv-app/theme/theme.h"
#include "quorv-app/view/animation.h"
#include "vorn-render/draw/canvas.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorv::app {

/// One piece of a row label. It owns its text: labels outlive the rows they were made from,
/// which background results replace between frames. A segment reading "…" stands for elided
/// pieces.
struct LabelSegment {
    std::string text;

    friend bool operator==(const LabelSegment&, const LabelSegment&) = default;
};

inline constexpr std::chrono::milliseconds row_label_transition{240};

/// The animated label of a row of the file tree, the search results or the git changes list:
/// when its text changes the old and new texts cross-fade and its width follows a spring.
struct RowLabel {
    std::vector<LabelSegment> current;
    /// The label before the last change, while that change animates.
    std::optional<std::vector<LabelSegment>> previous;
    SpringAnim width_spring;
    std::optional<Transition> transition;
    /// The width when nothing animates.
    float width = 0;
    /// What the label was made from, for the recorders' change test.
    std::size_t made_from_segments = 0;
    bool made_full = false;
    float made_available = 0;
    /// The frame counter of the map when the row was last painted.
    std::uint64_t stamp = 0;
};

/// A label as it reads at one instant.
struct LabelFrame {
    /// Old segments still to draw; empty without a previous label or when it equals the
    /// current one.
    std::vector<LabelSegment> previous;
    /// Leading segments old and new share.
    std::size_t prefix = 0;
    float width = 0;
    float previous_alpha = 0;
    float current_alpha = 1;
    float progress = 1;
};

/// The labels of one sidebar list, keyed by row, with the frame counter and this frame's
/// animations flag.
template <typename Key, typename Hash = std::hash<Key>>
struct LabelMap {
    std::unordered_map<Key, RowLabel, Hash> labels;
    std::uint64_t frame = 0;
    bool animations = false;
};

/// The key of a git changes-list row: kind 1 for a file row, 0 otherwise; the change group (255
/// for none); the file or folder path (empty for a header row).
struct GitLabelKey {
    std::uint8_t kind = 0;
    std::uint8_t group = 255;
    std::string path;

    friend bool operator==(const GitLabelKey&, const GitLabelKey&) = default;
};

struct GitLabelKeyHash {
    std::size_t operator()(const GitLabelKey& key) const;
};

using PathLabelMap = LabelMap<std::string>;
using GitLabelMap = LabelMap<GitLabelKey, GitLabelKeyHash>;

/// The label at the current instant: the old tail fades out during the first 30 % of the
/// 240 ms, the new tail fades in during the last 30 % of the eased progress.
LabelFrame row_label_frame(const AnimationContext& context, const RowLabel& label);

/// Records a new reading of a label. A change of segments with `animate` moves the current
/// label to `previous`, restarts the width spring from the width shown now and starts the
/// transition; without `animate` the label jumps. Returns whether the segments changed.
bool row_label_set(AnimationContext& context, RowLabel& label, std::vector<LabelSegment> segments,
                   float width, bool animate);

/// The start of a frame for a label map: the counter moves on and the flag is stored; without
/// animations every running label transition ends at once.
template <typename Key, typename Hash>
void label_map_frame_step(LabelMap<Key, Hash>& map, bool animations)
{
    ++map.frame;
    map.animations = animations;
    if (!animations) {
        for (auto& [key, label] : map.labels)
            label.previous.reset();
    }
}

/// Drops the labels of rows not painted in the current frame.
template <typename Key, typename Hash>
void label_map_prune(LabelMap<Key, Hash>& map)
{
    std::erase_if(map.labels, [&](const auto& entry) { return entry.second.stamp != map.frame; });
}

template <typename Key, typename Hash>
bool label_map_any_in_transition(const LabelMap<Key, Hash>& map)
{
    for (const auto& [key, label] : map.labels) {
        if (label.previous)
            return true;
    }
    return false;
}

/// Every label with a previous reading, with its frame now.
template <typename Key, typename Hash>
std::vector<std::pair<Key, LabelFrame>> labels_in_transition(const AnimationContext& context,
                                                             const LabelMap<Key, Hash>& map)
{
    std::vector<std::pair<Key, LabelFrame>> out;
    for (const auto& [key, label] : map.labels) {
        if (label.previous)
            out.emplace_back(key, row_label_frame(context, label));
    }
    return out;
}

/// The texts as segments, made safe for display.
std::vector<LabelSegment> label_segments_from_strings(const std::vector<std::string>& texts);

/// A git row's segments: in path mode the path cut at every "/", otherwise the display name
/// followed by the second text when there is one.
std::vector<LabelSegment> git_row_label_segments(std::string_view label,
                                                 std::optional<std::string_view> second,
                                                 bool path_mode);

/// Where a git row's label goes.
struct GitRowLabelPlace {
    float text_x = 0;
    Rect row;
    bool path_mode = false;
    Rgba first_colour;
};

/// The UI text sizes a painter uses.
struct TextSizes {
    float ui = 13;
    float small = 12;
};

/// Draws a git row's label with its running transition: in path mode the pieces joined by
/// faint "/" separators, in name mode the name in the row's colour followed by dimmer parts.
void paint_git_row_label(const Theme& theme, vorn::render::Canvas& canvas,
                         const GitRowLabelPlace& place, const std::vector<LabelSegment>& current,
                         const LabelFrame& frame, const Rect& clip, const TextSizes& sizes);

/// A search result file row: the name in the text colour, then its folder 8 px after it at the
/// small size in `folder_colour`.
void paint_search_row_label(const Theme& theme, vorn::render::Canvas& canvas, float text_x,
                            const Rect& row, std::string_view file_name, std::string_view folder,
                            const Rgba& folder_colour, const Rect& clip, const TextSizes& sizes);

} // namespace quorv::app
