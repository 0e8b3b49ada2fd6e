/*
 * Converts the smaller parts of the saved state between JSON values and typed records: window
 * geometry, places, approval lists, marks, preview modes and opening times. The readers expect
 * malformed input: a wrong type or range gives an empty optional, a default or a skipped element,
 * and none of them reports an error. Numbers arrive as doubles, so shared helpers check a value
 * first and then convert it without leaving the range of the target type. The writers pass paths
 * through state_path_text before storing them as JSON strings. Nothing is remembered between
 * calls.
 */
#include "quorv-config/state/records.h"

#include "quorv-config/state/bounds.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace quorv::config {
namespace {

// Exclusive upper bound for stored times. Below it a double holds each whole number exactly, so a
// time survives the trip through JSON unchanged.
constexpr double two_to_53 = 9007199254740992.0;

// The kinds that state_read_preview_mode looks for. A member with a name outside this list is
// ignored, so a new kind has to be added here before it can be read.
const char* const preview_kinds[] = {"latex", "markdown", "mermaid", "svg", "table"};

// NaN fails because it does not compare equal to itself. An infinity passes because it is its own
// truncation, so callers that must refuse it need a further check.
bool is_whole(double value)
{
    return value == std::trunc(value);
}

std::optional<TextPlace> read_text_place(const JsonValue& object)
{
    const JsonValue* caret = json_object_get(object, "caret");
    const JsonValue::Array* pair = caret != nullptr ? caret->find_array() : nullptr;
    if (pair == nullptr || pair->size() != 2)
        return std::nullopt;
    const std::optional<std::uint64_t> line = state_json_whole((*pair)[0]);
    const std::optional<std::uint64_t> column = state_json_whole((*pair)[1]);
    if (!line || !column)
        return std::nullopt;
    TextPlace place{*line, *column, *line};
    if (const JsonValue* top = json_object_get(object, "top")) {
        if (const std::optional<std::uint64_t> value = state_json_whole(*top))
            place.top_line = *value;
    }
    return place;
}

// Accepts exactly [number, offset], such as [3, 0.25]. The number must be whole and not negative;
// the offset only has to be finite, so a negative one is kept. Null stands for a missing member.
std::optional<ViewPlace> read_view_pair(const JsonValue* value)
{
    const JsonValue::Array* pair = value != nullptr ? value->find_array() : nullptr;
    if (pair == nullptr || pair->size() != 2)
        return std::nullopt;
    const std::optional<std::uint64_t> number = state_json_whole((*pair)[0]);
    const double* offset = (*pair)[1].find_number();
    if (!number || offset == nullptr || !std::isfinite(*offset))
        return std::nullopt;
    return ViewPlace{*number, state_narrow_float(*offset)};
}

/// Walks an array of objects whose "folder" is a non-empty string, collecting at most 50
/// elements that `read` accepts.
template <typename T, typename Read>
std::vector<T> read_folder_list(const JsonValue& value, Read read)
{
    std::vector<T> list;
    const JsonValue::Array* array = value.find_array();
    if (array == nullptr)
        return list;
    for (const JsonValue& element : *array) {
        // The limit counts accepted elements, so bad ones in front do not use up room.
        if (list.size() >= approvals_limit)
            break;
        const std::string* folder = state_json_string(element, "folder");
        if (folder == nullptr || folder->empty())
            continue;
        // The folder has been checked by now, so `read` can rely on it being non-empty. It returns
        // nothing to have the element skipped.
        if (std::optional<T> item = read(element, *folder))
            list.push_back(std::move(*item));
    }
    return list;
}

} // namespace

// Casting a double that does not fit the integer type is undefined in C++, so both ends are
// settled before the cast: 2.9 gives 2, -3 gives 0 and 1e30 gives the maximum.
std::uint64_t state_saturating_u64(double value)
{
    if (std::isnan(value) || value <= 0)
        return 0;
    if (value >= two_to_64)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

// NaN fails both comparisons and stays NaN. A finite double can still come out infinite, as 1e300
// does.
float state_narrow_float(double value)
{
    constexpr double largest = std::numeric_limits<float>::max();
    if (value > largest)
        return std::numeric_limits<float>::infinity();
    if (value < -largest)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// 5.0 gives 5, while 5.5, -1 and NaN give nothing. Values from 2^64 up, infinity included, give
// the maximum. state_json_non_negative differs on two points: it cuts 5.5 to 5 and refuses
// infinity.
std::optional<std::uint64_t> state_json_whole(const JsonValue& value)
{
    const double* number = value.find_number();
    if (number == nullptr || !is_whole(*number) || *number < 0)
        return std::nullopt;
    return state_saturating_u64(*number);
}

std::optional<std::uint64_t> state_json_non_negative(const JsonValue& value)
{
    const double* number = value.find_number();
    if (number == nullptr || !std::isfinite(*number) || *number < 0)
        return std::nullopt;
    return state_saturating_u64(*number);
}

// Null stands for a missing member, so the result of json_object_get can be passed straight in. A
// stored 0 and an unusable value give the same result.
float state_json_size(const JsonValue* value)
{
    const double* number = value != nullptr ? value->find_number() : nullptr;
    if (number == nullptr || !std::isfinite(*number) || *number < 0)
        return 0;
    return state_narrow_float(*number);
}

// A member of another type is treated like a missing one. The pointer leads to the string held by
// the JSON value, so callers copy the text if they need it longer.
const std::string* state_json_string(const JsonValue& object, std::string_view key)
{
    const JsonValue* member = json_object_get(object, key);
    return member != nullptr ? member->find_string() : nullptr;
}

// The fallback also covers a member of another type: a 1 or a "true" string does not count as a
// bool.
bool state_json_bool(const JsonValue& object, std::string_view key, bool fallback)
{
    const JsonValue* member = json_object_get(object, key);
    const bool* flag = member != nullptr ? member->find_bool() : nullptr;
    return flag != nullptr ? *flag : fallback;
}

std::optional<WindowGeometry> state_read_window_geometry(const JsonValue& value)
{
    if (value.find_object() == nullptr)
        return std::nullopt;
    double sizes[3] = {};
    const char* const names[3] = {"width", "height", "scale"};
    for (int i = 0; i < 3; ++i) {
        const JsonValue* member = json_object_get(value, names[i]);
        const double* number = member != nullptr ? member->find_number() : nullptr;
        if (number == nullptr)
            return std::nullopt;
        sizes[i] = *number;
    }
    // The comparisons are negated so that NaN is refused too; a test such as `sizes[0] <= 0` would
    // let it through.
    if (!(sizes[0] > 0) || !(sizes[1] > 0) || !(sizes[2] > 0))
        return std::nullopt;
    WindowGeometry geometry;
    geometry.width = sizes[0];
    geometry.height = sizes[1];
    geometry.scale = sizes[2];
    const JsonValue* x = json_object_get(value, "x");
    const JsonValue* y = json_object_get(value, "y");
    // One coordinate alone leaves has_position false, yet the geometry is still returned. Unlike
    // the sizes, coordinates may be negative.
    if (x != nullptr && y != nullptr && x->find_number() != nullptr &&
        y->find_number() != nullptr) {
        geometry.has_position = true;
        geometry.x = *x->find_number();
        geometry.y = *y->find_number();
    }
    geometry.maximized = state_json_bool(value, "maximized");
    return geometry;
}

// Leaving out x and y is how the reader learns that there is no position.
JsonValue state_write_geometry(const WindowGeometry& geometry)
{
    JsonValue::Object object{{"height", geometry.height},
                             {"maximized", geometry.maximized},
                             {"scale", geometry.scale},
                             {"width", geometry.width}};
    if (geometry.has_position) {
        object.emplace("x", geometry.x);
        object.emplace("y", geometry.y);
    }
    return object;
}

JsonValue state_write_path_list(const std::vector<std::string>& paths)
{
    JsonValue::Array array;
    array.reserve(paths.size());
    for (const std::string& path : paths)
        array.emplace_back(state_path_text(path));
    return array;
}

std::vector<Place> state_read_places(const JsonValue& value)
{
    std::vector<Place> places;
    const JsonValue::Array* array = value.find_array();
    if (array == nullptr)
        return places;
    for (const JsonValue& element : *array) {
        if (element.find_object() == nullptr)
            continue;
        const std::string* path = state_json_string(element, "path");
        if (path == nullptr || path->empty())
            continue;
        Place place{*path, read_text_place(element),
                    read_view_pair(json_object_get(element, "view"))};
        // This comes before the duplicate test, so a place with neither part does not claim its
        // path: a later element with the same path and a valid caret is still kept.
        if (!place.text && !place.view)
            continue;
        if (places.size() >= places_limit)
            continue;
        // The earliest place of a path wins. The comparison is by bytes, stricter than the path
        // equality used for legacy places.
        if (std::any_of(places.begin(), places.end(),
                        [&](const Place& kept) { return kept.path == place.path; }))
            continue;
        places.push_back(std::move(place));
    }
    return places;
}

// Places already held win over legacy ones. Appended entries take part in the comparison as well,
// so of two legacy places for one path the first is used. The limit covers both kinds together:
// with 98 held, at most two are added.
void state_merge_legacy_places(std::vector<Place>& places, const std::vector<LegacyPlace>& legacy)
{
    for (const LegacyPlace& old : legacy) {
        if (places.size() >= places_limit)
            return;
        if (std::any_of(places.begin(), places.end(),
                        [&](const Place& kept) { return state_paths_equal(kept.path, old.path); }))
            continue;
        places.push_back(Place{old.path, std::nullopt, ViewPlace{old.number, old.offset}});
    }
}

// A part that is not set is left out, and the reader takes its absence as unset.
JsonValue state_write_places(const std::vector<Place>& places)
{
    JsonValue::Array array;
    array.reserve(places.size());
    for (const Place& place : places) {
        JsonValue::Object object{{"path", state_path_text(place.path)}};
        if (place.text) {
            object.emplace("caret",
                           JsonValue::Array{place.text->caret_line, place.text->caret_column});
            object.emplace("top", place.text->top_line);
        }
        if (place.view) {
            // Widening a float to double brings out digits that were never meant, and rounding
            // removes them: 0.1F widens to about 0.1000000015 and is written as 0.1.
            const double offset = std::round(double(place.view->offset) * 10000.0) / 10000.0;
            object.emplace("view", JsonValue::Array{place.view->number, offset});
        }
        array.emplace_back(std::move(object));
    }
    return array;
}

std::vector<ToolChoice> state_read_tool_choices(const JsonValue& value)
{
    return read_folder_list<ToolChoice>(
        value,
        [](const JsonValue& element, const std::string& folder) -> std::optional<ToolChoice> {
            const JsonValue* run = json_object_get(element, "run");
            // A missing answer drops the element instead of being read as false.
            if (run == nullptr || run->find_bool() == nullptr)
                return std::nullopt;
            return ToolChoice{folder, *run->find_bool()};
        });
}

std::vector<ApprovedCommand> state_read_approved_commands(const JsonValue& value)
{
    return read_folder_list<ApprovedCommand>(
        value,
        [](const JsonValue& element, const std::string& folder) -> std::optional<ApprovedCommand> {
            const std::string* command = state_json_string(element, "command");
            // An empty command is accepted; only a missing one or another type drops the element.
            if (command == nullptr)
                return std::nullopt;
            return ApprovedCommand{folder, *command};
        });
}

std::vector<TrustedRepo> state_read_trusted_repos(const JsonValue& value)
{
    return read_folder_list<TrustedRepo>(
        value,
        [](const JsonValue& element, const std::string& folder) -> std::optional<TrustedRepo> {
            const std::string* text = state_json_string(element, "fingerprint");
            if (text == nullptr)
                return std::nullopt;
            const std::optional<std::uint64_t> fingerprint = state_parse_fingerprint(*text);
            // A fingerprint that does not parse drops the entry, so no folder is stored with a
            // substitute value such as 0.
            if (!fingerprint)
                return std::nullopt;
            return TrustedRepo{folder, *fingerprint};
        });
}

JsonValue state_write_tool_choices(const std::vector<ToolChoice>& choices)
{
    JsonValue::Array array;
    for (const ToolChoice& choice : choices)
        array.emplace_back(
            JsonValue::Object{{"folder", state_path_text(choice.folder)}, {"run", choice.run}});
    return array;
}

JsonValue state_write_approved_commands(const std::vector<ApprovedCommand>& commands)
{
    JsonValue::Array array;
    for (const ApprovedCommand& command : commands)
        array.emplace_back(JsonValue::Object{{"command", command.command},
                                             {"folder", state_path_text(command.folder)}});
    return array;
}

JsonValue state_write_trusted_repos(const std::vector<TrustedRepo>& repos)
{
    JsonValue::Array array;
    for (const TrustedRepo& repo : repos) {
        std::string hex(16, '0');
        std::uint64_t value = repo.fingerprint;
        // Fills the digits from the right, four bits a round. For 0x1f, position 15 gets 'f',
        // position 14 gets '1' and the rest stay '0'. As text all 64 bits survive, which a double
        // could not carry.
        for (int i = 15; i >= 0; --i, value >>= 4)
            hex[std::size_t(i)] = "0123456789abcdef"[value & 15];
        array.emplace_back(
            JsonValue::Object{{"fingerprint", hex}, {"folder", state_path_text(repo.folder)}});
    }
    return array;
}

std::optional<std::uint64_t> state_parse_fingerprint(std::string_view text)
{
    // Only one sign is removed: "+1f" gives 31, "++1f" fails at the second plus, and a lone "+" is
    // caught by the next test.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        // Tested before the shift, which would otherwise push the top digit out. Leading zeros
        // cost nothing, so the length of the text is not limited, but seventeen digits that start
        // with a non-zero one are refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() >> 4))
            return std::nullopt;
        value = (value << 4) | std::uint64_t(digit);
    }
    return value;
}

std::vector<VimMark> state_read_vim_marks(const JsonValue& value)
{
    std::vector<VimMark> marks;
    const JsonValue::Array* array = value.find_array();
    if (array == nullptr)
        return marks;
    for (const JsonValue& element : *array) {
        const std::string* name = state_json_string(element, "name");
        const std::string* path = state_json_string(element, "path");
        const JsonValue* line = json_object_get(element, "line");
        const JsonValue* col = json_object_get(element, "col");
        // The name must be a single letter from A to Z. Line and column are only checked for being
        // numbers; the conversion then turns -3 into 0 and 2.9 into 2.
        if (name == nullptr || name->size() != 1 || (*name)[0] < 'A' || (*name)[0] > 'Z' ||
            path == nullptr || path->empty() || line == nullptr || line->find_number() == nullptr ||
            col == nullptr || col->find_number() == nullptr)
            continue;
        marks.push_back(VimMark{(*name)[0], *path, state_saturating_u64(*line->find_number()),
                                state_saturating_u64(*col->find_number())});
    }
    // The letter is compared first so that marks with the same letter become neighbours, which
    // std::unique needs. When neither path is less than the other they count as one path, and line
    // and column decide.
    std::stable_sort(marks.begin(), marks.end(), [](const VimMark& a, const VimMark& b) {
        if (a.name != b.name)
            return a.name < b.name;
        if (PathLess()(a.path, b.path))
            return true;
        if (PathLess()(b.path, a.path))
            return false;
        return std::tie(a.line, a.col) < std::tie(b.line, b.col);
    });
    marks.erase(std::unique(marks.begin(), marks.end(),
                            [](const VimMark& a, const VimMark& b) { return a.name == b.name; }),
                marks.end());
    return marks;
}

JsonValue state_write_vim_marks(const std::vector<VimMark>& marks)
{
    JsonValue::Array array;
    for (const VimMark& mark : marks)
        array.emplace_back(JsonValue::Object{{"col", mark.col},
                                             {"line", mark.line},
                                             {"name", std::string(1, mark.name)},
                                             {"path", state_path_text(mark.path)}});
    return array;
}

std::map<std::string, std::string> state_read_preview_mode(const JsonValue& value)
{
    std::map<std::string, std::string> modes;
    auto is_mode = [](const std::string* mode) {
        return mode != nullptr && (*mode == "preview" || *mode == "split");
    };
    // A text such as "split" is copied to each known kind; one that is not a mode leaves the map
    // empty.
    if (const std::string* single = value.find_string()) {
        if (is_mode(single)) {
            for (const char* kind : preview_kinds)
                modes.emplace(kind, *single);
        }
        return modes;
    }
    if (value.find_object() != nullptr) {
        // Walking the known kinds instead of the object's members is what filters out other names.
        // A kind with a missing or unknown mode gets no entry.
        for (const char* kind : preview_kinds) {
            const std::string* mode = state_json_string(value, kind);
            if (is_mode(mode))
                modes.emplace(kind, *mode);
        }
    }
    return modes;
}

PathMap<std::uint64_t> state_read_time_map(const JsonValue& value)
{
    PathMap<std::uint64_t> times;
    const JsonValue::Object* object = value.find_object();
    if (object == nullptr)
        return times;
    for (const auto& [key, member] : *object) {
        const double* number = member.find_number();
        // The whole-number test has already refused NaN, and the upper bound refuses infinity, so
        // the cast below stays in range.
        if (number == nullptr || !is_whole(*number) || !(*number > 0) || !(*number < two_to_53))
            continue;
        // Members come in byte order, so the last of several equal paths wins.
        times.erase(key);
        // Adding the key afresh stores the later spelling of the path along with the later time;
        // assigning to the existing entry would keep the old spelling.
        times.emplace(key, static_cast<std::uint64_t>(*number));
    }
    return times;
}

JsonValue state_write_time_map(const PathMap<std::uint64_t>& times)
{
    JsonValue::Object object;
    // Different paths can turn into the same text. The later one in map order then wins, where
    // emplace would keep the first.
    for (const auto& [path, time] : times)
        object.insert_or_assign(state_path_text(path), JsonValue(time));
    return object;
}

} // namespace quorv::config
