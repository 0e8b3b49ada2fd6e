#pragma once

#include "quorv-core/testing/temp_dir.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <utility>
#include <vector>

namespace quorv::editor::testing {

/// Makes git runs of a test independent of the machine: `HOME` points at an empty folder of
/// the sandbox (with only an identity in its global configuration), the system configuration is
/// off, and the variables are restored when the sandbox ends.
class GitSandbox {
public:
    GitSandbox()
    {
        save("HOME");
        save("GIT_CONFIG_NOSYSTEM");
        save("GIT_CONFIG_GLOBAL");
        std::filesystem::create_directories(home());
        ::setenv("HOME", home().c_str(), 1);
        ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
        ::unsetenv("GIT_CONFIG_GLOBAL");
        run("git config --global user.name Tester && git config --global user.email t@example.org"
            " && git config --global init.defaultBranch main"
            " && git config --global advice.detachedHead false");
    }
    ~GitSandbox()
    {
        for (auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    GitSandbox(const GitSandbox&) = delete;
    GitSandbox& operator=(const GitSandbox&) = delete;

    static bool git_available() { return std::system("git --version >/dev/null 2>&1") == 0; }

    const std::filesystem::path& root() const { return m_dir.path(); }
    std::filesystem::path home() const { return m_dir.path() / "home"; }
    const quorv::testing::TempDir& dir() const { return m_dir; }

    /// Runs a shell command in the sandbox's folder; the exit code and the combined output.
    std::pair<int, std::string> run(const std::string& command) const
    {
        const std::string line = "cd '" + m_dir.path().string() + "' && { " + command + " ; } 2>&1";
        std::FILE* pipe = ::popen(line.c_str(), "r");
        if (pipe == nullptr)
            return {-1, {}};
        std::string out;
        std::array<char, 4096> buffer{};
        while (std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe))
            out.append(buffer.data(), got);
        const int status = ::pclose(pipe);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
    }

    /// A new repository with one commit of "a.txt".
    std::filesystem::path make_repo(const std::string& name) const
    {
        run("git init -q '" + name + "' && cd '" + name +
            "' && echo a > a.txt && git add a.txt && git commit -qm first");
        return m_dir.path() / name;
    }

private:
    void save(const char* name)
    {
        const char* value = std::getenv(name);
        m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }

    quorv::testing::TempDir m_dir;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

} // namespace quorv::editor::testing
