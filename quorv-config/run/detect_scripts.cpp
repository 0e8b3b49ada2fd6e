/*
 * Derives commands for script-based projects from marker files, lock files and the script tables
 * in JSON manifests. Names from a JSON table pass through run_select_names before they are put
 * into a command; the other commands are fixed texts chosen by which files exist or what they
 * mention. Where several tools could serve the same purpose, the order of the checks is the order
 * of preference. The detectors share no state and can run in any order.
 */
#include "quorv-config/run/detectors.h"

#include <algorithm>

namespace quorv::config::detail {
namespace {

// Takes the optional that read_text returns, so a file that cannot be read simply counts as not
// containing the text.
bool contains(const std::optional<std::string>& text, std::string_view what)
{
    return text && text->find(what) != std::string::npos;
}

} // namespace

Commands detect_node_scripts(const std::filesystem::path& folder)
{
    std::string_view manager = "npm";
    const std::pair<std::string_view, std::string_view> locks[] = {{"pnpm-lock.yaml", "pnpm"},
                                                                   {"yarn.lock", "yarn"},
                                                                   {"bun.lock", "bun"},
                                                                   {"bun.lockb", "bun"}};
    // The first lock file present decides, so with both pnpm-lock.yaml and yarn.lock the manager
    // is pnpm. Without any of them it stays npm.
    for (const auto& [lock, tool] : locks) {
        if (path_exists(folder / lock)) {
            manager = tool;
            break;
        }
    }
    Commands commands;
    for (const std::string& name :
         run_select_names(json_file_object_keys(folder, "package.json", "scripts")))
        commands.push_back({name, std::string(manager) + " run " + name});
    return commands;
}

Commands detect_deno_tasks(const std::filesystem::path& folder)
{
    // The keys of both files are joined before the selection, so its limit applies to the two
    // together rather than to each file.
    std::vector<std::string> candidates = json_file_object_keys(folder, "deno.json", "tasks");
    for (std::string& name : json_file_object_keys(folder, "deno.jsonc", "tasks"))
        candidates.push_back(std::move(name));
    Commands commands;
    for (const std::string& name : run_select_names(candidates))
        commands.push_back({name, "deno task " + name});
    return commands;
}

std::optional<std::string> python_project_runner(const std::filesystem::path& folder)
{
    // uv is preferred when both lock files are present.
    if (path_exists(folder / "uv.lock"))
        return "uv run python";
    if (path_exists(folder / "poetry.lock"))
        return "poetry run python";
    return std::nullopt;
}

Commands detect_python(const std::filesystem::path& folder)
{
    constexpr std::string_view gates[] = {"pyproject.toml", "requirements.txt", "setup.py",
                                          "manage.py",      "main.py",          "app.py"};
    // One of these files is enough to go on. A folder with only a tests folder or a pytest.ini
    // gives nothing.
    if (std::none_of(std::begin(gates), std::end(gates),
                     [&](std::string_view name) { return path_exists(folder / name); }))
        return {};
    const std::string py = python_project_runner(folder).value_or("python3");
    Commands commands;
    if (path_exists(folder / "manage.py"))
        commands.push_back({"runserver", py + " manage.py runserver"});
    // At most one "run" is offered: app.py counts only when main.py is absent.
    if (path_exists(folder / "main.py"))
        commands.push_back({"run", py + " main.py"});
    else if (path_exists(folder / "app.py"))
        commands.push_back({"run", py + " app.py"});
    // The cheap existence checks come first, so the two files are read only when neither
    // pytest.ini nor conftest.py exists. unittest is the fallback, and only with a tests entry.
    if (path_exists(folder / "pytest.ini") || path_exists(folder / "conftest.py") ||
        contains(read_text(folder / "pyproject.toml"), "pytest") ||
        contains(read_text(folder / "requirements.txt"), "pytest"))
        commands.push_back({"test", py + " -m pytest"});
    else if (path_exists(folder / "tests"))
        commands.push_back({"test", py + " -m unittest"});
    return commands;
}

Commands detect_ruby(const std::filesystem::path& folder)
{
    if (!path_exists(folder / "Gemfile"))
        return {};
    Commands commands;
    if (path_exists(folder / "bin/rails"))
        commands.push_back({"server", "bundle exec rails server"});
    // The Rakefile is read only when there is no spec entry, so a project with both gets rspec.
    if (path_exists(folder / "spec"))
        commands.push_back({"test", "bundle exec rspec"});
    else if (contains(read_text(folder / "Rakefile"), "test"))
        commands.push_back({"test", "bundle exec rake test"});
    return commands;
}

// There is no gate file here: artisan and composer.json each add commands on their own, and a
// folder with neither yields an empty list.
Commands detect_php(const std::filesystem::path& folder)
{
    Commands commands;
    if (path_exists(folder / "artisan"))
        commands.push_back({"serve", "php artisan serve"});
    for (const std::string& name :
         run_select_names(json_file_object_keys(folder, "composer.json", "scripts")))
        commands.push_back({name, "composer run " + name});
    return commands;
}

Commands detect_elixir(const std::filesystem::path& folder)
{
    const std::optional<std::string> mix = read_text(folder / "mix.exs");
    if (!mix)
        return {};
    Commands commands;
    // mix.exs alone adds no command: a project without this dependency and without a test folder
    // yields an empty list.
    if (contains(mix, ":phoenix"))
        commands.push_back({"run", "mix phx.server"});
    if (path_is_folder(folder / "test"))
        commands.push_back({"test", "mix test"});
    return commands;
}

} // namespace quorv::config::detail
