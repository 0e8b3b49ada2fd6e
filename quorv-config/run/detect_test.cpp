/*
 * Checks command detection at two levels: whole fixture folders go through run_detect_commands,
 * while single detectors and helpers get small inputs made in the test. The fixtures fix the exact
 * labels, commands and their order, so a change in any detector's output shows up there. The later
 * tests cover rules that the fixtures do not isolate, such as manifest spelling, name filtering,
 * limits and path matching.
 */
#include "quorv-config/run/detect.h"

#include "quorv-config/run/detectors.h"
#include "quorv-core/testing/temp_dir.h"

#include <gtest/gtest.h>

namespace quorv::config {
namespace {

using Commands = std::vector<DetectedCommand>;

TEST(RunDetect, EachEcosystemFixtureGivesItsCommands)
{
    struct Case {
        std::string_view folder;
        Commands expected;
    };
    // Order matters in every row, since whole vectors are compared. In "mixed", npm and cargo both
    // offer "test", so each gets its tool in brackets, while "check" occurs once and stays plain.
    // A new detector or a changed order needs its rows updated here.
    const Case cases[] = {
        {"node",
         {{"dev", "yarn run dev"},
          {"build", "yarn run build"},
          {"test", "yarn run test"},
          {"build:prod", "yarn run build:prod"}}},
        {"deno",
         {{"dev", "deno task dev"}, {"fmt", "deno task fmt"}, {"check", "deno task check"}}},
        {"cargo",
         {{"run cli", "cargo run -p cli"}, {"check", "cargo check"}, {"test", "cargo test"}}},
        {"go",
         {{"run server", "go run ./cmd/server"},
          {"run tool", "go run ./cmd/tool"},
          {"build", "go build ./..."},
          {"test", "go test ./..."}}},
        {"python",
         {{"runserver", "uv run python manage.py runserver"},
          {"run", "uv run python main.py"},
          {"test", "uv run python -m pytest"}}},
        {"maven",
         {{"run", "./mvnw spring-boot:run"}, {"build", "./mvnw compile"}, {"test", "./mvnw test"}}},
        {"gradle", {{"run", "gradle run"}, {"build", "gradle build"}}},
        {"dotnet", {{"run", "dotnet run"}, {"build", "dotnet build"}, {"test", "dotnet test"}}},
        {"ruby", {{"server", "bundle exec rails server"}, {"test", "bundle exec rspec"}}},
        {"php",
         {{"serve", "php artisan serve"},
          {"test", "composer run test"},
          {"post-install", "composer run post-install"}}},
        {"swift", {{"run", "swift run"}, {"build", "swift build"}, {"test", "swift test"}}},
        {"dart", {{"run", "flutter run"}, {"test", "flutter test"}}},
        {"elixir", {{"run", "mix phx.server"}}},
        {"zig", {{"run", "zig build run"}, {"build", "zig build"}}},
        {"cmake",
         {{"configure", "cmake -S . -B build"},
          {"build", "cmake --build build"},
          {"test", "ctest --test-dir build"}}},
        {"make", {{"build", "make build"}, {"test", "make test"}, {"all", "make all"}}},
        {"just", {{"build", "just build"}, {"default", "just default"}}},
        {"mixed",
         {{"test (npm)", "npm run test"},
          {"lint", "npm run lint"},
          {"run", "cargo run"},
          {"check", "cargo check"},
          {"test (cargo)", "cargo test"}}},
        // Thirteen commands: the justfile's x is dropped before labels are told apart, so
        // make's x stays plain.
        {"many",
         {{"test (npm)", "npm run test"},
          {"a", "npm run a"},
          {"b", "npm run b"},
          {"c", "npm run c"},
          {"d", "npm run d"},
          {"e", "npm run e"},
          {"configure", "cmake -S . -B build"},
          {"build (cmake)", "cmake --build build"},
          {"test (ctest)", "ctest --test-dir build"},
          {"build (make)", "make build"},
          {"test (make)", "make test"},
          {"x", "make x"}}},
    };
    for (const Case& c : cases) {
        // Names the fixture in a failure message; EXPECT_EQ lets the remaining rows run after a
        // mismatch.
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(run_detect_commands(
                      testing::testdata_path("quorv-config", "run/" + std::string(c.folder))),
                  c.expected);
    }
    const testing::TempDir empty;
    EXPECT_EQ(run_detect_commands(empty.path()), Commands{});
}

TEST(RunDetect, CargoManifestForms)
{
    const testing::TempDir dir;
    const auto detect = [&] {
        return detail::detect_cargo(dir.path());
    };
    // Blanks around the header are allowed, but without src/main.rs, src/bin or "[[bin]]" the
    // package has no "run".
    dir.write("Cargo.toml", "  [package]  \nname = \"app\"\n");
    EXPECT_EQ(detect(), (Commands{{"check", "cargo check"}, {"test", "cargo test"}}));
    // An empty file is enough, because only its existence is checked.
    dir.write("src/main.rs", "");
    EXPECT_EQ(detect().front(), (DetectedCommand{"run", "cargo run"}));
    // A comment after the table header makes it a workspace manifest without members.
    dir.write("Cargo.toml", "[package] # app\n");
    // src/main.rs is still there, so a recognised package would have given three commands.
    EXPECT_EQ(detect().size(), 2u);

    const testing::TempDir ws;
    // Puts "members" before "default-members" to show that the latter is still preferred. It names
    // only m/b, so one runnable package is left and the command needs no -p.
    ws.write("Cargo.toml", "[workspace]\nmembers = [\"m/*\"]\ndefault-members = [\"m/b\"]\n");
    for (char name = 'a'; name <= 'h'; ++name) {
        const std::string member = std::string("m/") + name;
        ws.write(member + "/Cargo.toml", "[package]\nname = \"" + std::string(1, name) + "\"\n");
        ws.write(member + "/src/main.rs", "");
    }
    EXPECT_EQ(detail::detect_cargo(ws.path()).front(), (DetectedCommand{"run", "cargo run"}));
    ws.write("Cargo.toml", "[workspace]\nmembers = [\"m/*\"]\n");
    // The blank makes this name unsafe, so member c must vanish without leaving a gap in the list.
    ws.write("m/c/Cargo.toml", "[package]\nname = \"c d\"\n");
    const Commands all = detail::detect_cargo(ws.path());
    // Of eight members seven have safe names: a, b, d, e, f, g and h. The limit of six cuts h, and
    // check and test bring the total to 8. This is an ASSERT because the lines below index into
    // the vector.
    ASSERT_EQ(all.size(), 8u);
    EXPECT_EQ(all[0].command, "cargo run -p a");
    EXPECT_EQ(all[2].command, "cargo run -p d");
    EXPECT_EQ(all[5].command, "cargo run -p g");
}

TEST(RunDetect, TomlArraysAndColonTargets)
{
    using Texts = std::vector<std::string>;
    // The key must not match inside "default-members", and an empty string is kept as a value.
    EXPECT_EQ(detail::toml_string_array("default-members = [\"x\"]\nmembers = [\"a\", \"\", \"b\"]",
                                        "members"),
              (Texts{"a", "", "b"}));
    // Neither the string nor the array is closed, yet what was read up to the end of the text is
    // returned.
    EXPECT_EQ(detail::toml_string_array("members = [\"a\", \"open", "members"),
              (Texts{"a", "open"}));
    EXPECT_EQ(detail::toml_string_array("[workspace]\n", "members"), Texts{});
    // The second "a" is a duplicate, ".PHONY" is special and "b := 1" is an assignment. The empty
    // name and " c" are kept as found, so this helper does not filter out unsafe names.
    EXPECT_EQ(detail::run_colon_targets("a:\n.PHONY: a\n:x\nb := 1\na: b\n c:\n"),
              (Texts{"a", "", " c"}));
}

TEST(RunDetect, NamesAreSafeAndPreferredFirst)
{
    for (std::string_view name : {"build:prod", "@scope/pkg", "v1.2+x", "a_b-c"})
        EXPECT_TRUE(run_name_is_safe(name)) << name;
    // Covers an empty name, a leading dash that a tool could read as an option, a letter outside
    // ASCII, and characters with a meaning to a shell.
    for (std::string_view name : {"", "-x", "a b", "caf\xc3\xa9", "$x", "a%", "a'b"})
        EXPECT_FALSE(run_name_is_safe(name)) << name;
    // dev, test and lint move to the front in that fixed order, whatever their place in the input;
    // the others keep their input order. "x y" is unsafe, and the limit of six drops gamma.
    EXPECT_EQ(run_select_names({"zeta", "test", "alpha", "dev", "x y", "lint", "beta", "gamma"}),
              (std::vector<std::string>{"dev", "test", "lint", "zeta", "alpha", "beta"}));
}

// Keys do not come in the order they are written: "Z" is byte 0x5A and sorts before "a" at 0x61.
TEST(RunDetect, ObjectKeysComeInByteOrder)
{
    const testing::TempDir dir;
    dir.write("package.json", R"({"scripts": {"build": "", "Zap": "", "a": ""}, "x": 1})");
    EXPECT_EQ(json_file_object_keys(dir.path(), "package.json", "scripts"),
              (std::vector<std::string>{"Zap", "a", "build"}));
    // A member that is not an object and a missing file both give an empty list, so detectors need
    // no check of their own.
    EXPECT_TRUE(json_file_object_keys(dir.path(), "package.json", "x").empty());
    EXPECT_TRUE(json_file_object_keys(dir.path(), "missing.json", "scripts").empty());
}

TEST(RunDetect, DetectionInputsLieDirectlyInTheFolder)
{
    const std::filesystem::path folder = "/w/p";
    EXPECT_TRUE(is_run_detection_input(folder, "/w/p/package.json"));
    EXPECT_TRUE(is_run_detection_input(folder, "/w/p/App.csproj"));
    // A doubled separator still names the same folder, so the paths cannot be compared as raw
    // strings.
    EXPECT_TRUE(is_run_detection_input(folder, "/w//p/justfile"));
    EXPECT_FALSE(is_run_detection_input(folder, "/w/p/sub/package.json"));
    EXPECT_FALSE(is_run_detection_input(folder, "/w/p/Package.json"));
    // The leading dot is the only one, so ".sln" is a name without an extension. The next check
    // shows that extensions are compared with case.
    EXPECT_FALSE(is_run_detection_input(folder, "/w/p/.sln"));
    EXPECT_FALSE(is_run_detection_input(folder, "/w/p/App.CSPROJ"));
}

} // namespace
} // namespace quorv::config
