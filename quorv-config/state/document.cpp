/*
 * Converts the state file between JSON text and a StateRecord. Parsing fails only when the text is
 * not a JSON object; a member of the wrong type falls back to its default. Members are read in a
 * fixed order, because aliases and the final pruning depend on the recent lists and sessions
 * already being filled. Members that no field reads travel through the record's unknown map and
 * are written back on saving. The alias and pruning functions are also the ones to use on a live
 * record, so loading and editing follow the same rules.
 */
#include "quorv-config/state/document.h"

#include "quorv-config/state/bounds.h"
#include "quorv-config/state/records.h"
#include "quorv-config/state/session.h"
#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/utf8.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quorv::config {
namespace {

// Applied when the file is read; the serializer writes out whatever the list holds.
constexpr std::size_t other_windows_limit = 10;
constexpr std::size_t vim_history_limit = 100;
// Counts code points, not bytes: 128 characters of four bytes each take 512 bytes.
constexpr std::size_t alias_max_chars = 128;

/// Every key a field reads; the rest of the file's members are kept as they are.
constexpr std::array<std::string_view, 48> known_keys = {
    "approvedCommands",
    "commitAllRepositories",
    "commitCheckTodo",
    "commitFix",
    "commitHistoryHeight",
    "commitHistoryScope",
    "commitMessages",
    "commitReformat",
    "commitSort",
    "commitTree",
    "diffFilesTree",
    "last",
    "logBranches",
    "logColumns",
    "logDetails",
    "logFilesTree",
    "lspApproved",
    "lspIgnored",
    "markdownTocPinned",
    "mediaMuted",
    "mediaVolume",
    "otherWindows",
    "panelWidth",
    "pdfThumbnailsHidden",
    "places",
    "previewMode",
    "recent",
    "recentAliases",
    "recentFileOpened",
    "recentFiles",
    "recentFolderOpened",
    "recentLanguages",
    "remoteKeys",
    "searchTree",
    "session",
    "sessions",
    "setupPending",
    "signOffRepos",
    "standalone",
    "stayOutsideApplications",
    "toolChoices",
    "trustedRepos",
    "version",
    "vimCommands",
    "vimKeysNoticed",
    "vimMarks",
    "vimSearches",
    "window",
};

// A missing key yields one shared null value, so callers can chain a find call without checking
// for the key first. Otherwise the reference points into root and is valid only as long as root
// is.
const JsonValue& member(const JsonValue& root, std::string_view key)
{
    static const JsonValue null_value;
    const JsonValue* found = json_object_get(root, key);
    return found != nullptr ? *found : null_value;
}

bool read_flag(const JsonValue& root, std::string_view key)
{
    return state_json_bool(root, key);
}

// Keeps "not set" apart from false; a value that is not a boolean counts as not set.
std::optional<bool> read_optional_flag(const JsonValue& root, std::string_view key)
{
    const bool* flag = member(root, key).find_bool();
    return flag != nullptr ? std::optional<bool>(*flag) : std::nullopt;
}

std::optional<float> read_float(const JsonValue& root, std::string_view key)
{
    const double* number = member(root, key).find_number();
    return number != nullptr ? std::optional<float>(state_narrow_float(*number)) : std::nullopt;
}

// Missing, wrongly typed and empty all come back as the empty string, which the serializer in turn
// leaves out.
std::string read_text(const JsonValue& root, std::string_view key)
{
    const std::string* text = member(root, key).find_string();
    return text != nullptr ? *text : std::string();
}

/// Non-empty strings, the first `limit`, a path equal to an earlier one dropped.
std::vector<std::string> read_paths(const JsonValue& value, std::size_t limit)
{
    std::vector<std::string> paths;
    const JsonValue::Array* array = value.find_array();
    if (array == nullptr)
        return paths;
    for (const JsonValue& element : *array) {
        // The limit counts kept paths, not elements looked at. With a limit of 2, the elements "",
        // "/a", "/a", "/b" still give /a and /b.
        if (paths.size() >= limit)
            break;
        const std::string* text = element.find_string();
        if (text == nullptr || text->empty() ||
            std::any_of(paths.begin(), paths.end(),
                        [&](const std::string& kept) { return state_paths_equal(kept, *text); }))
            continue;
        paths.push_back(*text);
    }
    return paths;
}

// Whether an empty string in a list is a value of its own or gets dropped.
enum class Empties : std::uint8_t {
    Kept,
    Skipped,
};

// Which end of an overlong list survives. The lists with the newest entry in front keep the first
// ones, while the vim histories keep the last.
enum class Keep : std::uint8_t {
    First,
    Last,
};

std::vector<std::string> read_texts(const JsonValue& value, Empties empties, std::size_t limit,
                                    Keep keep = Keep::First)
{
    std::vector<std::string> texts;
    const JsonValue::Array* array = value.find_array();
    if (array == nullptr)
        return texts;
    for (const JsonValue& element : *array) {
        const std::string* text = element.find_string();
        if (text == nullptr || (empties == Empties::Skipped && text->empty()))
            continue;
        texts.push_back(*text);
    }
    // The cut comes after filtering, so dropped elements take no room. With a limit of 100 and 103
    // texts, Keep::Last erases the first three. The size check also keeps the subtraction within
    // the list, and a limit of SIZE_MAX never gets this far.
    if (texts.size() > limit) {
        if (keep == Keep::First)
            texts.resize(limit);
        else
            texts.erase(texts.begin(), texts.end() - std::ptrdiff_t(limit));
    }
    return texts;
}

// Fills the sessions, the standalone session and, for files in the older form, the last folder.
// Places found inside sessions are collected in legacy, for the caller to merge once the regular
// places are read.
void read_sessions(const JsonValue& root, StateRecord& record, std::vector<LegacyPlace>& legacy)
{
    if (const JsonValue::Array* array = member(root, "sessions").find_array()) {
        for (const JsonValue& element : *array) {
            // Checked before reading, so elements past the tenth kept session are not parsed and
            // add nothing to legacy.
            if (record.sessions.size() >= sessions_limit)
                break;
            const std::string* folder = state_json_string(element, "folder");
            // Folders stay unique under path equality, and the first entry for a folder wins.
            // state_set_recent_alias relies on this, as it stops at the first matching session.
            if (folder == nullptr || folder->empty() ||
                std::any_of(record.sessions.begin(), record.sessions.end(),
                            [&](const SessionEntry& kept) {
                                return state_paths_equal(kept.folder, *folder);
                            }))
                continue;
            if (std::optional<SessionEntry> session = state_read_session(element, *folder, legacy))
                record.sessions.push_back(std::move(*session));
        }
    }
    if (const JsonValue* standalone = json_object_get(root, "standalone")) {
        // The standalone session has no folder, so an empty one is passed. Without open files
        // there is nothing to restore, and it is dropped.
        std::optional<SessionEntry> session = state_read_session(*standalone, {}, legacy);
        if (session && !session->files.empty())
            record.standalone = std::move(session);
    }
    // The single "session" member is a fallback for when the list gave nothing, including when
    // every element in it was rejected. Its folder also replaces the "last" value read earlier, so
    // this has to run after that member is read.
    if (record.sessions.empty()) {
        const JsonValue& old = member(root, "session");
        const std::string* folder = state_json_string(old, "folder");
        if (folder != nullptr && !folder->empty()) {
            if (std::optional<SessionEntry> session = state_read_session(old, *folder, legacy)) {
                record.last = *folder;
                record.sessions.push_back(std::move(*session));
            }
        }
    }
}

void read_recent_aliases(const JsonValue& root, StateRecord& record)
{
    const JsonValue::Object* aliases = member(root, "recentAliases").find_object();
    if (aliases == nullptr)
        return;
    // Going through the setter gives aliases from the file the same trimming, length cut and
    // membership check as edited ones. It needs the recent list and the sessions in place, or it
    // would discard aliases as belonging to no known path.
    for (const auto& [path, value] : *aliases) {
        if (const std::string* alias = value.find_string())
            state_set_recent_alias(record, path, *alias);
    }
}

std::string trim_alias(std::string_view alias)
{
    // Works on decoded code points so that the length cut cannot split a UTF-8 sequence and white
    // space beyond ASCII is trimmed too.
    std::vector<char32_t> chars = core::utf8_decode_all(alias);
    std::size_t begin = 0;
    std::size_t end = chars.size();
    // For text that is all white space begin reaches end here, the second loop does nothing and
    // the result is empty, which callers treat as removing the alias.
    while (begin < end && core::unicode_is_white_space(chars[begin]))
        ++begin;
    while (end > begin && core::unicode_is_white_space(chars[end - 1]))
        --end;
    // The cut counts from the trimmed start. With 2 leading spaces and 200 further characters,
    // begin is 2 and end drops from 202 to 130, leaving 128.
    end = std::min(end, begin + alias_max_chars);
    std::string text;
    for (std::size_t i = begin; i < end; ++i)
        core::utf8_push(text, chars[i]);
    return text;
}

bool is_session_folder(const StateRecord& record, std::string_view path)
{
    return std::any_of(record.sessions.begin(), record.sessions.end(),
                       [&](const SessionEntry& s) { return state_paths_equal(s.folder, path); });
}

// Serves both the folder list and the file list, using path equality rather than comparing text.
bool is_recent(const std::vector<std::string>& list, std::string_view path)
{
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& entry) { return state_paths_equal(entry, path); });
}

// The predicate sees only the key. Continuing from the iterator that erase returns is required,
// since the erased one is no longer valid.
template <typename Map, typename Keep>
void erase_unless(Map& map, Keep keep)
{
    for (auto it = map.begin(); it != map.end();) {
        if (keep(it->first))
            ++it;
        else
            it = map.erase(it);
    }
}

JsonValue write_texts(const std::vector<std::string>& texts)
{
    return JsonValue::Array(texts.begin(), texts.end());
}

} // namespace

Result<StateRecord> state_parse_document(std::string_view text)
{
    // Malformed text and a root that is not an object give the same failure, and no partly filled
    // record is returned.
    std::optional<JsonValue> parsed = json_parse_strict(text);
    if (!parsed || parsed->find_object() == nullptr)
        return Failure::message("config-state-file-damaged");
    const JsonValue& root = *parsed;

    StateRecord record;
    record.recent = read_paths(member(root, "recent"), recent_limit);
    record.recent_files = read_paths(member(root, "recentFiles"), recent_limit);
    record.other_windows = read_paths(member(root, "otherWindows"), other_windows_limit);
    // An empty string is treated as no last folder, so the field holds either a value with text or
    // nothing.
    if (const std::string* last = member(root, "last").find_string(); last && !last->empty())
        record.last = *last;
    record.recent_languages =
        read_texts(member(root, "recentLanguages"), Empties::Kept, languages_limit);

    // Sessions add to this list, and it is merged only after record.places has been assigned.
    // Merging earlier would lose the old places to that assignment.
    std::vector<LegacyPlace> legacy;
    read_sessions(root, record, legacy);
    record.window = state_read_window_geometry(member(root, "window"));
    record.places = state_read_places(member(root, "places"));
    state_merge_legacy_places(record.places, legacy);

    record.tool_choices = state_read_tool_choices(member(root, "toolChoices"));
    record.approved_commands = state_read_approved_commands(member(root, "approvedCommands"));
    record.trusted_repos = state_read_trusted_repos(member(root, "trustedRepos"));
    record.lsp_approved = read_texts(member(root, "lspApproved"), Empties::Kept, SIZE_MAX);
    record.lsp_ignored = read_texts(member(root, "lspIgnored"), Empties::Kept, SIZE_MAX);
    // Keys with an empty value are skipped, matching state_set_remote_key, where an empty value
    // removes the key. The number of keys is not limited.
    if (const JsonValue::Object* keys = member(root, "remoteKeys").find_object()) {
        for (const auto& [key, value] : *keys) {
            if (const std::string* text = value.find_string(); text && !text->empty())
                record.remote_keys.emplace_back(key, *text);
        }
    }
    record.sign_off_repos = read_paths(member(root, "signOffRepos"), SIZE_MAX);

    record.vim_marks = state_read_vim_marks(member(root, "vimMarks"));
    // The tail is kept here, unlike for commit messages below, so an overlong history loses its
    // first entries.
    record.vim_commands =
        read_texts(member(root, "vimCommands"), Empties::Skipped, vim_history_limit, Keep::Last);
    record.vim_searches =
        read_texts(member(root, "vimSearches"), Empties::Skipped, vim_history_limit, Keep::Last);
    record.vim_keys_noticed = read_flag(root, "vimKeysNoticed");

    record.commit_tree = read_flag(root, "commitTree");
    record.commit_sort = read_text(root, "commitSort");
    record.commit_all_repositories = read_optional_flag(root, "commitAllRepositories");
    record.commit_messages =
        read_texts(member(root, "commitMessages"), Empties::Skipped, commit_messages_limit);
    record.commit_check_todo = read_flag(root, "commitCheckTodo");
    record.commit_reformat = read_flag(root, "commitReformat");
    record.commit_fix = read_flag(root, "commitFix");
    record.commit_history_height = read_float(root, "commitHistoryHeight");
    record.commit_history_scope = read_text(root, "commitHistoryScope");
    record.log_branches = read_optional_flag(root, "logBranches");
    record.log_details = read_optional_flag(root, "logDetails");
    record.log_files_tree = read_optional_flag(root, "logFilesTree");
    // An empty array is a stored choice and stays an empty list, while a missing or mistyped
    // member leaves the field unset. read_texts alone would return an empty list for both.
    if (member(root, "logColumns").find_array() != nullptr)
        record.log_columns = read_texts(member(root, "logColumns"), Empties::Kept, SIZE_MAX);
    record.diff_files_tree = read_optional_flag(root, "diffFilesTree");

    record.search_tree = read_flag(root, "searchTree");
    record.pdf_thumbnails_hidden = read_flag(root, "pdfThumbnailsHidden");
    // The finite check is needed because clamp passes NaN through. Finite values are forced into
    // range: 1.7 becomes 1.0 and -0.2 becomes 0.0.
    if (const double* volume = member(root, "mediaVolume").find_number();
        volume != nullptr && std::isfinite(*volume))
        record.media_volume = static_cast<float>(std::clamp(*volume, 0.0, 1.0));
    record.media_muted = read_flag(root, "mediaMuted");
    record.markdown_toc_pinned = read_flag(root, "markdownTocPinned");
    record.stay_outside_applications = read_flag(root, "stayOutsideApplications");
    record.panel_width = read_float(root, "panelWidth");
    record.preview_mode = state_read_preview_mode(member(root, "previewMode"));
    record.setup_pending = read_flag(root, "setupPending");
    if (const std::string* version = member(root, "version").find_string();
        version && !version->empty())
        record.version = *version;

    record.recent_folder_opened = state_read_time_map(member(root, "recentFolderOpened"));
    record.recent_file_opened = state_read_time_map(member(root, "recentFileOpened"));
    // Must follow the recent list and the sessions, since the setter tests each path against both
    // and may put the text into a session's name instead.
    read_recent_aliases(root, record);
    // Reading may have shortened the lists: a folder in place 51 of "recent" is cut by the limit
    // of 50, and its opening time goes with it here.
    state_prune_recent_maps(record);

    // A key that a field reads has to be in known_keys. Otherwise it would also land in unknown,
    // and the old value would be written again after the field returned to its default. "session"
    // is listed though it is never written, so the older form disappears on the next save.
    for (const auto& [key, value] : *root.find_object()) {
        if (std::find(known_keys.begin(), known_keys.end(), key) == known_keys.end())
            record.unknown.emplace(key, value);
    }
    return record;
}

// Builds the object from the record and prints it. Most values at their default are left out,
// which the parser reads back as the same default.
std::string state_serialize_document(const StateRecord& r)
{
    // Starting from the unknown members keeps them in the file. Fields are put in afterwards with
    // insert_or_assign, so a field wins over an unknown member of the same name.
    JsonValue::Object object = r.unknown;
    auto put = [&](std::string_view key, JsonValue value) {
        object.insert_or_assign(std::string(key), std::move(value));
    };
    // Only true is written, so switching a flag off removes its member from the file.
    auto flag = [&](std::string_view key, bool value) {
        if (value)
            put(key, true);
    };
    // Writes false as well as true, because here a missing member means that no choice was made.
    auto optional_flag = [&](std::string_view key, const std::optional<bool>& value) {
        if (value)
            put(key, *value);
    };
    auto paths = [&](std::string_view key, const std::vector<std::string>& list) {
        if (!list.empty())
            put(key, state_write_path_list(list));
    };
    auto texts = [&](std::string_view key, const std::vector<std::string>& list) {
        if (!list.empty())
            put(key, write_texts(list));
    };

    // Written even when empty, as is "sessions" below, unlike the other lists.
    put("recent", state_write_path_list(r.recent));
    paths("recentFiles", r.recent_files);
    if (!r.recent_folder_opened.empty())
        put("recentFolderOpened", state_write_time_map(r.recent_folder_opened));
    if (!r.recent_file_opened.empty())
        put("recentFileOpened", state_write_time_map(r.recent_file_opened));
    if (!r.recent_aliases.empty()) {
        JsonValue::Object aliases;
        // Keys pass through state_path_text, so if two paths gave the same text the later alias
        // would be kept.
        for (const auto& [path, alias] : r.recent_aliases)
            aliases.insert_or_assign(state_path_text(path), JsonValue(alias));
        put("recentAliases", std::move(aliases));
    }
    paths("otherWindows", r.other_windows);
    if (r.last)
        put("last", state_path_text(*r.last));
    texts("recentLanguages", r.recent_languages);

    JsonValue::Array sessions;
    for (const SessionEntry& session : r.sessions)
        sessions.push_back(state_write_session(session));
    put("sessions", std::move(sessions));
    if (r.standalone)
        put("standalone", state_write_session(*r.standalone));
    if (r.window)
        put("window", state_write_geometry(*r.window));
    if (!r.places.empty())
        put("places", state_write_places(r.places));

    if (!r.tool_choices.empty())
        put("toolChoices", state_write_tool_choices(r.tool_choices));
    if (!r.approved_commands.empty())
        put("approvedCommands", state_write_approved_commands(r.approved_commands));
    if (!r.trusted_repos.empty())
        put("trustedRepos", state_write_trusted_repos(r.trusted_repos));
    texts("lspApproved", r.lsp_approved);
    texts("lspIgnored", r.lsp_ignored);
    if (!r.remote_keys.empty()) {
        JsonValue::Object keys;
        for (const auto& [key, value] : r.remote_keys)
            keys.insert_or_assign(key, JsonValue(value));
        put("remoteKeys", std::move(keys));
    }
    paths("signOffRepos", r.sign_off_repos);

    if (!r.vim_marks.empty())
        put("vimMarks", state_write_vim_marks(r.vim_marks));
    texts("vimCommands", r.vim_commands);
    texts("vimSearches", r.vim_searches);
    flag("vimKeysNoticed", r.vim_keys_noticed);

    flag("commitTree", r.commit_tree);
    if (!r.commit_sort.empty())
        put("commitSort", r.commit_sort);
    optional_flag("commitAllRepositories", r.commit_all_repositories);
    texts("commitMessages", r.commit_messages);
    flag("commitCheckTodo", r.commit_check_todo);
    flag("commitReformat", r.commit_reformat);
    flag("commitFix", r.commit_fix);
    if (r.commit_history_height)
        put("commitHistoryHeight", double(*r.commit_history_height));
    if (!r.commit_history_scope.empty())
        put("commitHistoryScope", r.commit_history_scope);
    optional_flag("logBranches", r.log_branches);
    optional_flag("logDetails", r.log_details);
    optional_flag("logFilesTree", r.log_files_tree);
    // Tests the optional rather than the list, so a chosen empty set of columns is written as an
    // empty array and survives a reload.
    if (r.log_columns)
        put("logColumns", write_texts(*r.log_columns));
    optional_flag("diffFilesTree", r.diff_files_tree);

    flag("searchTree", r.search_tree);
    flag("pdfThumbnailsHidden", r.pdf_thumbnails_hidden);
    // Clamped again because the record may have been changed since it was read, so the file stays
    // within 0 to 1.
    if (r.media_volume)
        put("mediaVolume", double(std::clamp(*r.media_volume, 0.0F, 1.0F)));
    flag("mediaMuted", r.media_muted);
    flag("markdownTocPinned", r.markdown_toc_pinned);
    flag("stayOutsideApplications", r.stay_outside_applications);
    if (r.panel_width)
        put("panelWidth", double(*r.panel_width));
    if (!r.preview_mode.empty()) {
        JsonValue::Object modes;
        for (const auto& [kind, mode] : r.preview_mode)
            modes.emplace(kind, mode);
        put("previewMode", std::move(modes));
    }
    flag("setupPending", r.setup_pending);
    if (r.version)
        put("version", *r.version);

    std::string text;
    json_write_pretty(JsonValue(std::move(object)), text);
    text += '\n';
    return text;
}

// Stores, changes or removes the display name of a path. A matching session that has folders but
// no project carries the name itself; otherwise it goes into recent_aliases. An alias that trims
// to nothing is a removal.
void state_set_recent_alias(StateRecord& record, std::string_view path, std::string_view alias)
{
    const std::string text = trim_alias(alias);
    for (SessionEntry& session : record.sessions) {
        if (!state_paths_equal(session.folder, path))
            continue;
        // The name moves into the session, and the map entry is erased so that the two cannot
        // disagree. Empty text clears the session's name.
        if (!session.project && !session.folders.empty()) {
            session.name = text.empty() ? std::nullopt : std::optional<std::string>(text);
            record.recent_aliases.erase(std::string(path));
            return;
        }
        // Only the first session with this folder matters; one of another kind leaves the alias to
        // the map.
        break;
    }
    // Removal comes before the membership check, so an alias can be cleared even when its path is
    // neither recent nor a session folder.
    if (text.empty()) {
        record.recent_aliases.erase(std::string(path));
        return;
    }
    // The same condition that state_prune_recent_maps uses for aliases, so an entry accepted here
    // is not dropped by the next prune unless the lists change.
    if (!is_recent(record.recent, path) && !is_session_folder(record, path))
        return;
    // An entry under an equal path keeps its key; only its text changes.
    if (auto it = record.recent_aliases.find(path); it != record.recent_aliases.end())
        it->second = text;
    else
        record.recent_aliases.emplace(std::string(path), text);
}

// Drops opening times and aliases whose path has left its list. Run it after the recent lists or
// the sessions change, not before, because it compares against their present content.
void state_prune_recent_maps(StateRecord& record)
{
    erase_unless(record.recent_folder_opened,
                 [&](const std::string& path) { return is_recent(record.recent, path); });
    erase_unless(record.recent_file_opened,
                 [&](const std::string& path) { return is_recent(record.recent_files, path); });
    // An open session folder keeps its alias even after it has dropped out of the recent list;
    // opening times have no such exception.
    erase_unless(record.recent_aliases, [&](const std::string& path) {
        return is_recent(record.recent, path) || is_session_folder(record, path);
    });
}

} // namespace quorv::config
