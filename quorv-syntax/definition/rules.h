#pragma once

#include "quorv-core/result.h"
#include "quorv-syntax/definition/syntax_definition.h"
#include "quorv-syntax/token_kind.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::syntax {

/// The kinds a definition names, in the order of their names table.
enum class RuleKind : std::uint8_t {
    Text,
    Skip,
    Word,
    Keyword,
    Builtin,
    Type,
    String,
    Escape,
    Number,
    Comment,
    Function,
    Decorator,
    Property,
    Variable,
    Tag,
    Attribute,
    Heading,
    Emphasis,
    Strong,
    Link,
    Inserted,
    Deleted,
    Warning,
    Separator,
    Interpolation,
};

std::string_view rule_kind_name(RuleKind kind);
/// The token kind given to tokens of a rule kind; none for word (decided by keywords and roles).
TokenKind rule_kind_token_kind(RuleKind kind);

enum class RuleAction : std::uint8_t {
    None,
    Push,
    Pop,
    Switch,
    Open,
    Close,
    Embed,
    EmbedInfo
};

/// Rule flags.
inline constexpr std::uint8_t rule_value = 1;
inline constexpr std::uint8_t rule_not_value = 2;
inline constexpr std::uint8_t rule_delim_run = 4;
inline constexpr std::uint8_t rule_delim_line = 8;
inline constexpr std::uint8_t rule_lead_space = 16;
inline constexpr std::uint8_t rule_next_line = 32;

/// When a rule is tried, by whether the previous token was a value.
enum class ValueCondition : std::uint8_t {
    NotValue = 0,
    Value = 1,
    Always = 2
};

/// Mode flags.
inline constexpr std::uint8_t mode_eol_pop = 1;
inline constexpr std::uint8_t mode_until_delim = 2;
inline constexpr std::uint8_t mode_line = 4;
inline constexpr std::uint8_t mode_indent = 8;
inline constexpr std::uint8_t mode_fallthrough = 16;
inline constexpr std::uint8_t mode_prefix = 32;

struct CompiledRule {
    std::string delimiter_trim;
    std::string delimiter_template;
    std::string embed_language;
    std::string regex;
    SourceLocation location;
    std::optional<std::string> lead_regex;
    std::optional<std::string> ahead_regex;
    std::uint16_t target_mode = 0;
    ValueCondition value_condition = ValueCondition::Always;
    RuleKind kind = RuleKind::Text;
    RuleAction action = RuleAction::None;
    std::uint8_t flags = 0;
    std::uint8_t ahead_count = 0;
    std::uint8_t lead_count = 0;
    /// Word means no else kind.
    RuleKind else_kind = RuleKind::Word;
};

struct CompiledMode {
    std::vector<CompiledRule> rules;
    SourceLocation location;
    std::optional<std::uint16_t> base;
    RuleKind kind = RuleKind::Text;
    RuleKind close_kind = RuleKind::Text;
    std::uint8_t flags = 0;
};

enum class RoleCondition : std::uint8_t {
    After,
    Before,
    Capitalized
};

struct CompiledRole {
    std::vector<std::string> condition_words;
    RuleKind subject = RuleKind::Word;
    RoleCondition condition = RoleCondition::After;
    RuleKind target = RuleKind::Word;
};

using ModeNameIndex = std::map<std::string, std::uint16_t, std::less<>>;

/// The kind whose name equals `name` exactly.
Result<RuleKind> lookup_rule_kind(std::string_view name, const SourceLocation& location);

/// The mode named by the token after push or switch.
Result<std::uint16_t> lookup_target_mode(const SourceLocation& location, const ModeNameIndex& modes,
                                         const std::string* token);

Result<CompiledRule> compile_rule(const RuleDef& rule, const ModeNameIndex& modes);

/// Reads a mode's option tokens into its kind, close kind, base and flags.
Result<void> compile_mode_options(const ModeDef& mode, const ModeNameIndex& modes,
                                  CompiledMode& out);

Result<std::vector<CompiledRole>> compile_roles(std::span<const RoleDef> roles);

/// The delimiter a pushing rule computes from its match; none when longer than 128 bytes.
std::optional<std::string> rule_delimiter(const CompiledRule& rule, std::string_view matched);

} // namespace quorv::syntax
