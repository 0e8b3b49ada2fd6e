/*
 * Keeps the list of saved places with the latest change first and packs a window's changes into
 * one state update. An update takes the old entry out, changes one part and puts the entry back in
 * front, so the list order is also the age order used for cutting.
 */
#include "quorv-config/state/places.h"

#include "quorv-config/state/bounds.h"
#include "quorv-config/state/recent.h"
#include "quorv-config/state/writer.h"

#include <algorithm>
#include <memory>

namespace quorv::config {

void state_put_place(StateRecord& record, std::string_view path, const PlaceUpdate& update)
{
    Place place{std::string(path), std::nullopt, std::nullopt};
    auto found = std::find_if(record.places.begin(), record.places.end(), [&](const Place& entry) {
        return state_paths_equal(entry.path, path);
    });
    // Both parts are copied before the erase, which makes the iterator invalid.
    if (found != record.places.end()) {
        place.text = found->text;
        place.view = found->view;
        record.places.erase(found);
    }
    if (const auto* text = std::get_if<SetTextPlace>(&update))
        place.text = text->text;
    else
        place.view = std::get<SetViewPlace>(update).view;
    // The old entry is already erased, so returning here is what removes a place with no part
    // left.
    if (!place.text && !place.view)
        return;
    record.places.insert(record.places.begin(), std::move(place));
    if (record.places.size() > places_limit)
        record.places.resize(places_limit);
}

void state_apply_place_batch(const PlaceBatch& batch, StateRecord& record)
{
    for (const auto& [path, update] : batch.places)
        state_put_place(record, path, update);
    state_note_recent_files(record, batch.opened);
}

void state_submit_place_batch(const std::filesystem::path& state_path, StateRecord snapshot,
                              PlaceBatch batch, StateCompletionStep completion)
{
    // Copies of the update callback share this one batch.
    auto owned = std::make_shared<const PlaceBatch>(std::move(batch));
    StateUpdateRequest update{
        state_path, std::move(snapshot),
        [owned](StateRecord& record) { state_apply_place_batch(*owned, record); },
        std::move(completion)};
    state_submit_request(std::move(update));
}

} // namespace quorv::config
