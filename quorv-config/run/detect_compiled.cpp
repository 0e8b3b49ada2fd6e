/*
 * Turns the manifest and folder layout of a Cargo, Go, Swift, Zig or Dart project into labelled
 * shell commands. Each detector first looks for its manifest and returns nothing without it, then
 * looks for signs that the project can be run, and last adds its build, check or test commands.
 * Manifests are searched as plain text, not parsed, so small rules about lines, quotes and
 * brackets decide what is found. Names taken from disk must pass run_name_is_safe before they
 * become part of a command. No state is kept between calls.
 */
#include "quorv-config/config/value_parse.h"
#include "quorv-config/run/detectors.h"
#include "quorv-core/text/utf8.h"

#include <algorithm>

namespace quorv::config::detail {
namespace {

bool text_contains(std::string_view text, std::string_view what)
{
    return text.find(what) != std::string_view::npos;
}

bool cargo_package_is_runnable(const std::filesystem::path& package, std::string_view manifest)
{
    return path_exists(package / "src/main.rs") || path_is_folder(package / "src/bin") ||
           text_contains(manifest, "[[bin]]");
}

/// True for a line that, blanks aside, begins with `key` and then "=".
bool is_assignment_of(std::string_view line, std::string_view key)
{
    line = config_trim_start(line);
    // The prefix test must come first: it guarantees that the line is at least as long as the key,
    // and substr would throw on a shorter one. For key "members", the line "default-members = []"
    // fails the prefix test and "members-x = 1" fails at the "-".
    return line.starts_with(key) && config_trim_start(line.substr(key.size())).starts_with('=');
}

std::optional<std::string> cargo_package_name(const std::filesystem::path& member)
{
    const std::optional<std::string> manifest = read_text(member / "Cargo.toml");
    if (!manifest || !cargo_package_is_runnable(member, *manifest))
        return std::nullopt;
    const std::size_t package = manifest->find("[package]");
    if (package == std::string::npos)
        return std::nullopt;
    std::optional<std::string> name;
    // Skips the 9 characters of "[package]". The first `name =` line after it ends the search even
    // when it has no double quote; name then stays empty and the member is dropped.
    any_line(std::string_view(*manifest).substr(package + 9), [&](std::string_view line) {
        if (!is_assignment_of(line, "name"))
            return false;
        const std::size_t quote = line.find('"');
        if (quote != std::string_view::npos) {
            const std::string_view rest = line.substr(quote + 1);
            name = std::string(rest.substr(0, rest.find('"')));
        }
        return true;
    });
    if (!name || !run_name_is_safe(*name))
        return std::nullopt;
    return name;
}

std::vector<std::filesystem::path> cargo_member_folders(const std::filesystem::path& folder,
                                                        const std::vector<std::string>& patterns)
{
    std::vector<std::filesystem::path> members;
    for (const std::string& pattern : patterns) {
        if (pattern.size() > 1 && pattern.ends_with("/*")) {
            for (std::filesystem::path& entry :
                 sorted_entries(folder / pattern.substr(0, pattern.size() - 2)))
                members.push_back(std::move(entry));
        } else {
            members.push_back(folder / pattern);
        }
    }
    return members;
}

// Looks at the .go files directly in the folder, not below it. A folder that cannot be opened, or
// a path that is no folder, sets the error code and gives false.
bool go_dir_has_main(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (name_extension(it->path().filename().native()) != "go")
            continue;
        const std::optional<std::string> text = read_text(it->path());
        if (text && any_line(*text, [](std::string_view line) {
                return config_trim(line) == "package main";
            }))
            return true;
    }
    return false;
}

} // namespace

std::vector<std::string> toml_string_array(std::string_view text, std::string_view key)
{
    std::size_t line_start = 0;
    bool found = false;
    while (line_start <= text.size()) {
        const std::size_t end = text.find('\n', line_start);
        // On the last line `end` is npos, and substr clamps the huge count to the rest of the
        // text.
        if (is_assignment_of(text.substr(line_start, end - line_start), key)) {
            found = true;
            break;
        }
        if (end == std::string_view::npos)
            break;
        line_start = end + 1;
    }
    std::vector<std::string> values;
    if (!found)
        return values;
    std::string_view region = text.substr(line_start);
    // The array may span several lines, since the region runs to the first "]" rather than to the
    // line's end; without a "]" it runs to the end of the text.
    region = region.substr(0, region.find(']'));
    for (std::size_t piece = 0;; ++piece) {
        const std::size_t quote = region.find('"');
        // Cutting at every quote leaves the strings in the odd pieces: `members = ["a", "b"` gives
        // `members = [`, `a`, `, `, `b` and an empty rest. Storing the piece before the npos test
        // keeps a last string whose closing quote is missing.
        if (piece % 2 == 1)
            values.emplace_back(region.substr(0, quote));
        if (quote == std::string_view::npos)
            break;
        region.remove_prefix(quote + 1);
    }
    return values;
}

Commands detect_cargo(const std::filesystem::path& folder)
{
    const std::optional<std::string> manifest = read_text(folder / "Cargo.toml");
    if (!manifest)
        return {};
    Commands commands;
    // A package is recognised only when "[package]" is all its line holds besides blanks;
    // otherwise the manifest is treated as a workspace.
    const bool package =
        any_line(*manifest, [](std::string_view line) { return config_trim(line) == "[package]"; });
    if (package) {
        if (cargo_package_is_runnable(folder, *manifest))
            commands.push_back({"run", "cargo run"});
    } else {
        std::vector<std::string> patterns = toml_string_array(*manifest, "default-members");
        const bool defaults = !patterns.empty();
        // An absent array and an empty one look the same here, so both fall back to "members".
        if (!defaults)
            patterns = toml_string_array(*manifest, "members");
        std::vector<std::string> names;
        for (const std::filesystem::path& member : cargo_member_folders(folder, patterns)) {
            if (std::optional<std::string> name = cargo_package_name(member))
                names.push_back(std::move(*name));
        }
        // A plain `cargo run` is offered only when default-members leaves a single runnable
        // package. A single one found through "members" still gets -p and its name.
        if (names.size() == 1 && defaults) {
            commands.push_back({"run", "cargo run"});
        } else {
            for (std::size_t i = 0; i < names.size() && i < run_max_names; ++i)
                commands.push_back({"run " + names[i], "cargo run -p " + names[i]});
        }
    }
    commands.push_back({"check", "cargo check"});
    commands.push_back({"test", "cargo test"});
    return commands;
}

// A main package in the root wins, and cmd is then not searched at all.
Commands detect_go(const std::filesystem::path& folder)
{
    if (!path_exists(folder / "go.mod"))
        return {};
    Commands commands;
    if (go_dir_has_main(folder)) {
        commands.push_back({"run", "go run ."});
    } else {
        for (const std::filesystem::path& entry : sorted_entries(folder / "cmd")) {
            // Only run commands have been added so far, so the size is the number of programs;
            // build and test come later and are not limited.
            if (commands.size() >= run_max_names)
                break;
            const std::string name = entry.filename().native();
            if (go_dir_has_main(entry) && core::utf8_is_valid(name) && run_name_is_safe(name))
                commands.push_back({"run " + name, "go run ./cmd/" + name});
        }
    }
    commands.push_back({"build", "go build ./..."});
    commands.push_back({"test", "go test ./..."});
    return commands;
}

Commands detect_swift(const std::filesystem::path& folder)
{
    const std::optional<std::string> manifest = read_text(folder / "Package.swift");
    if (!manifest)
        return {};
    Commands commands;
    // This also matches ".executableTarget", so either way of declaring a program in the package
    // counts.
    if (text_contains(*manifest, ".executable"))
        commands.push_back({"run", "swift run"});
    commands.push_back({"build", "swift build"});
    if (path_is_folder(folder / "Tests"))
        commands.push_back({"test", "swift test"});
    return commands;
}

Commands detect_zig(const std::filesystem::path& folder)
{
    const std::optional<std::string> build = read_text(folder / "build.zig");
    if (!build)
        return {};
    Commands commands;
    // The quotes are part of the search, so the step name must stand as a whole string literal;
    // "prerun" does not match.
    if (text_contains(*build, "\"run\""))
        commands.push_back({"run", "zig build run"});
    commands.push_back({"build", "zig build"});
    if (text_contains(*build, "\"test\""))
        commands.push_back({"test", "zig build test"});
    return commands;
}

Commands detect_dart(const std::filesystem::path& folder)
{
    const std::optional<std::string> pubspec = read_text(folder / "pubspec.yaml");
    if (!pubspec)
        return {};
    // Blanks before the key are ignored, so an indented flutter dependency counts as well as a
    // top-level section. The colon keeps "flutter_test:" from matching.
    const bool flutter = any_line(*pubspec, [](std::string_view line) {
        return config_trim_start(line).starts_with("flutter:");
    });
    const std::string tool = flutter ? "flutter" : "dart";
    Commands commands;
    if (path_exists(folder / (flutter ? "lib/main.dart" : "bin")))
        commands.push_back({"run", tool + " run"});
    if (path_is_folder(folder / "test"))
        commands.push_back({"test", tool + " test"});
    return commands;
}

} // namespace quorv::config::detail
