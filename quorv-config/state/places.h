#pragma once

#include "quorv-config/state/state_record.h"
#include "quorv-config/state/store.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quorv::config {

/// Replaces the text part of a place; none removes it.
struct SetTextPlace {
    std::optional<TextPlace> text;
};
/// Replaces the view part of a place; none removes it.
struct SetViewPlace {
    std::optional<ViewPlace> view;
};
using PlaceUpdate = std::variant<SetTextPlace, SetViewPlace>;

/// The places a window changed and the documents it opened, applied in that order.
struct PlaceBatch {
    std::vector<std::pair<std::string, PlaceUpdate>> places;
    std::vector<std::pair<std::string, std::uint64_t>> opened;
};

/// Updates one part of the place of `path` and moves it to the front under the path as given;
/// a place left with neither part leaves the list. At most 100 places are kept.
void state_put_place(StateRecord& record, std::string_view path, const PlaceUpdate& update);

/// Every place, then every opened document (`state_note_recent_file`).
void state_apply_place_batch(const PlaceBatch& batch, StateRecord& record);

/// Queues the batch as one update of the state file (run at once on the calling thread when
/// there is no writer). `snapshot` is the window's record before it applied the batch itself;
/// `completion` receives the written record and the outcome.
void state_submit_place_batch(const std::filesystem::path& state_path, StateRecord snapshot,
                              PlaceBatch batch, StateCompletionStep completion);

} // namespace quorv::config
