#pragma once

#include "quorv-core/result.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorv::i18n {

// The message format of the built-in resources: messages with text, placeables, variables,
// string and number literals, message references and select expressions whose variants are
// chosen by exact value or plural category. Terms, attributes and functions are not part of
// it and are reported as errors.

struct FluentExpression;

/// A run of text (placeable null) or one placeable.
struct FluentPatternElement {
    std::string text;
    std::unique_ptr<FluentExpression> placeable;
};

struct FluentPattern {
    std::vector<FluentPatternElement> elements;
};

struct FluentVariant {
    /// An identifier ("one", "other", "windows") or the source text of a number literal.
    std::string key;
    bool key_is_number = false;
    double key_number = 0;
    FluentPattern value;
};

struct FluentExpression {
    enum class Kind {
        StringLiteral,
        NumberLiteral,
        Variable,
        MessageReference,
        Select,
    };
    Kind kind = Kind::StringLiteral;
    /// The decoded string, the number's source text, the variable name or the message id.
    std::string text;
    double number = 0;
    std::unique_ptr<FluentExpression> selector;
    std::vector<FluentVariant> variants;
    std::size_t default_variant = 0;
};

struct FluentMessage {
    std::string id;
    FluentPattern value;
};

/// One problem found while parsing, with its 1-based line.
struct FluentParseError {
    std::size_t line = 0;
    std::string text;
};

/// A parsed resource: its messages in source order and the errors of the entries that could
/// not be read (those entries are skipped).
struct FluentResource {
    std::vector<FluentMessage> messages;
    std::vector<FluentParseError> errors;
};

FluentResource parse_fluent_resource(std::string_view source);

/// A named message argument, kept sorted by the bytes of the names, each name once.
class FluentArgList {
public:
    /// Adds the pair, or replaces the value of an argument with the same name.
    void set(std::string_view name, FailureValue value);
    const FailureValue* find(std::string_view name) const;
    std::span<const FailureArg> entries() const { return m_entries; }

private:
    std::vector<FailureArg> m_entries;
};

/// The plural category ("zero", "one", "two", "few", "many", "other") of a number in a locale.
class FluentPluralRules {
public:
    virtual ~FluentPluralRules() = default;
    virtual std::string_view category(double number) const = 0;
};

/// Plural rules from ICU for a language tag; null when ICU has no rules for it.
std::unique_ptr<FluentPluralRules> make_icu_plural_rules(std::string_view language_tag);

/// Messages of one locale. Read-only once built, so several threads may format at once.
class FluentBundle {
public:
    explicit FluentBundle(std::unique_ptr<FluentPluralRules> plural_rules);

    /// Adds the resource's messages; an id that is already present is kept and reported.
    std::vector<std::string> add_resource(FluentResource resource);

    const FluentMessage* find_message(std::string_view id) const;
    std::size_t message_count() const { return m_messages.size(); }

    /// Resolves a pattern. Problems (a missing variable or message, a reference cycle) leave
    /// Fluent's fallback text in place of the placeable and are appended to `errors` when given.
    std::string format_pattern(const FluentPattern& pattern, const FluentArgList& args,
                               std::vector<std::string>* errors = nullptr) const;

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const
        {
            return std::hash<std::string_view>()(text);
        }
    };
    struct Scope;
    void write_pattern(Scope& scope, const FluentPattern& pattern, std::string& out) const;
    void write_expression(Scope& scope, const FluentExpression& expression, std::string& out) const;
    const FluentVariant& select_variant(Scope& scope, const FluentExpression& select) const;

    std::unique_ptr<FluentPluralRules> m_plural_rules;
    std::unordered_map<std::string, FluentMessage, Hash, std::equal_to<>> m_messages;
};

/// A number in Fluent's default form: shortest decimal text, no grouping, no exponent, and no
/// fraction for whole values (3, 2.5, 1234567).
void append_fluent_number(double value, std::string& out);

} // namespace quorv::i18n
