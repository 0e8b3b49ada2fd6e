/*
 * Turns the verbatim tokens of parsed rules, mode headers and roles into their compiled form of
 * kinds, actions, flags, counts and mode indexes. Within a rule, the loop over its words and the
 * readers of word arguments share one cursor, so a word that takes a value consumes it before the
 * loop moves on. Mode names are resolved through an index passed in by the caller, which must
 * already hold each mode that a rule or a base may name. The first bad token ends the work with a
 * failure that starts with its source location. Separately, a delimiter can be built from the text
 * a compiled rule matched.
 */
#include "quorv-syntax/definition/rules.h"

#include "quorv-syntax/definition_error.h"

#include <array>
#include <fmt/format.h>

namespace quorv::syntax {
namespace {

struct KindRow {
    std::string_view name;
    TokenKind token;
};

// The position of a row is the numeric value of its RuleKind: lookups cast the index to the enum
// and back. A new kind must therefore be added at the same place here and in the enum, and the
// array size raised. `text` and `skip` give the same token kind but stay distinct rule kinds.
constexpr std::array<KindRow, 25> kind_rows = {{
    {"text", TokenKind::Text},
    {"skip", TokenKind::Text},
    {"word", TokenKind::None},
    {"keyword", TokenKind::Keyword},
    {"builtin", TokenKind::Builtin},
    {"type", TokenKind::Type},
    {"string", TokenKind::String},
    {"escape", TokenKind::Escape},
    {"number", TokenKind::Number},
    {"comment", TokenKind::Comment},
    {"function", TokenKind::Function},
    {"decorator", TokenKind::Decorator},
    {"property", TokenKind::Property},
    {"variable", TokenKind::Variable},
    {"tag", TokenKind::Tag},
    {"attribute", TokenKind::Attribute},
    {"heading", TokenKind::Heading},
    {"emphasis", TokenKind::Emphasis},
    {"strong", TokenKind::Strong},
    {"link", TokenKind::Link},
    {"inserted", TokenKind::Inserted},
    {"deleted", TokenKind::Deleted},
    {"warning", TokenKind::Warning},
    {"separator", TokenKind::Separator},
    {"interpolation", TokenKind::Interpolation},
}};

// Drops one opening quote and leaves other tokens unchanged: `"ab` gives `ab`, and `""` gives a
// single quote character.
std::string without_quote(std::string_view token)
{
    if (token.starts_with('"'))
        token.remove_prefix(1);
    return std::string(token);
}

/// An unsigned 8-bit decimal: optional "+", then digits only.
std::optional<std::uint8_t> parse_count(std::string_view token)
{
    if (token.starts_with('+'))
        token.remove_prefix(1);
    // Catches both an empty token and a lone "+".
    if (token.empty())
        return std::nullopt;
    unsigned value = 0;
    for (char c : token) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Checking after each digit keeps the value small, so a long run of digits cannot
        // overflow: "256" goes 2, 25, 256 and is refused there, while "255" passes.
        if (value > 255)
            return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

// Compiles a single rule. It holds references to the rule and the mode index, so both must outlive
// it, and its result is moved out at the end, so an instance serves for one call of compile().
class RuleCompiler {
public:
    RuleCompiler(const RuleDef& rule, const ModeNameIndex& modes)
        : m_rule(rule)
        , m_modes(modes)
    {
    }

    Result<CompiledRule> compile()
    {
        // The kind has to be known before the words are read, because `else` is accepted or
        // refused by looking at it.
        QUORV_TRY(m_out.kind, lookup_rule_kind(m_rule.kind, m_rule.location));
        m_out.regex = m_rule.regex;
        m_out.location = m_rule.location;
        const std::vector<std::string>& words = m_rule.words;
        // Handlers may advance m_at themselves. For `push block-comment` the handler of `push`
        // moves it from 0 to 1, the loop then steps to 2 and ends, so the mode name is not read as
        // an action.
        for (m_at = 0; m_at < words.size(); ++m_at)
            QUORV_TRY_VOID(word(words[m_at]));
        return std::move(m_out);
    }

private:
    // Takes the following word as an argument, or gives null and leaves the cursor alone at the
    // end of the line. The word is not checked against the action names: in `push pop`, `pop` is
    // the name of a mode.
    const std::string* next_token()
    {
        return m_at + 1 < m_rule.words.size() ? &m_rule.words[++m_at] : nullptr;
    }

    Failure problem(std::string_view text) const
    {
        return definition_failure(fmt::format("{}: {}", m_rule.location, text));
    }

    Result<void> set_action(RuleAction action)
    {
        // RuleAction::None doubles as "not set yet", so even repeating the same action is refused.
        if (m_out.action != RuleAction::None)
            return problem("a rule has at most one of push/pop/switch/open/close/embed");
        m_out.action = action;
        return {};
    }

    // Reads the argument of `lead` or `ahead`: a token with an opening slash is a regex, anything
    // else must be a count. `ahead 2` sets the count to 2, and `lead /ab` stores the regex `ab`.
    // The output not chosen keeps its former value.
    Result<void> lead_or_ahead(std::string_view word, std::optional<std::string>& regex,
                               std::uint8_t& count)
    {
        const std::string* token = next_token();
        if (token != nullptr && token->starts_with('/')) {
            regex = token->substr(1);
            return {};
        }
        // A missing token ends up with no value too, so it gets the same problem text as a
        // malformed count.
        const std::optional<std::uint8_t> value =
            token != nullptr ? parse_count(*token) : std::nullopt;
        if (!value)
            return problem(fmt::format("`{}` needs a byte count or /regex/", word));
        count = *value;
        return {};
    }

    // Handles one word and whatever arguments it takes. Words that set flags add up, while a
    // repeated `if-value` or `if-not-value` overrides the earlier one, so order matters there.
    Result<void> word(const std::string& word)
    {
        if (word == "push" || word == "switch") {
            QUORV_TRY_VOID(set_action(word == "push" ? RuleAction::Push : RuleAction::Switch));
            QUORV_TRY(m_out.target_mode,
                      lookup_target_mode(m_rule.location, m_modes, next_token()));
        } else if (word == "pop") {
            return set_action(RuleAction::Pop);
        } else if (word == "open") {
            return set_action(RuleAction::Open);
        } else if (word == "close") {
            return set_action(RuleAction::Close);
        } else if (word == "embed") {
            QUORV_TRY_VOID(set_action(RuleAction::Embed));
            const std::string* language = next_token();
            if (language == nullptr)
                return problem("`embed` needs a language id");
            m_out.embed_language = *language;
        } else if (word == "embed-info") {
            return set_action(RuleAction::EmbedInfo);
        } else if (word == "value") {
            m_out.flags |= rule_value;
        } else if (word == "not-value") {
            m_out.flags |= rule_not_value;
        } else if (word == "if-value") {
            m_out.value_condition = ValueCondition::Value;
        } else if (word == "if-not-value") {
            m_out.value_condition = ValueCondition::NotValue;
        } else if (word == "lead") {
            return lead_or_ahead(word, m_out.lead_regex, m_out.lead_count);
        } else if (word == "ahead") {
            return lead_or_ahead(word, m_out.ahead_regex, m_out.ahead_count);
        } else if (word == "lead-space") {
            m_out.flags |= rule_lead_space;
        } else if (word == "delim") {
            const std::string* trim = next_token();
            // The second token is requested only if the first exists, so a null pattern covers
            // both ways of being incomplete.
            const std::string* pattern = trim != nullptr ? next_token() : nullptr;
            if (pattern == nullptr)
                return problem("`delim` needs \"trim\" \"template\"");
            m_out.delimiter_trim = without_quote(*trim);
            m_out.delimiter_template = without_quote(*pattern);
        } else if (word == "delim-run") {
            m_out.flags |= rule_delim_run;
            // With this template the delimiter is the matched run itself. A later `delim` on the
            // same rule would replace the template, but the flag still selects the run instead of
            // trimming.
            m_out.delimiter_template = "$";
        } else if (word == "delim-line") {
            m_out.flags |= rule_delim_line;
        } else if (word == "next-line") {
            m_out.flags |= rule_next_line;
        } else if (word == "else") {
            const std::string* kind = next_token();
            if (kind == nullptr)
                return problem("`else` needs a kind");
            // RuleKind::Word in else_kind stands for "no else kind", so `else word` compiles to
            // the same as leaving it out.
            if (m_out.kind != RuleKind::Word)
                return problem("`else` applies only to `word` rules");
            QUORV_TRY(m_out.else_kind, lookup_rule_kind(*kind, m_rule.location));
        } else {
            return problem(fmt::format("unknown action `{}`", word));
        }
        return {};
    }

    const RuleDef& m_rule;
    const ModeNameIndex& m_modes;
    CompiledRule m_out;
    // Index of the last word consumed, as an action or as an argument.
    std::size_t m_at = 0;
};

} // namespace

std::string_view rule_kind_name(RuleKind kind)
{
    // Indexes without a bounds check, so the value must be one of the enumerators.
    return kind_rows[static_cast<std::size_t>(kind)].name;
}

TokenKind rule_kind_token_kind(RuleKind kind)
{
    return kind_rows[static_cast<std::size_t>(kind)].token;
}

Result<RuleKind> lookup_rule_kind(std::string_view name, const SourceLocation& location)
{
    for (std::size_t i = 0; i < kind_rows.size(); ++i) {
        if (kind_rows[i].name == name)
            return static_cast<RuleKind>(i);
    }
    // The list of valid names is built from the table only on failure, so the message follows the
    // table when kinds are added.
    std::string names;
    for (const KindRow& row : kind_rows)
        names += names.empty() ? std::string(row.name) : ", " + std::string(row.name);
    return definition_failure(
        fmt::format("{}: unknown kind `{}` (one of {})", location, name, names));
}

Result<std::uint16_t> lookup_target_mode(const SourceLocation& location, const ModeNameIndex& modes,
                                         const std::string* token)
{
    // Null means the line ended right after `push` or `switch`.
    if (token == nullptr)
        return definition_failure(fmt::format("{}: expected a mode name", location));
    const auto found = modes.find(*token);
    if (found == modes.end())
        return definition_failure(fmt::format("{}: unknown mode `{}`", location, *token));
    return found->second;
}

Result<CompiledRule> compile_rule(const RuleDef& rule, const ModeNameIndex& modes)
{
    return RuleCompiler(rule, modes).compile();
}

// Fills `out` in place. Flags are added to those already there, so `out` should start fresh, and
// after a failure it may be partly filled.
Result<void> compile_mode_options(const ModeDef& mode, const ModeNameIndex& modes,
                                  CompiledMode& out)
{
    const std::vector<std::string>& options = mode.options;
    // Kept apart until the end so that `close` and `kind` may come in either order.
    std::optional<RuleKind> close_kind;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const std::string& option = options[i];
        if (option == "kind" || option == "close" || option == "base") {
            if (i + 1 >= options.size())
                return definition_failure(
                    fmt::format("{}: `{}` needs a value", mode.location, option));
            // Stepping i here keeps the value from being read as an option on the next round.
            const std::string& value = options[++i];
            if (option == "base") {
                const auto found = modes.find(value);
                if (found == modes.end())
                    return definition_failure(
                        fmt::format("{}: unknown base mode `{}`", mode.location, value));
                out.base = found->second;
            } else if (option == "kind") {
                QUORV_TRY(out.kind, lookup_rule_kind(value, mode.location));
            } else {
                QUORV_TRY(close_kind, lookup_rule_kind(value, mode.location));
            }
        } else if (option == "eol-pop") {
            out.flags |= mode_eol_pop;
        } else if (option == "until-delim") {
            out.flags |= mode_until_delim;
        } else if (option == "line") {
            out.flags |= mode_line;
        } else if (option == "indent") {
            out.flags |= mode_indent;
        } else if (option == "prefix") {
            out.flags |= mode_prefix;
        } else if (option == "fallthrough") {
            out.flags |= mode_fallthrough;
        } else {
            return definition_failure(
                fmt::format("{}: unknown mode option `{}`", mode.location, option));
        }
    }
    // Without `close`, the closing kind follows the mode's kind: `kind comment` alone gives
    // comment for both.
    out.close_kind = close_kind.value_or(out.kind);
    return {};
}

// Keeps the roles in their given order. One unknown kind or condition fails the whole list, so no
// partial list is returned.
Result<std::vector<CompiledRole>> compile_roles(std::span<const RoleDef> roles)
{
    std::vector<CompiledRole> out;
    for (const RoleDef& role : roles) {
        CompiledRole compiled;
        QUORV_TRY(compiled.subject, lookup_rule_kind(role.subject, role.location));
        if (role.condition == "after")
            compiled.condition = RoleCondition::After;
        else if (role.condition == "before")
            compiled.condition = RoleCondition::Before;
        else if (role.condition == "capitalized")
            compiled.condition = RoleCondition::Capitalized;
        else
            return definition_failure(
                fmt::format("{}: unknown role condition `{}`", role.location, role.condition));
        for (const std::string& word : role.condition_words)
            compiled.condition_words.push_back(without_quote(word));
        QUORV_TRY(compiled.target, lookup_rule_kind(role.target, role.location));
        out.push_back(std::move(compiled));
    }
    return out;
}

std::optional<std::string> rule_delimiter(const CompiledRule& rule, std::string_view matched)
{
    std::string_view core = matched;
    if ((rule.flags & rule_delim_run) != 0) {
        // The run of one repeated character that starts the match after its blanks.
        while (!core.empty() && (core.front() == ' ' || core.front() == '\t'))
            core.remove_prefix(1);
        // For a match of two blanks, three backticks and `sh`, the blanks go first, then the run
        // grows from 1 to 3 and stops at `s`, leaving three backticks. A match of blanks alone
        // leaves an empty core.
        std::size_t run = core.empty() ? 0 : 1;
        while (run < core.size() && core[run] == core[0])
            ++run;
        core = core.substr(0, run);
    } else {
        // The trim text is a set of characters, not a prefix: with `<-`, the match `<<-EOF` is cut
        // to `EOF`. A match made up of such characters becomes empty, which the second loop also
        // has to allow for.
        const std::string_view trim = rule.delimiter_trim;
        while (!core.empty() && trim.find(core.front()) != std::string_view::npos)
            core.remove_prefix(1);
        while (!core.empty() && trim.find(core.back()) != std::string_view::npos)
            core.remove_suffix(1);
    }
    std::string delimiter;
    const std::string_view pattern = rule.delimiter_template;
    // Expands the template: `$` inserts the core and a backslash makes the next character literal.
    // With core `ab`, the template `)$"` gives `)ab"`, and `\$` gives a plain dollar sign. A
    // backslash at the very end has nothing to escape and is copied.
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '\\' && i + 1 < pattern.size())
            delimiter.push_back(pattern[++i]);
        else if (pattern[i] == '$')
            delimiter.append(core);
        else
            delimiter.push_back(pattern[i]);
    }
    // Measured after expansion, so the template's own characters and repeated cores count: 128
    // bytes pass, 129 do not.
    if (delimiter.size() > 128)
        return std::nullopt;
    return delimiter;
}

} // namespace quorv::syntax
