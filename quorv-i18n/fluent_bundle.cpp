/*
 * Turns parsed patterns into display text and chooses select variants, with plural categories
 * taken from ICU. A bundle is first filled through add_resource and afterwards only read.
 * Formatting walks a pattern: write_pattern, write_expression and select_variant hand over to each
 * other for nested placeables, references and variants. What one call has to remember travels in a
 * Scope on its own stack, so formatting leaves the bundle unchanged. A pattern that cannot be
 * resolved fully still yields text, and the problems are listed for callers that pass an error
 * list.
 */
#include "quorv-core/text/number_text.h"
#include "quorv-i18n/fluent.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>
#include <vector>

namespace quorv::i18n {
namespace {

// Guards against resources whose references multiply the output without end.
constexpr std::size_t max_placeables = 100;

class IcuPluralRules final : public FluentPluralRules {
public:
    explicit IcuPluralRules(std::unique_ptr<icu::PluralRules> rules)
        : m_rules(std::move(rules))
    {
    }

    // PluralRules::select is const and keeps no state, so bundles shared between threads
    // need no lock around it.
    std::string_view category(double number) const override
    {
        // ICU returns the category as a string that lives only in this call. The loop maps it to a
        // literal in `names`, so the returned view stays valid after `name` is destroyed.
        icu::UnicodeString name = m_rules->select(number);
        static constexpr std::array<std::string_view, 6> names = {"zero", "one",  "two",
                                                                  "few",  "many", "other"};
        for (std::string_view candidate : names) {
            if (name == icu::UnicodeString(candidate.data(), static_cast<int32_t>(candidate.size()),
                                           US_INV))
                return candidate;
        }
        // Covers a category name outside the table, so callers get a name they can compare with
        // variant keys.
        return "other";
    }

private:
    std::unique_ptr<icu::PluralRules> m_rules;
};

// A resolved selector: a text, a number or nothing (after a resolution error).
struct SelectorValue {
    enum class Kind {
        None,
        String,
        Number,
    };
    Kind kind = Kind::None;
    // Borrowed from the argument list or from the select expression, both of which outlive the
    // selection.
    std::string_view text;
    double number = 0;
};

// A value that holds none of the three types adds nothing to the output.
void append_value(const FailureValue& value, std::string& out)
{
    if (const std::string* text = value.find_string()) {
        out += *text;
    } else if (const std::int64_t* whole = value.find_int()) {
        // The longest value, -9223372036854775808, takes 20 characters, so 24 are enough and `ec`
        // needs no check.
        std::array<char, 24> buffer;
        auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), *whole);
        out.append(buffer.data(), end);
    } else if (const double* real = value.find_double()) {
        append_fluent_number(*real, out);
    }
}

} // namespace

void FluentArgList::set(std::string_view name, FailureValue value)
{
    // Finds the first name that is not less than the new one: either the argument to replace or
    // the place where an insertion keeps the order. With "count" and "name" stored, "file" goes
    // between them. The binary search in find depends on this order.
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), name,
                               [](const FailureArg& entry, std::string_view key) {
                                   return std::string_view(entry.name) < key;
                               });
    if (it != m_entries.end() && it->name == name)
        it->value = std::move(value);
    else
        m_entries.insert(it, FailureArg{std::string(name), std::move(value)});
}

const FailureValue* FluentArgList::find(std::string_view name) const
{
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), name,
                               [](const FailureArg& entry, std::string_view key) {
                                   return std::string_view(entry.name) < key;
                               });
    // The search also stops at the next greater name, so equality has to be tested. The pointer
    // leads into the vector and may become invalid with the next set().
    return it != m_entries.end() && it->name == name ? &it->value : nullptr;
}

std::unique_ptr<FluentPluralRules> make_icu_plural_rules(std::string_view language_tag)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(
        icu::StringPiece(language_tag.data(), static_cast<int32_t>(language_tag.size())), status);
    // An unusable tag can show as an error code or as a bogus locale; both are ruled out before
    // the locale is used to look up rules.
    if (U_FAILURE(status) || locale.isBogus())
        return nullptr;
    // Owned before the status is tested, so the early return releases it too.
    std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(locale, status));
    if (U_FAILURE(status) || rules == nullptr)
        return nullptr;
    return std::make_unique<IcuPluralRules>(std::move(rules));
}

void append_fluent_number(double value, std::string& out)
{
    // NaN and the infinities have no decimal digits; they are written here, and only finite values
    // reach append_shortest_decimal.
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-\u221E" : "\u221E";
        return;
    }
    core::append_shortest_decimal(value, out);
}

// The state of one format_pattern call, passed by reference through the whole recursion so that
// the limits count across nested patterns. `args` and `errors` belong to the caller, and `errors`
// may be null.
struct FluentBundle::Scope {
    const FluentArgList& args;
    std::vector<std::string>* errors;
    // The patterns being resolved, outermost first; references nest only a few levels.
    std::vector<const FluentPattern*> active;
    std::size_t placeables = 0;
    // Set once the placeable limit is passed. Each enclosing write_pattern tests it before its
    // next element, so the whole call unwinds.
    bool stopped = false;

    void error(std::string text)
    {
        if (errors != nullptr)
            errors->push_back(std::move(text));
    }
};

// Null rules are accepted: a number then selects by exact number keys or falls to the default
// variant.
FluentBundle::FluentBundle(std::unique_ptr<FluentPluralRules> plural_rules)
    : m_plural_rules(std::move(plural_rules))
{
}

std::vector<std::string> FluentBundle::add_resource(FluentResource resource)
{
    std::vector<std::string> errors;
    for (FluentMessage& message : resource.messages) {
        // Copied because the message, its id included, is moved into the map while the key and the
        // error text still need the id. try_emplace leaves an existing entry untouched, so the
        // first definition wins, across resources as well.
        std::string id = message.id;
        if (!m_messages.try_emplace(id, std::move(message)).second)
            errors.push_back("the message \"" + id + "\" is defined more than once");
    }
    return errors;
}

const FluentMessage* FluentBundle::find_message(std::string_view id) const
{
    // The transparent hash allows a lookup by view without building a string. The pointer returned
    // survives later additions, since unordered_map does not move its elements when it rehashes.
    auto it = m_messages.find(id);
    return it == m_messages.end() ? nullptr : &it->second;
}

std::string FluentBundle::format_pattern(const FluentPattern& pattern, const FluentArgList& args,
                                         std::vector<std::string>* errors) const
{
    // A single run of text needs no arguments, limits or cycle test, so it is returned without a
    // Scope.
    if (pattern.elements.size() == 1 && !pattern.elements.front().placeable)
        return pattern.elements.front().text;
    Scope scope{args, errors, {}, 0, false};
    std::string out;
    write_pattern(scope, pattern, out);
    return out;
}

void FluentBundle::write_pattern(Scope& scope, const FluentPattern& pattern, std::string& out) const
{
    if (std::find(scope.active.begin(), scope.active.end(), &pattern) != scope.active.end()) {
        scope.error("cyclic reference");
        out += "{???}";
        return;
    }
    scope.active.push_back(&pattern);
    for (const FluentPatternElement& element : pattern.elements) {
        if (scope.stopped)
            break;
        if (!element.placeable) {
            out += element.text;
            continue;
        }
        // Counted before the test, so 100 placeables are written and the next one ends the call
        // with the text so far. Nested patterns count too: a reference to a message with two
        // placeables costs three.
        if (++scope.placeables > max_placeables) {
            scope.error("too many placeables");
            scope.stopped = true;
            break;
        }
        write_expression(scope, *element.placeable, out);
    }
    // Taking the pattern off again lets a message be referenced twice side by side; only a
    // reference from within itself is a cycle.
    scope.active.pop_back();
}

void FluentBundle::write_expression(Scope& scope, const FluentExpression& expression,
                                    std::string& out) const
{
    switch (expression.kind) {
    case FluentExpression::Kind::StringLiteral:
    case FluentExpression::Kind::NumberLiteral:
        // A number literal keeps its source spelling: 1.0 is written as "1.0", not "1".
        out += expression.text;
        return;
    case FluentExpression::Kind::Variable:
        if (const FailureValue* value = scope.args.find(expression.text)) {
            append_value(*value, out);
        } else {
            scope.error("unknown variable: $" + expression.text);
            out += "{$" + expression.text + "}";
        }
        return;
    case FluentExpression::Kind::MessageReference:
        if (const FluentMessage* message = find_message(expression.text)) {
            write_pattern(scope, message->value, out);
        } else {
            scope.error("unknown message: " + expression.text);
            out += "{" + expression.text + "}";
        }
        return;
    case FluentExpression::Kind::Select:
        // The chosen variant is written as a pattern of its own, so its placeables count towards
        // the same limit.
        write_pattern(scope, select_variant(scope, expression).value, out);
        return;
    }
}

const FluentVariant& FluentBundle::select_variant(Scope& scope,
                                                  const FluentExpression& select) const
{
    // Stays None when no value is found, which skips both searches below and ends at the default
    // variant.
    SelectorValue selector;
    const FluentExpression& source = *select.selector;
    if (source.kind == FluentExpression::Kind::Variable) {
        if (const FailureValue* value = scope.args.find(source.text)) {
            if (const std::string* text = value->find_string()) {
                selector = {SelectorValue::Kind::String, *text, 0};
            } else if (const std::int64_t* whole = value->find_int()) {
                selector = {SelectorValue::Kind::Number, {}, static_cast<double>(*whole)};
            } else if (const double* real = value->find_double()) {
                selector = {SelectorValue::Kind::Number, {}, *real};
            }
        } else {
            scope.error("unknown variable: $" + source.text);
        }
    } else if (source.kind == FluentExpression::Kind::NumberLiteral) {
        selector = {SelectorValue::Kind::Number, {}, source.number};
    } else if (source.kind == FluentExpression::Kind::StringLiteral) {
        selector = {SelectorValue::Kind::String, source.text, 0};
    } else if (source.kind == FluentExpression::Kind::MessageReference) {
        // A message is never a selector value; the default variant is used.
        scope.error("a message reference cannot select a variant");
    }

    // Text is compared with identifier keys only: the string "1" does not match the key [1] and
    // gets no plural category.
    if (selector.kind == SelectorValue::Kind::String) {
        for (const FluentVariant& variant : select.variants) {
            if (!variant.key_is_number && variant.key == selector.text)
                return variant;
        }
    } else if (selector.kind == SelectorValue::Kind::Number) {
        // Exact numbers are tried over all variants before the category. With [one], [1] and
        // *[other], a count of 1 takes [1] although [one] stands first. Under English rules a
        // count of 5 matches no number, gets the category "other" and takes that variant.
        for (const FluentVariant& variant : select.variants) {
            if (variant.key_is_number && variant.key_number == selector.number)
                return variant;
        }
        if (m_plural_rules) {
            std::string_view category = m_plural_rules->category(selector.number);
            for (const FluentVariant& variant : select.variants) {
                if (!variant.key_is_number && variant.key == category)
                    return variant;
            }
        }
    }
    // The parser rejects a select without a default variant, so for parsed resources the index is
    // valid.
    return select.variants[select.default_variant];
}

} // namespace quorv::i18n
