#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quorv::syntax {

/// Where a parsed item came from: the last component of the source path, ":", and the 1-based
/// line number. Every problem about a line begins with it.
using SourceLocation = std::string;

/// A regex rule: the regex without its opening slash, the kind token and the word tokens,
/// all verbatim.
struct RuleDef {
    std::string regex{};
    std::string kind{};
    std::vector<std::string> words{};
    SourceLocation location{};
};

/// A reference to a fragment by its name (without the at-sign).
struct FragmentRef {
    std::string name{};
    SourceLocation location{};
};

using RuleItem = std::variant<RuleDef, FragmentRef>;

struct ModeDef {
    std::string name{};
    std::vector<std::string> options{};
    std::vector<RuleItem> items{};
    SourceLocation location{};
};

struct KeywordListDef {
    std::string kind{};
    std::vector<std::string> words{};
    bool replace = false;
    SourceLocation location{};
};

struct RoleDef {
    std::string subject{};
    std::string condition{};
    std::vector<std::string> condition_words{};
    std::string target{};
    SourceLocation location{};
};

/// One language definition as read from its text. Only the keyword lists, roles, modes,
/// fragments, first-line mode, extends and ignore-case decide highlighting; the rest is
/// metadata carried along and merged by `extends`.
struct SyntaxDefinition {
    std::string source_path{};
    std::string id{};
    std::string name{};
    std::vector<std::string> extensions{};
    std::vector<std::string> files{};
    std::vector<std::string> prefixes{};
    std::vector<std::string> interpreters{};
    std::vector<std::string> line_comments{};
    std::vector<std::pair<std::string, std::string>> block_comments{};
    std::string name_chars{};
    std::string name_sigils{};
    std::string name_suffixes{};
    std::string surround{};
    std::vector<std::string> editor{};
    std::vector<std::string> string_prefixes{};
    std::optional<std::string> indent_after{};
    std::optional<std::string> indent_unit{};
    std::optional<std::string> long_bracket_comments{};
    bool tag_indent = false;
    std::vector<KeywordListDef> keyword_lists{};
    std::vector<RoleDef> roles{};
    std::vector<ModeDef> modes{};
    std::optional<std::string> extends{};
    std::optional<SourceLocation> extends_location{};
    std::optional<std::string> engine_grammar{};
    std::optional<std::string> first_line_mode{};
    std::map<std::string, std::vector<RuleItem>> fragments{};
    bool nested_block_comments = false;
    bool ignore_case = false;
};

} // namespace quorv::syntax
