/*
 * Reads the optional config file of a project folder and fills a fresh record from its two
 * permitted sections. Problems become messages beside the record, so an empty optional means there
 * was nothing to read.
 */
#include "quorv-config/project/project_config.h"

#include "quorv-backend/fs/local.h"
#include "quorv-backend/target.h"
#include "quorv-config/config/config_files.h"

namespace quorv::config {

std::optional<ConfigReadResult> project_config_read(const std::filesystem::path& folder,
                                                    const ConfigReadContext& context)
{
    if (backend::path_is_remote(folder))
        return std::nullopt;
    Result<std::string> bytes = backend::local_read_file(project_config_path(folder));
    ConfigReadResult result;
    if (!bytes.ok()) {
        // A missing file is a normal case and stays silent; other failures, such as a directory at
        // that path, are reported.
        if (backend::io_error_is_missing(bytes.failure()))
            return std::nullopt;
        result.messages.push_back(Failure::message(
            "config-project-read-failed",
            {{"error", backend::IoError::from_failure(bytes.failure()).describe()}}));
        return result;
    }
    const std::optional<JsonParsed> parsed = json_parse_bytes(bytes.value());
    // A null root covers both text that does not parse and valid JSON such as [] whose root is no
    // object.
    const JsonValue::Object* root = parsed ? parsed->value.find_object() : nullptr;
    if (root == nullptr) {
        result.messages.push_back(Failure::message("config-project-invalid-json"));
        return result;
    }
    for (const auto& [key, value] : *root) {
        // The two names are tested before the lookup, so a section added to the table does not
        // widen what a project may set.
        const ConfigSection* section =
            key == "files" || key == "format" ? find_config_section(key) : nullptr;
        if (section != nullptr)
            config_read_section(result.config, *section, value, context, result.messages);
        else
            result.messages.push_back(
                Failure::message("config-project-unsupported-key", {{"key", key}}));
    }
    return result;
}

} // namespace quorv::config
