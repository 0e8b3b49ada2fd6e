/*
 * Drives the client through complete sessions with real language servers, each on a small project
 * in a temporary directory. A road describes one server: its program, files, positions and
 * options. The fixture writes the files, starts the client and lets run_road() go from
 * initialization through diagnostics, hover and completion to a clean exit. Events reach the tests
 * through the log, so each step waits for its event before the next depends on it. The last test
 * leaves that path and kills the server instead.
 */
#include "quorv-core/testing/temp_dir.h"
#include "quorv-lsp/client/client.h"
#include "quorv-lsp/testing/harness.h"

#include <csignal>

#include <gtest/gtest.h>

// The client against the real language servers of this machine, each on a small project. A
// server that is not installed makes its test skip.
namespace quorv::lsp {
namespace {

using namespace std::chrono_literals;
using quorv::testing::TempDir;
using testing::EventLog;

// Cold servers index their project first; the happy path is fast, the limit generous.
constexpr auto server_wait = 90s;
// Shorter than server_wait, so the log is still being watched when a request reaches its own
// limit.
constexpr auto request_timeout = 60s;

// Everything that differs between servers. The project needs an error in the opened file, because
// the run waits for a diagnostic that isn't empty.
struct ServerRoad {
    std::string name;
    // Empty when the server isn't installed, which makes the run skip.
    std::optional<std::filesystem::path> program;
    std::vector<std::string> args;
    // Paths relative to the temporary directory, each with its content.
    std::vector<std::pair<std::string, std::string>> files;
    // Has to match one of the paths in files exactly; otherwise the document would be opened with
    // empty text.
    std::string open_file;
    std::string language_id;
    // Zero-based line and character, as is the completion position; both must sit where the server
    // has something to say, since a null answer fails the run.
    LspPosition hover;
    LspPosition completion;
    // Raw JSON, passed on to the launch as it is.
    std::optional<std::string> initialization_options;
    std::vector<std::pair<std::string, std::string>> env;
};

class RealServer : public ::testing::Test {
protected:
    // Needs road.program to be set, as it is dereferenced here; callers check it first.
    std::unique_ptr<LspClient> start(const ServerRoad& road)
    {
        // The project is on disk before the server starts, so it finds its configuration files
        // when it initializes.
        for (const auto& [path, content] : road.files)
            dir.write(path, content);
        LspLaunchSpec spec;
        spec.root_path = dir.path().string();
        spec.root_uri = testing::file_uri(dir.path());
        spec.initialization_options = road.initialization_options;
        spec.command.program = road.program->string();
        spec.command.args = road.args;
        spec.command.env = road.env;
        spec.command.working_directory = dir.path().string();
        auto started = LspClient::start(spec, log.wake());
        EXPECT_TRUE(started.ok());
        std::unique_ptr<LspClient> client = std::move(started).value();
        log.attach(client->shared());
        return client;
    }

    // Returns 0 when the session has no process id. The state is shared with the session, hence
    // the lock.
    std::uint32_t server_pid(const LspClient& client)
    {
        std::lock_guard lock(client.shared()->state_mutex);
        return client.shared()->state.process_id.value_or(0);
    }

    // Initialize, open a file with an error, hover, complete, then shut down cleanly.
    void run_road(const ServerRoad& road)
    {
        // The skip returns from this function only, so a test that goes on after the call has to
        // check the program itself.
        if (!road.program)
            GTEST_SKIP() << road.name << " is not installed";
        std::unique_ptr<LspClient> client = start(road);
        ASSERT_TRUE(
            log.wait_until([](const EventLog& l) { return l.find_capabilities(); }, server_wait))
            << client->stderr_text();
        std::string uri = testing::file_uri(dir.path() / road.open_file);
        std::string text;
        // Takes the text from the road, so that the opened document equals the file on disk.
        for (const auto& [path, content] : road.files) {
            if (path == road.open_file)
                text = content;
        }
        client->open_document(uri, road.language_id, 1, core::Rope(text));
        ASSERT_TRUE(log.wait_until(
            [&](const EventLog& l) {
                const PublishedDiagnostics* found = l.find_diagnostics(uri);
                // An empty list doesn't count: the wait goes on until a published list holds at
                // least one problem.
                return found != nullptr && !found->diagnostics.empty();
            },
            server_wait))
            << client->stderr_text();

        // Both requests are sent before either is awaited, so they can be pending together, and
        // the wait below accepts their answers in either order.
        auto hover = client->send_request(uri, 1, LspRequest::hover(road.hover), request_timeout);
        auto completion =
            client->send_request(uri, 1, LspRequest::completion(road.completion), request_timeout);
        ASSERT_TRUE(hover && completion);
        ASSERT_TRUE(log.wait_until(
            [&](const EventLog& l) {
                return l.find_response(*hover) && l.find_response(*completion);
            },
            server_wait));
        for (auto id : {*hover, *completion}) {
            const LspOutcome& outcome = log.find_response(id)->outcome;
            ASSERT_EQ(outcome.kind, LspOutcomeKind::Answered) << outcome.error_message;
            // A server may answer successfully with nothing to show; that would mean a position
            // missed its symbol.
            EXPECT_NE(outcome.response->result, "null");
        }

        // Read while the session is still up, for the process check after the exit.
        std::uint32_t pid = server_pid(*client);
        client->stop();
        ASSERT_TRUE(log.wait_exited(server_wait));
        // A shutdown answer other than null, or an exit status other than 0, would be the
        // session's error.
        EXPECT_FALSE(log.find_exited()->error.has_value()) << *log.find_exited()->error;
        // The server's id is used as its process group id, so children left behind by the server
        // would fail this too.
        EXPECT_TRUE(testing::process_group_gone(static_cast<int>(pid)));
    }

    TempDir dir;
    EventLog log;
};

// Builds a compilation database with one entry for each source file, all with the same root and
// flags.
std::string compile_commands(const std::filesystem::path& root)
{
    std::string out = "[";
    for (const char* file : {"main.cpp", "util.cpp"}) {
        // A size above 1 means an entry already follows the opening bracket, so the comma is added
        // before main.cpp's successor and not before main.cpp.
        if (out.size() > 1)
            out += ",";
        out += R"({"directory":")" + root.string() + R"(","file":")" + (root / file).string() +
               R"(","arguments":["c++","-std=c++17","-c",")" + file + R"("]})";
    }
    return out + "]";
}

ServerRoad clangd_road(const std::filesystem::path& root)
{
    return ServerRoad{
        "clangd",
        testing::find_program("clangd"),
        {"--log=error", "--background-index=false"},
        {{"util.h", "#pragma once\n/// Adds two numbers.\nint add(int a, int b);\n"},
         {"util.cpp", "#include \"util.h\"\nint add(int a, int b) { return a + b; }\n"},
         {"main.cpp", "#include \"util.h\"\nint main() {\n  int total = add(1, 2);\n"
                      "  return undefined_name + total;\n}\n"},
         {"compile_commands.json", compile_commands(root)}},
        "main.cpp",
        "cpp",
        {2, 14},
        {2, 15},
        std::nullopt,
        {}};
}

const std::string python_module = "import os\n\n\ndef greet(name):\n"
                                  "    return os.path.join(name, missing_name)\n";

TEST_F(RealServer, ClangdRoad)
{
    ServerRoad road = clangd_road(dir.path());
    run_road(road);
    // The skip inside run_road() doesn't end this test, and without a server there are no
    // capabilities to look at.
    if (!road.program)
        return;
    const ServerCapabilities* caps = log.find_capabilities();
    EXPECT_EQ(caps->position_encoding, PositionEncoding::Utf16);
    EXPECT_EQ(caps->sync_change, SyncChange::Incremental);
    EXPECT_TRUE(caps->sync_open_close);
    EXPECT_TRUE(caps->sync_save.has_value());
    EXPECT_TRUE(caps->semantic_tokens_legend && caps->semantic_tokens_full);
    EXPECT_FALSE(caps->inline_hints);
}

TEST_F(RealServer, PylspRoad)
{
    run_road({"pylsp",
              testing::find_program("pylsp"),
              {},
              {{"pkg/__init__.py", ""}, {"pkg/mod.py", python_module}},
              "pkg/mod.py",
              "python",
              {4, 12},
              {4, 14},
              std::nullopt,
              {}});
}

TEST_F(RealServer, GoplsRoad)
{
    run_road(
        {"gopls",
         testing::find_program("gopls"),
         {},
         {{"go.mod", "module example.com/demo\n\ngo 1.19\n"},
          {"main.go",
           "package main\n\nimport \"fmt\"\n\nfunc main() {\n\tfmt.Println(undefinedName)\n}\n"}},
         "main.go",
         "go",
         {5, 2},
         {5, 5},
         std::nullopt,
         // Never fetch a toolchain named by a project.
         {{"GOTOOLCHAIN", "local"}}});
}

// The script needs node to run, so a missing node counts as not installed even when the script is
// there.
std::optional<std::filesystem::path> npm_program(std::string_view name)
{
    std::filesystem::path program = testing::npm_server_dir() / "node_modules/.bin" / name;
    if (!testing::find_program("node") || !std::filesystem::exists(program))
        return std::nullopt;
    return program;
}

TEST_F(RealServer, TypescriptRoad)
{
    // Passed in the initialization options below, so the server is pointed at the TypeScript
    // library installed beside it.
    std::string tsserver = (testing::npm_server_dir() / "node_modules/typescript/lib").string();
    // Assigning the string greeting to a number is the error. Hover at {0, 8} is inside greeting,
    // which starts at 6; in the last line count spans 12 to 16 and the dot is 17, so completion at
    // 18 asks for its members.
    run_road({"typescript-language-server",
              npm_program("typescript-language-server"),
              {"--stdio"},
              {{"tsconfig.json", R"({"compilerOptions":{"strict":true}})"},
               {"index.ts", "const greeting: string = \"hi\";\nconst count: number = greeting;\n"
                            "console.log(count.toFixed(2));\n"}},
              "index.ts",
              "typescript",
              {0, 8},
              {2, 18},
              R"({"tsserver":{"path":")" + tsserver + R"("}})",
              {}});
}

TEST_F(RealServer, PyrightRoad)
{
    // Same module and positions as the pylsp run, so both servers are held to the same steps.
    run_road({"pyright",
              npm_program("pyright-langserver"),
              {"--stdio"},
              {{"pkg/__init__.py", ""}, {"pkg/mod.py", python_module}},
              "pkg/mod.py",
              "python",
              {4, 12},
              {4, 14},
              std::nullopt,
              {}});
}

// An abrupt end must reach the log with the signal's name, and a request still pending must get an
// outcome instead of being left open.
TEST_F(RealServer, KilledClangdEndsTheSessionWithItsSignal)
{
    ServerRoad road = clangd_road(dir.path());
    if (!road.program)
        GTEST_SKIP() << "clangd is not installed";
    std::unique_ptr<LspClient> client = start(road);
    ASSERT_TRUE(
        log.wait_until([](const EventLog& l) { return l.find_capabilities(); }, server_wait));
    // A request the server never sees: its document was never opened, and the kill comes first.
    ::kill(static_cast<pid_t>(server_pid(*client)), SIGKILL);
    // May come back empty, depending on whether the session has noticed the kill by now; both
    // cases are accepted below.
    auto pending = client->send_request(testing::file_uri(dir.path() / "main.cpp"), 1,
                                        LspRequest::hover({0, 0}), request_timeout);
    ASSERT_TRUE(log.wait_exited(server_wait));
    // Compares the optional itself, so a session that ended without an error fails here as well.
    EXPECT_EQ(log.find_exited()->error, "Language server exited with signal: 9 (SIGKILL)");
    // Once a request was accepted, its outcome has to be in the log by the time the exit is.
    if (pending) {
        ASSERT_NE(log.find_response(*pending), nullptr);
        EXPECT_EQ(log.find_response(*pending)->outcome.kind, LspOutcomeKind::ServerEnded);
    }
}

} // namespace
} // namespace quorv::lsp
