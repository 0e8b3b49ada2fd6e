/*
 * Collects command proposals for a folder by running a fixed table of detectors and merging what
 * they return. Merging drops exact repeats, cuts the list to its limit and then tells equal labels
 * apart. Detectors share the helpers here for reading files, choosing names that can stand
 * unquoted in a command line, and listing the keys of a JSON object. A separate check, working on
 * the path alone, tells whether a changed file can affect the result.
 */
#include "quorv-config/run/detect.h"

#include "quorv-backend/fs/local.h"
#include "quorv-config/json.h"
#include "quorv-config/run/detectors.h"
#include "quorv-core/text/grapheme_props.h"
#include "quorv-core/text/utf8.h"

#include <algorithm>

namespace quorv::config {
namespace detail {

bool path_exists(const std::filesystem::path& path)
{
    // The error_code overload does not throw on an error such as a denied directory; the answer is
    // then false.
    std::error_code error;
    return std::filesystem::exists(path, error);
}

bool path_is_folder(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

std::optional<std::string> read_text(const std::filesystem::path& path)
{
    // The reason for a failure is dropped: to a detector, a missing file and an unreadable one are
    // the same.
    Result<std::string> bytes = backend::local_read_file(path);
    if (!bytes.ok())
        return std::nullopt;
    return std::move(bytes).value();
}

std::vector<std::filesystem::path> sorted_entries(const std::filesystem::path& folder)
{
    // Directory iteration has no defined order, so sorting by the bytes of the name makes the
    // result repeatable. An error part way ends the loop and keeps the entries read so far.
    std::vector<std::filesystem::path> entries;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
        entries.push_back(it->path());
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.filename().native() < b.filename().native();
    });
    return entries;
}

std::optional<std::string_view> name_extension(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    // A leading dot marks a hidden file, not an extension, so ".sln" has none. ".." needs its own
    // test because its last dot is at index 1. "a.tar.gz" gives "gz", and a name ending in a dot
    // gives an empty extension.
    if (dot == std::string_view::npos || dot == 0 || name == "..")
        return std::nullopt;
    return name.substr(dot + 1);
}

} // namespace detail

namespace {

using Detector = detail::Commands (*)(const std::filesystem::path&);

// The order here is the order of the proposals, and it also decides which ones survive when the
// limit cuts the list.
constexpr Detector run_detectors[] = {
    detail::detect_node_scripts, detail::detect_deno_tasks, detail::detect_cargo,
    detail::detect_go,           detail::detect_python,     detail::detect_maven,
    detail::detect_gradle,       detail::detect_dotnet,     detail::detect_ruby,
    detail::detect_php,          detail::detect_swift,      detail::detect_dart,
    detail::detect_elixir,       detail::detect_zig,        detail::detect_cmake,
    detail::detect_make,         detail::detect_just,
};

// File names matched exactly, including case, by is_run_detection_input. A detector that starts
// reading another file directly in the folder needs its name here, or changes to that file go
// unnoticed.
constexpr std::string_view detection_input_files[] = {
    "package.json",     "pnpm-lock.yaml",   "yarn.lock",     "bun.lock",     "bun.lockb",
    "deno.json",        "deno.jsonc",       "Cargo.toml",    "go.mod",       "pyproject.toml",
    "requirements.txt", "setup.py",         "manage.py",     "main.py",      "app.py",
    "uv.lock",          "poetry.lock",      "pytest.ini",    "pom.xml",      "mvnw",
    "build.gradle",     "build.gradle.kts", "gradlew",       "Gemfile",      "Rakefile",
    "composer.json",    "artisan",          "Package.swift", "pubspec.yaml", "mix.exs",
    "build.zig",        "CMakeLists.txt",   "Makefile",      "makefile",     "justfile",
};

// detect_dotnet holds the same four extensions in a list of its own; change both together.
constexpr std::string_view dotnet_extensions[] = {"sln", "csproj", "fsproj", "vbproj"};

// Splits at Unicode white space, decoding one character at a time. The words are views into `text`
// and live no longer than it does. A `word_start` of npos means the scan is between words.
std::vector<std::string_view> split_words(std::string_view text)
{
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    std::size_t word_start = std::string_view::npos;
    while (pos < text.size()) {
        std::size_t next = pos;
        const bool blank = core::unicode_is_white_space(core::utf8_decode(text, next));
        if (blank && word_start != std::string_view::npos) {
            words.push_back(text.substr(word_start, pos - word_start));
            word_start = std::string_view::npos;
        } else if (!blank && word_start == std::string_view::npos) {
            word_start = pos;
        }
        pos = next;
    }
    // A word that runs to the end has no blank after it to close it.
    if (word_start != std::string_view::npos)
        words.push_back(text.substr(word_start));
    return words;
}

/// What tells two commands with one label apart: the module after "-m", else the program
/// without its "./" prefixes.
std::string_view label_suffix(std::string_view command)
{
    const std::vector<std::string_view> words = split_words(command);
    // Stops one short of the end, since a "-m" in last place has no module after it. "python -m
    // pytest" gives "pytest", and "./mvnw test" falls through to the program and gives "mvnw".
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        if (words[i] == "-m")
            return words[i + 1];
    }
    if (words.empty())
        return {};
    std::string_view program = words.front();
    while (program.starts_with("./"))
        program.remove_prefix(2);
    return program;
}

} // namespace

std::vector<DetectedCommand> run_detect_commands(const std::filesystem::path& folder)
{
    std::vector<DetectedCommand> result;
    for (Detector detector : run_detectors) {
        for (DetectedCommand& command : detector(folder)) {
            // Label and command must both match to count as a repeat. Two tools that each offer
            // "test" therefore both stay and are told apart below.
            if (std::find(result.begin(), result.end(), command) == result.end())
                result.push_back(std::move(command));
        }
    }
    // Cuts before the labels are counted, so a label gets no suffix on account of a command that
    // is no longer in the list.
    if (result.size() > run_max_commands)
        result.resize(run_max_commands);
    // Counts are taken for the whole list before any label changes. Renaming during the count
    // would make the second of two equal labels look unique. With "mvn compile" and "cmake --build
    // build", both labelled "build", each count is 2 and the labels become "build (mvn)" and
    // "build (cmake)".
    std::vector<std::size_t> counts;
    for (const DetectedCommand& command : result)
        counts.push_back(static_cast<std::size_t>(
            std::count_if(result.begin(), result.end(), [&](const DetectedCommand& other) {
                return other.label == command.label;
            })));
    for (std::size_t i = 0; i < result.size(); ++i) {
        if (counts[i] >= 2)
            result[i].label += " (" + std::string(label_suffix(result[i].command)) + ")";
    }
    return result;
}

bool run_name_is_safe(std::string_view name)
{
    // A program would take a leading "-" for the start of an option.
    if (name.empty() || name.front() == '-')
        return false;
    // The ranges are spelled out so that the locale has no say. Blanks, quotes, "$" and ";" fail
    // the test, as does each byte of a non-ASCII character.
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_-:.+/@").find(c) != std::string_view::npos;
    });
}

// Filters first, then picks in two passes. The candidates "docs", "test", "dev" come out as "dev",
// "test", "docs".
std::vector<std::string> run_select_names(const std::vector<std::string>& candidates)
{
    std::vector<std::string> safe;
    for (const std::string& name : candidates) {
        if (run_name_is_safe(name))
            safe.push_back(name);
    }
    std::vector<std::string> names;
    for (std::string_view preferred : run_preferred_names) {
        // The limit matters even here: there are seven preferred names and room for six, so "lint"
        // is left out when all seven are present.
        if (names.size() < run_max_names &&
            std::find(safe.begin(), safe.end(), preferred) != safe.end())
            names.emplace_back(preferred);
    }
    for (const std::string& name : safe) {
        if (names.size() >= run_max_names)
            break;
        // Preferred names were dealt with in the first pass, so taking them again would repeat
        // them or bring back one that the limit had cut.
        if (std::find(run_preferred_names.begin(), run_preferred_names.end(), name) ==
            run_preferred_names.end())
            names.push_back(name);
    }
    return names;
}

std::vector<std::string> json_file_object_keys(const std::filesystem::path& folder,
                                               std::string_view name, std::string_view key)
{
    std::vector<std::string> keys;
    const std::optional<std::string> text = detail::read_text(folder / name);
    if (!text)
        return keys;
    const std::optional<JsonParsed> parsed = json_parse_bytes(*text);
    if (!parsed)
        return keys;
    // Both pointers refer into `parsed`, which must stay alive until the keys have been copied.
    const JsonValue* member = json_object_get(parsed->value, key);
    const JsonValue::Object* object = member ? member->find_object() : nullptr;
    if (object == nullptr)
        return keys;
    for (const auto& [member_name, value] : *object)
        keys.push_back(member_name);
    return keys;
}

// Works on the path's text without touching the disk, so it also answers for a file that has just
// been deleted. `folder` must be spelled like the parent in `path`: a trailing slash on it adds an
// empty component and makes the two differ.
bool is_run_detection_input(const std::filesystem::path& folder, const std::filesystem::path& path)
{
    if (!path.has_parent_path() || !path.has_filename())
        return false;
    // Path equality compares component by component.
    if (path.parent_path() != folder)
        return false;
    const std::string name = path.filename().native();
    if (name == "." || name == ".." || !core::utf8_is_valid(name))
        return false;
    if (std::find(std::begin(detection_input_files), std::end(detection_input_files), name) !=
        std::end(detection_input_files))
        return true;
    // Project files of this kind have free names, so the extension decides: "App.csproj" matches,
    // while a file called just "sln" has no extension and does not.
    const std::optional<std::string_view> extension = detail::name_extension(name);
    return extension && std::find(std::begin(dotnet_extensions), std::end(dotnet_extensions),
                                  *extension) != std::end(dotnet_extensions);
}

} // namespace quorv::config
