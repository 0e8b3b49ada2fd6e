#pragma once

#include "quorv-core/result.h"
#include "quorv-editor/git/git_command.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorv::editor {

/// The (name, URL) pairs of the fetch lines of "git remote --verbose", in order.
std::vector<std::pair<std::string, std::string>> git_remote_fetch_urls(std::string_view output);

/// The repository's remotes in git's order ("git remote"). Blocks on git.
Result<std::vector<std::string>> git_remote_names(const GitExecutable& git,
                                                  const std::filesystem::path& repository);

/// The remote an operation uses when none is named: "origin" when there is one, else the first;
/// "git-no-remote" without any. Blocks on git.
Result<std::string> git_default_remote(const GitExecutable& git,
                                       const std::filesystem::path& repository);

/// Every byte except ASCII letters, digits and "-._~/" as "%" and two upper-case hex digits,
/// for a branch name inside a forge URL.
std::string url_percent_encode(std::string_view text);

} // namespace quorv::editor
