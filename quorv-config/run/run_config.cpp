/*
 * Reads a folder's run.json into checked run configurations, falls back to detected commands when
 * there is none, and writes a first run.json. Reading goes from the file's bytes through the JSON
 * parser to read_entry for each element; problems are collected as messages beside the good
 * entries instead of stopping the read. Creation goes the other way, from detected commands
 * through the template text to an atomic write. All state lives in the returned values.
 */
#include "quorv-config/run/run_config.h"

#include "quorv-backend/fs/local.h"
#include "quorv-backend/target.h"
#include "quorv-config/atomic_write.h"
#include "quorv-config/config/value_parse.h"

#include <algorithm>
#include <unordered_set>

namespace quorv::config {
namespace {

// The index is shown to the user and counts from 1; run_json_read passes i + 1.
Failure invalid_entry(std::size_t index)
{
    return Failure::message("config-run-invalid-entry", {{"index", index}});
}

Failure unsupported_key(std::string_view key)
{
    return Failure::message("config-run-unsupported-key", {{"key", std::string(key)}});
}

/// A required text: a string without NUL holding something besides white space.
std::optional<std::string> required_text(const JsonValue& entry, std::string_view key)
{
    const JsonValue* value = json_object_get(entry, key);
    std::optional<std::string> text = value ? json_text_without_nul(*value) : std::nullopt;
    // Trimming serves only this test. The text is returned with its blanks, so " ls " stays " ls
    // ".
    if (!text || config_trim(*text).empty())
        return std::nullopt;
    return text;
}

// On failure config.args may already hold the elements before the bad one, so the caller must
// discard the configuration, as read_entry does. An empty array is valid.
bool read_args(const JsonValue& value, RunConfiguration& config)
{
    const JsonValue::Array* array = value.find_array();
    if (array == nullptr)
        return false;
    for (const JsonValue& element : *array) {
        std::optional<std::string> text = json_text_without_nul(element);
        if (!text)
            return false;
        config.args.push_back(std::move(*text));
    }
    return true;
}

bool read_env(const JsonValue& value, RunConfiguration& config)
{
    const JsonValue::Object* object = value.find_object();
    if (object == nullptr)
        return false;
    for (const auto& [name, member] : *object) {
        std::optional<std::string> text = json_text_without_nul(member);
        // Environment entries have the form NAME=value and end at a NUL, so a name that is empty
        // or holds either character could not be passed on. The value may be empty or contain "=".
        if (name.empty() || name.find('\0') != std::string::npos ||
            name.find('=') != std::string::npos || !text)
            return false;
        config.env.emplace_back(name, std::move(*text));
    }
    return true;
}

/// One entry of "configurations"; appends its messages and gives nothing when it is invalid.
std::optional<RunConfiguration> read_entry(const JsonValue& element, std::size_t index,
                                           ConfigMessages& messages)
{
    const JsonValue::Object* object = element.find_object();
    std::optional<std::string> name = required_text(element, "name");
    std::optional<std::string> command = required_text(element, "command");
    // One message covers the entry however many of these conditions fail.
    if (object == nullptr || !name || !command) {
        messages.push_back(invalid_entry(index));
        return std::nullopt;
    }
    // The fields are filled by position: name, command, args, env, cwd. A change in the order of
    // the struct's members must be followed here.
    RunConfiguration config{std::move(*name), std::move(*command), {}, {}, std::nullopt};
    for (const auto& [key, value] : *object) {
        bool valid = true;
        if (key == "name" || key == "command") {
            continue;
        } else if (key == "cwd") {
            // A value of the wrong type, JSON null included, leaves cwd empty and so rejects the
            // entry; only leaving the key out means "no cwd". An empty string is accepted.
            config.cwd = json_text_without_nul(value);
            valid = config.cwd.has_value();
        } else if (key == "args") {
            valid = read_args(value, config);
        } else if (key == "env") {
            valid = read_env(value, config);
        } else {
            // An unknown key is reported but valid stays true, so the entry survives. If a later
            // key is bad, this message remains in the list next to the one for the invalid entry.
            messages.push_back(unsupported_key(key));
        }
        if (!valid) {
            messages.push_back(invalid_entry(index));
            return std::nullopt;
        }
    }
    return config;
}

} // namespace

std::filesystem::path project_run_json_path(const std::filesystem::path& folder)
{
    return folder / ".quorv" / "run.json";
}

std::optional<std::string> json_text_without_nul(const JsonValue& value)
{
    const std::string* text = value.find_string();
    // A JSON string can carry a NUL as an escape, and a C string built from it would end there, so
    // such a text is refused rather than cut short.
    if (text == nullptr || text->find('\0') != std::string::npos)
        return std::nullopt;
    return *text;
}

RunJsonRead run_json_read(const std::filesystem::path& folder)
{
    RunJsonRead result;
    Result<std::string> bytes = backend::local_read_file(project_run_json_path(folder));
    if (!bytes.ok()) {
        // A missing file is the normal case and stays silent; other read errors, such as denied
        // access, are reported.
        if (!backend::io_error_is_missing(bytes.failure()))
            result.messages.push_back(Failure::message(
                "config-run-read-failed",
                {{"error", backend::IoError::from_failure(bytes.failure()).describe()}}));
        return result;
    }
    const std::optional<JsonParsed> parsed = json_parse_bytes(bytes.value());
    const JsonValue::Object* root = parsed ? parsed->value.find_object() : nullptr;
    // Text that does not parse and a root that is not an object are reported alike.
    if (root == nullptr) {
        result.messages.push_back(Failure::message("config-run-invalid-json"));
        return result;
    }
    for (const auto& [key, value] : *root) {
        if (key != "configurations") {
            result.messages.push_back(unsupported_key(key));
            continue;
        }
        const JsonValue::Array* entries = value.find_array();
        if (entries == nullptr) {
            result.messages.push_back(Failure::message("config-run-invalid-json"));
            continue;
        }
        std::unordered_set<std::string> names;
        for (std::size_t i = 0; i < entries->size(); ++i) {
            std::optional<RunConfiguration> config =
                read_entry((*entries)[i], i + 1, result.messages);
            if (!config)
                continue;
            // The first entry with a name wins. Names are added only after read_entry accepts the
            // entry, so a broken entry does not block a later good one with the same name. The
            // comparison is exact, blanks included.
            if (!names.insert(config->name).second) {
                result.messages.push_back(
                    Failure::message("config-run-duplicate-name", {{"name", config->name}}));
                continue;
            }
            result.configurations.push_back(std::move(*config));
        }
    }
    return result;
}

FolderRunConfigs run_configs_for_folder(const std::filesystem::path& folder)
{
    FolderRunConfigs result;
    // Returns before anything touches the disk, with detected still false.
    if (backend::path_is_remote(folder))
        return result;
    RunJsonRead read = run_json_read(folder);
    // The messages are taken before the existence check, so a read problem is still reported when
    // the detected commands are used.
    result.messages = std::move(read.messages);
    // Any run.json, even a broken one, stands instead of detection; only a file whose
    // metadata cannot be read brings the detected commands back.
    std::error_code error;
    if (std::filesystem::exists(project_run_json_path(folder), error)) {
        result.configurations = std::move(read.configurations);
        return result;
    }
    for (DetectedCommand& command : run_detect_commands(folder))
        result.configurations.push_back(
            {std::move(command.label), std::move(command.command), {}, {}, std::nullopt});
    // Set even when detection finds no commands: it tells that run.json was not the source, not
    // that there is something to run.
    result.detected = true;
    return result;
}

std::string run_json_template(std::span<const DetectedCommand> commands, std::string_view note)
{
    // The span may point at this local for the rest of the function, so it must not move into the
    // block below.
    const DetectedCommand example{"example", "echo \"Hello from Quorv\""};
    if (commands.empty())
        commands = std::span(&example, 1);
    std::string text = "{\n  // ";
    // A line break in the note would end the comment and break the file.
    for (char c : note)
        text += c == '\n' || c == '\r' ? ' ' : c;
    text += "\n  \"configurations\": [\n";
    for (std::size_t i = 0; i < commands.size(); ++i) {
        text += "    {\n      \"name\": ";
        // Labels and commands may hold quotes, as the example does, so they are written as JSON
        // strings instead of being pasted in.
        json_write_string(commands[i].label, text);
        text += ",\n      \"command\": ";
        json_write_string(commands[i].command, text);
        text += ",\n      \"args\": [],\n      \"cwd\": \".\",\n      \"env\": {}\n    }";
        // The comma goes between entries only; with two commands the first ends in "}," and the
        // last in "}".
        text += i + 1 < commands.size() ? ",\n" : "\n";
    }
    text += "  ]\n}\n";
    return text;
}

Result<bool> run_json_create(const std::filesystem::path& folder, std::string_view note)
{
    const std::filesystem::path path = project_run_json_path(folder);
    std::error_code error;
    // A failed lookup counts like an existing file, so a run.json that is merely out of reach is
    // not replaced. A file that is simply absent sets no error.
    if (std::filesystem::exists(path, error) || error)
        return false;
    const std::vector<DetectedCommand> commands = run_detect_commands(folder);
    // Returns the failure early if the write does not succeed, so true means that the file was
    // written.
    QUORV_TRY_VOID(atomic_write_file(path, run_json_template(commands, note)));
    return true;
}

} // namespace quorv::config
