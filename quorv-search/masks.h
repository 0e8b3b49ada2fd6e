#pragma once

#include "quorv-core/result.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace re2 {
class RE2;
}

// The include and exclude masks typed beside a search: comma-separated path patterns in the
// glob syntax of ignore files, compiled once and shared read-only by the searching threads.
namespace quorv::search {

/// A mask that failed to compile: which one, and the glob's own error text.
struct GlobError {
    bool exclude = false;
    std::string message;

    friend bool operator==(const GlobError&, const GlobError&) = default;
};

/// One compiled line of a mask.
struct MaskLine {
    /// The line as written ("**/src", "!/build/**").
    std::string text;
    bool whitelist = false;
    std::shared_ptr<const re2::RE2> regex;
};

/// A compiled mask. Plain lines ignore what they match, "!" lines whitelist it; among the
/// lines that match a path, the last one decides.
struct MaskMatcher {
    std::filesystem::path root;
    std::vector<MaskLine> lines;
    std::size_t plain_lines = 0;
    std::size_t whitelist_lines = 0;
};

struct MaskMatchers {
    std::shared_ptr<const MaskMatcher> include;
    std::shared_ptr<const MaskMatcher> exclude;
};

/// Compiles one mask; an exclude mask's lines all start with "!".
std::variant<std::shared_ptr<const MaskMatcher>, GlobError>
build_mask_matcher(const std::filesystem::path& root, std::string_view mask, bool exclude);

/// The include mask first: when it fails the exclude mask is not looked at.
std::variant<MaskMatchers, GlobError> build_mask_matchers(const std::filesystem::path& root,
                                                          std::string_view include,
                                                          std::string_view exclude);

/// Whether the mask keeps the path out of a search: an exclude pattern matched it, or an
/// include mask exists and none of its patterns matched. Paths are taken relative to the
/// matcher's root when they lie below it.
bool mask_rejects(const MaskMatcher& matcher, const std::filesystem::path& path, bool is_dir);

/// The error as the I/O failure of callers whose errors are I/O errors.
Failure glob_error_to_io_error(const GlobError& error);

} // namespace quorv::search
