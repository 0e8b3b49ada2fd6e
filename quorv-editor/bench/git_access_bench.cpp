#include "quorv-editor/git/git_command.h"
#include "quorv-editor/git/trust.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// The cost of the git runner and of the trust check beside the bare git commands they wrap, in
// one run: a captured "rev-parse HEAD" through `git_command_for_repo` and `git_run_capture`
// (trust cached, as after a window's first refresh) beside the same git started with
// posix_spawn, and the trust check of a repository with hooks and LFS beside the
// configuration listing it reads. The repository is made in $TMPDIR with HOME isolated.

namespace quorv::editor {
namespace {

struct BenchRepo {
    std::filesystem::path root;
    std::filesystem::path repo;

    BenchRepo()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp && *tmp ? tmp : "/tmp") + "/quorv-git-access-bench-XXXXXX";
        root = ::mkdtemp(pattern.data());
        repo = root / "repo";
        ::setenv("HOME", (root / "home").c_str(), 1);
        ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
        std::filesystem::create_directories(root / "home");
        const std::string script =
            "cd '" + root.string() +
            "' && git config --global user.name b && git config --global user.email b@x"
            " && git init -q repo && cd repo && for i in $(seq 1 50); do echo $i > f$i; done"
            " && git add . && git commit -qm one"
            " && { git lfs install --local >/dev/null 2>&1 || true; }"
            " && printf '#!/bin/sh\\n' > .git/hooks/pre-commit && chmod +x .git/hooks/pre-commit";
        if (std::system(script.c_str()) != 0)
            std::abort();
    }
    ~BenchRepo() { std::filesystem::remove_all(root); }
};

BenchRepo& bench_repo()
{
    static BenchRepo repo;
    return repo;
}

// Starts the program, reads its output to the end and waits for it.
void spawn_and_read(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0)
        std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        std::abort();
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    char buffer[65536];
    while (::read(pipe_fds[0], buffer, sizeof buffer) > 0) {
    }
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

void BM_RevParseDirect(benchmark::State& state)
{
    const std::string repo = bench_repo().repo.string();
    for (auto _ : state)
        spawn_and_read({"git", "-C", repo, "rev-parse", "HEAD"});
}
BENCHMARK(BM_RevParseDirect)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_RevParseThroughRunner(benchmark::State& state)
{
    GitExecutable git;
    git.shared_cache = std::make_shared<GitSharedCache>();
    const std::filesystem::path repo = bench_repo().repo;
    (void)git_repo_trust_report(git, repo);
    for (auto _ : state) {
        backend::RunCommand command = git_command_for_repo(git, repo);
        command_push_args(command, {"rev-parse", "HEAD"});
        Result<std::string> out = git_run_capture(command, 10, CancelToken());
        if (!out)
            state.SkipWithError("rev-parse failed");
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_RevParseThroughRunner)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ConfigListingDirect(benchmark::State& state)
{
    const std::string repo = bench_repo().repo.string();
    for (auto _ : state)
        spawn_and_read({"git", "-C", repo, "config", "--list", "--show-scope", "-z"});
}
BENCHMARK(BM_ConfigListingDirect)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_TrustCheck(benchmark::State& state)
{
    GitExecutable git;
    git.shared_cache = std::make_shared<GitSharedCache>();
    const std::filesystem::path repo = bench_repo().repo;
    for (auto _ : state) {
        auto report = repo_trust_check(git, repo);
        if (!report || !(*report)->needs_trust())
            state.SkipWithError("trust check failed");
        benchmark::DoNotOptimize(report);
    }
}
BENCHMARK(BM_TrustCheck)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
} // namespace quorv::editor
