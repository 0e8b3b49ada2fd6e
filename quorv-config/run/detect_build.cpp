/*
 * Proposes commands for Maven, Gradle, .NET, CMake, make and just by looking for telltale text in
 * their project files, without parsing those formats. Each detector returns nothing when its
 * project file is absent; otherwise it adds commands in the order in which they are to be offered.
 * The make and just detectors share one path: target names are taken from lines with a colon,
 * filtered and ranked by run_select_names, and put behind the tool's name.
 */
#include "quorv-config/config/value_parse.h"
#include "quorv-config/run/detectors.h"

#include <algorithm>

namespace quorv::config::detail {
namespace {

// A plain, case-sensitive search: text inside a comment of the project file counts as well.
bool contains(std::string_view text, std::string_view what)
{
    return text.find(what) != std::string_view::npos;
}

/// The first readable file of the names, in order.
std::optional<std::string> read_first(const std::filesystem::path& folder,
                                      std::initializer_list<std::string_view> names)
{
    // A file that exists but cannot be read is passed over in favour of the next name.
    for (std::string_view name : names) {
        if (std::optional<std::string> text = read_text(folder / name))
            return text;
    }
    return std::nullopt;
}

bool gradle_declares_application(std::string_view text)
{
    return any_line(text, [](std::string_view line) {
        // The bare word has to fill the whole trimmed line, as in a Kotlin plugins block, because
        // "application" alone is too common a word. The id forms are distinctive enough to match
        // anywhere in a line.
        return config_trim(line) == "application" || contains(line, "id 'application'") ||
               contains(line, "id \"application\"") || contains(line, "id(\"application\")");
    });
}

Commands target_commands(const std::optional<std::string>& text, std::string_view tool)
{
    Commands commands;
    if (!text)
        return commands;
    // Names go into the command line unquoted, which relies on run_select_names letting through
    // only those that need no quoting. A line "build: main.o" in a makefile becomes the label
    // "build" with the command "make build".
    for (const std::string& name : run_select_names(run_colon_targets(*text)))
        commands.push_back({name, std::string(tool) + " " + name});
    return commands;
}

} // namespace

Commands detect_maven(const std::filesystem::path& folder)
{
    const std::optional<std::string> pom = read_text(folder / "pom.xml");
    if (!pom)
        return {};
    // The wrapper script in the folder takes precedence over an installed Maven.
    const std::string tool = path_exists(folder / "mvnw") ? "./mvnw" : "mvn";
    Commands commands;
    if (contains(*pom, "spring-boot-maven-plugin"))
        commands.push_back({"run", tool + " spring-boot:run"});
    // Offered for any readable pom.xml, whereas "run" depends on the Spring Boot plugin being
    // mentioned and "test" on a src/test folder.
    commands.push_back({"build", tool + " compile"});
    if (path_is_folder(folder / "src/test"))
        commands.push_back({"test", tool + " test"});
    return commands;
}

Commands detect_gradle(const std::filesystem::path& folder)
{
    const std::optional<std::string> build =
        read_first(folder, {"build.gradle", "build.gradle.kts"});
    if (!build)
        return {};
    const std::string tool = path_exists(folder / "gradlew") ? "./gradlew" : "gradle";
    Commands commands;
    // At most one "run" is offered. Spring Boot is tested first, so a build that also declares the
    // application plugin gets bootRun.
    if (contains(*build, "org.springframework.boot"))
        commands.push_back({"run", tool + " bootRun"});
    else if (gradle_declares_application(*build))
        commands.push_back({"run", tool + " run"});
    commands.push_back({"build", tool + " build"});
    if (path_is_folder(folder / "src/test"))
        commands.push_back({"test", tool + " test"});
    return commands;
}

Commands detect_dotnet(const std::filesystem::path& folder)
{
    constexpr std::string_view extensions[] = {"sln", "csproj", "fsproj", "vbproj"};
    // Kept apart from `texts` so that a project file that cannot be read still leads to the build
    // command.
    bool found = false;
    std::vector<std::string> texts;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().native();
        const std::optional<std::string_view> extension = name_extension(name);
        if (!extension || std::find(std::begin(extensions), std::end(extensions), *extension) ==
                              std::end(extensions))
            continue;
        found = true;
        if (std::optional<std::string> text = read_text(it->path()))
            texts.push_back(std::move(*text));
    }
    if (!found)
        return {};
    // True when at least one of the collected files contains at least one of the needles; the two
    // need not be tied to a particular file.
    const auto any_contains = [&](std::initializer_list<std::string_view> needles) {
        return std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
            return std::any_of(needles.begin(), needles.end(),
                               [&](std::string_view needle) { return contains(text, needle); });
        });
    };
    Commands commands;
    // The closing tag is left out of the needles, so they match on the start of the value.
    if (any_contains({"<OutputType>Exe", "<OutputType>WinExe", "Microsoft.NET.Sdk.Web"}))
        commands.push_back({"run", "dotnet run"});
    commands.push_back({"build", "dotnet build"});
    // The two file-name endings catch a solution that lists test projects kept in subfolders,
    // whose own files are not read here.
    if (any_contains({"Microsoft.NET.Test.Sdk", "Tests.csproj", "Test.csproj"}))
        commands.push_back({"test", "dotnet test"});
    return commands;
}

Commands detect_cmake(const std::filesystem::path& folder)
{
    const std::optional<std::string> lists = read_text(folder / "CMakeLists.txt");
    if (!lists)
        return {};
    // Configuring comes first because it creates the "build" directory that the build and test
    // commands then work in.
    Commands commands = {{"configure", "cmake -S . -B build"}, {"build", "cmake --build build"}};
    if (contains(*lists, "enable_testing") || contains(*lists, "add_test"))
        commands.push_back({"test", "ctest --test-dir build"});
    return commands;
}

Commands detect_make(const std::filesystem::path& folder)
{
    // "Makefile" wins when both spellings exist as separate files.
    return target_commands(read_first(folder, {"Makefile", "makefile"}), "make");
}

Commands detect_just(const std::filesystem::path& folder)
{
    return target_commands(read_text(folder / "justfile"), "just");
}

// Takes the text before the first colon of each line as a name, in order of first appearance. This
// is deliberately coarse: an indented recipe line such as "echo a: b" also yields a name, but the
// blanks in it make run_select_names drop it.
std::vector<std::string> run_colon_targets(std::string_view text)
{
    std::vector<std::string> names;
    any_line(text, [&](std::string_view line) {
        const std::size_t colon = line.find(':');
        // Leaves out ":=" assignments and lines that begin with a dot, such as ".PHONY: all". A
        // double-colon rule like "all:: x" still gives "all".
        if (colon == std::string_view::npos || line.substr(colon + 1).starts_with('=') ||
            (line.starts_with('.') && colon > 0))
            return false;
        const std::string name(line.substr(0, colon));
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
        // Returning false on both paths keeps the walk going to the last line; the names are
        // gathered as a side effect and the result of any_line is not needed.
        return false;
    });
    return names;
}

} // namespace quorv::config::detail
