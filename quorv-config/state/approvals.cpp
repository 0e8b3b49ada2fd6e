/*
 * Maintains the remembered choices in a StateRecord: approved commands, tool choices, trusted
 * repositories, remote keys, commit messages and languages. Apart from remote keys, the writers
 * erase the matching entry, insert the new one at the front and cut the tail, so the lists run
 * from newest to oldest. Lookups take the bare list, and the optional ones return nullopt when
 * nothing is stored. The approval functions treat the key from run_command_key as opaque text.
 */
#include "quorv-config/state/approvals.h"

#include "quorv-config/state/bounds.h"

#include <algorithm>

namespace quorv::config {
namespace {

// The size is in bytes and comes before the text, so a colon or digit inside a piece cannot be
// taken for a boundary.
void append_length_prefixed(std::string& out, std::string_view piece)
{
    out += std::to_string(piece.size());
    out += ':';
    out += piece;
}

// The new item goes in before the cut, so a full list loses its last entry, the oldest one.
template <typename T>
void push_front_limited(std::vector<T>& list, T item, std::size_t limit)
{
    list.insert(list.begin(), std::move(item));
    if (list.size() > limit)
        list.resize(limit);
}

// The text must not be a view into the list itself, because the erase runs before the copy is
// made.
void note_text(std::vector<std::string>& list, std::string_view text, std::size_t limit)
{
    std::erase(list, text);
    push_front_limited(list, std::string(text), limit);
}

} // namespace

std::string run_command_key(const RunCommand& command)
{
    // For make with args -j and 4, no folder and no environment, the key is "4:make0:6:args
    // 22:-j1:45:env 0". The two counts keep arguments and variables apart: args a and b differ
    // from a variable a with value b.
    std::string key;
    append_length_prefixed(key, command.command);
    append_length_prefixed(key, command.working_folder.value_or(std::string()));
    append_length_prefixed(key, "args " + std::to_string(command.args.size()));
    for (const std::string& arg : command.args)
        append_length_prefixed(key, arg);
    append_length_prefixed(key, "env " + std::to_string(command.env.size()));
    for (const auto& [name, value] : command.env) {
        append_length_prefixed(key, name);
        append_length_prefixed(key, value);
    }
    return key;
}

bool state_command_approved(const std::vector<ApprovedCommand>& approved, std::string_view path,
                            std::string_view key)
{
    return std::any_of(approved.begin(), approved.end(), [&](const ApprovedCommand& entry) {
        return entry.command == key && state_paths_equal(entry.folder, path);
    });
}

void state_approve_command(StateRecord& record, std::string_view path, std::string_view key)
{
    // Erasing first moves a repeated approval to the front, where it is the last to drop off.
    std::erase_if(record.approved_commands, [&](const ApprovedCommand& entry) {
        return entry.command == key && state_paths_equal(entry.folder, path);
    });
    push_front_limited(record.approved_commands,
                       ApprovedCommand{std::string(path), std::string(key)}, approvals_limit);
}

void state_set_approved_command(StateRecord& record, std::string_view path, std::string_view key)
{
    // Matches on the path alone, so earlier approvals for the folder go, whatever their key.
    std::erase_if(record.approved_commands, [&](const ApprovedCommand& entry) {
        return state_paths_equal(entry.folder, path);
    });
    state_approve_command(record, path, key);
}

// Three outcomes: true, false, or nullopt when the folder has no stored choice.
std::optional<bool> state_tool_choice(const std::vector<ToolChoice>& choices,
                                      std::string_view folder)
{
    for (const ToolChoice& choice : choices) {
        if (state_paths_equal(choice.folder, folder))
            return choice.run;
    }
    return std::nullopt;
}

void state_set_tool_choice(StateRecord& record, std::string_view folder, bool run)
{
    std::erase_if(record.tool_choices, [&](const ToolChoice& choice) {
        return state_paths_equal(choice.folder, folder);
    });
    push_front_limited(record.tool_choices, ToolChoice{std::string(folder), run}, approvals_limit);
}

// Only looks up the stored number; comparing it with a current one is up to the caller. A stored
// zero still differs from no entry.
std::optional<std::uint64_t> state_trusted_fingerprint(const std::vector<TrustedRepo>& repos,
                                                       std::string_view path)
{
    for (const TrustedRepo& repo : repos) {
        if (state_paths_equal(repo.folder, path))
            return repo.fingerprint;
    }
    return std::nullopt;
}

void state_trust_repository(StateRecord& record, std::string_view path, std::uint64_t fingerprint)
{
    std::erase_if(record.trusted_repos,
                  [&](const TrustedRepo& repo) { return state_paths_equal(repo.folder, path); });
    push_front_limited(record.trusted_repos, TrustedRepo{std::string(path), fingerprint},
                       approvals_limit);
}

std::optional<std::string>
state_remote_key(const std::vector<std::pair<std::string, std::string>>& keys, std::string_view key)
{
    for (const auto& [name, value] : keys) {
        if (name == key)
            return value;
    }
    return std::nullopt;
}

void state_set_remote_key(StateRecord& record, std::string_view key, std::string_view value)
{
    // The erase comes before the empty check, which is what makes an empty value a removal.
    std::erase_if(record.remote_keys, [&](const auto& entry) { return entry.first == key; });
    if (value.empty())
        return;
    record.remote_keys.emplace_back(std::string(key), std::string(value));
    std::stable_sort(record.remote_keys.begin(), record.remote_keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

void state_note_commit_message(StateRecord& record, std::string_view message)
{
    if (!message.empty())
        note_text(record.commit_messages, message, commit_messages_limit);
}

void state_note_language(StateRecord& record, std::string_view language)
{
    // Unlike commit messages, an empty language is remembered too, and the state file reader
    // likewise keeps empty ones.
    note_text(record.recent_languages, language, languages_limit);
}

} // namespace quorv::config
