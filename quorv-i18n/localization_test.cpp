/*
 * Checks language detection, the formatting of real built-in messages and failures, the
 * per-call-site cache, and the consistency of the embedded resources. Formatting tests pass the
 * language explicitly and so do not depend on the process-wide setting; the cache test switches
 * that setting and restores it through a guard. The consistency test parses every embedded
 * resource itself, collects variables and references by walking the pattern tree, and compares the
 * two languages area by area. The death tests hand build_bundle small broken resources directly.
 * Changing the wording of a built-in message that is quoted here means changing the expected text
 * as well.
 */
#include "quorv-i18n/localization.h"

#include "quorv-i18n/embedded_resources.h"
#include "quorv-i18n/fluent.h"
#include "quorv-i18n/localization_internal.h"

#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace quorv::i18n {
namespace {

constexpr UiLanguage zh = UiLanguage::SimplifiedChinese;
constexpr UiLanguage en = UiLanguage::English;

// Restores the process-wide language after a test that changes it.
class LanguageGuard {
public:
    LanguageGuard()
        : m_saved(current_ui_language())
    {
    }
    // Passes the saved value as an explicit choice, so the environment is not consulted and the
    // exact earlier language returns, even when a test leaves early.
    ~LanguageGuard() { (void)set_ui_language(m_saved); }
    LanguageGuard(const LanguageGuard&) = delete;
    LanguageGuard& operator=(const LanguageGuard&) = delete;

private:
    UiLanguage m_saved;
};

TEST(Localization, DetectsLanguageFromEnvironment)
{
    using V = std::optional<std::string>;
    struct Case {
        std::string_view name;
        LocaleEnvironment environment;
        UiLanguage expected;
    };
    // The environment fields are in the order LANGUAGE, LC_ALL, LC_MESSAGES, LANG. A language that
    // is neither Chinese nor English does not decide but lets the next candidate try, as in "de"
    // followed by "zh_HK". "zho" counts as such a language because the subtag is compared as
    // written, and "zh-!" is rejected as a whole although it begins with "zh".
    const Case cases[] = {
        {"nothing set", {}, en},
        {"all empty", {V(""), V(""), V(""), V("")}, en},
        {"LANGUAGE list skips other languages", {V("fr:zh_TW"), {}, {}, {}}, zh},
        {"first known language wins", {V("en_US:zh"), {}, {}, {}}, en},
        {"empty pieces of LANGUAGE", {V("::zh"), {}, {}, {}}, zh},
        {"C is not a language", {{}, {}, {}, V("C")}, en},
        {"POSIX is another language", {{}, {}, {}, V("POSIX")}, en},
        {"codeset is dropped", {{}, {}, {}, V("zh_CN.UTF-8")}, zh},
        {"modifier is dropped", {{}, {}, {}, V("zh_CN@pinyin")}, zh},
        {"LC_ALL before LANG", {{}, V("en_US.UTF-8"), {}, V("zh_CN.UTF-8")}, en},
        {"LC_MESSAGES before LANG", {{}, {}, V("zh_SG.UTF-8"), V("en_GB.UTF-8")}, zh},
        {"other LANGUAGE then LANG", {V("de"), {}, {}, V("zh_HK.UTF-8")}, zh},
        {"bare zh", {{}, {}, {}, V("zh")}, zh},
        {"script subtag", {{}, {}, {}, V("zh-Hans")}, zh},
        {"Taiwan", {{}, {}, {}, V("zh-TW")}, zh},
        {"Hong Kong", {{}, {}, {}, V("zh_HK")}, zh},
        {"upper case", {{}, {}, {}, V("ZH_cn")}, zh},
        {"three-letter code", {{}, {}, {}, V("zho")}, en},
        {"malformed tag", {{}, {}, {}, V("zh-!")}, en},
        {"invalid UTF-8 is skipped", {V("zh\xFF"), {}, {}, V("en_US")}, en},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detect_ui_locale_from(c.environment), c.expected);
    }
}

TEST(Localization, PlatformArgumentSelectsVariant)
{
    // No platform is given here, so the built-in value "linux" applies and the second call has to
    // override it.
    EXPECT_EQ(format_localized_message(en, "common-reveal-in-folder"), "Show in Folder");
    EXPECT_EQ(format_localized_message(en, "common-reveal-in-folder", {{"platform", "windows"}}),
              "Reveal in File Explorer");
    EXPECT_EQ(format_localized_message(en, "common-trash"), "Trash");
}

TEST(Localization, CountSelectsPluralCategory)
{
    EXPECT_EQ(format_localized_message(en, "common-trash-confirm-items", {{"count", 1}}),
              "Move this item to the Trash?");
    EXPECT_EQ(format_localized_message(en, "common-trash-confirm-items", {{"count", 3}}),
              "Move these 3 items to the Trash?");
    // A count given as text matches no plural category.
    EXPECT_EQ(format_localized_message(en, "common-trash-confirm-items", {{"count", "1"}}),
              "Move these 1 items to the Trash?");
    // The number 1 and the text "1" must agree in Chinese, which has no separate category for one;
    // in English they differ, as shown above.
    EXPECT_EQ(format_localized_message(zh, "common-trash-confirm-items", {{"count", 1}}),
              format_localized_message(zh, "common-trash-confirm-items", {{"count", "1"}}));
    // Counts shown to the user read right for one.
    EXPECT_EQ(format_localized_message(en, "workspace-find-count", {{"count", 1}, {"more", ""}}),
              "1 result");
    EXPECT_EQ(format_localized_message(en, "workspace-find-count", {{"count", 2}, {"more", "+"}}),
              "2+ results");
    EXPECT_EQ(format_localized_message(en, "workspace-save-prompt-detail",
                                       {{"count", 1}, {"names", "\u201ca.txt\u201d"}}),
              "This file has unsaved changes: \u201ca.txt\u201d");
    EXPECT_EQ(format_localized_message(en, "common-cancel"), "Cancel");
    EXPECT_EQ(format_localized_message(zh, "common-cancel"), "\u53D6\u6D88");
}

TEST(Localization, LaterDuplicateArgumentWins)
{
    // A vector goes to the span overload, unlike the braced lists in the other tests. "name"
    // appears first and last, with another argument between, so the result does not depend on the
    // duplicates being neighbours.
    const std::vector<FailureArg> args = {{"name", "first"}, {"error", "boom"}, {"name", "second"}};
    EXPECT_EQ(format_localized_message(en, "common-trash-delete-failed", args),
              "Couldn\u2019t delete \u201Csecond\u201D: boom");
}

TEST(Localization, UnknownIdShowsTheId)
{
    EXPECT_EQ(format_localized_message(en, "common-no-such-message"), "common-no-such-message");
    // The cached path must show the id as well: the slot is filled with the id text and does not
    // stay empty, which would leave get_localized_message with a null pointer.
    static MessageCache cache;
    EXPECT_EQ(get_localized_message(cache, "common-no-such-message"), "common-no-such-message");
}

TEST(Localization, FailuresFormatInOneCall)
{
    Failure message = Failure::message("common-file-write-failed",
                                       {{"path", "/a/b"}, {"error", "No space left on device"}});
    EXPECT_EQ(format_failure(en, message),
              "Couldn\u2019t write \u201C/a/b\u201D: No space left on device");
    // A literal text is returned as it is, without any message lookup.
    EXPECT_EQ(format_failure(en, Failure::text("fatal: not a git repository")),
              "fatal: not a git repository");

    // A nested message is formatted first and passed on as text.
    Failure nested = Failure::message(
        "common-file-write-failed",
        {{"path", "/a/b"}, {"error", Failure::message("common-io-error", {{"detail", "full"}})}});
    EXPECT_EQ(format_failure(en, nested),
              "Couldn\u2019t write \u201C/a/b\u201D: File operation failed: full");
}

TEST(Localization, CachedTextsSurviveLanguageSwitches)
{
    // Declared first, so the language is restored even if a later assertion or exception ends the
    // test.
    LanguageGuard guard;
    static MessageCache cache;
    (void)set_ui_language(en);
    // The view is kept across the language switches below; it stays valid because the text behind
    // it is not freed.
    std::string_view english = get_localized_message(cache, "common-close");
    EXPECT_EQ(english, "Close");

    // Reports a change only when the language really differs, so the same call repeated must
    // return false.
    EXPECT_TRUE(set_ui_language(zh));
    EXPECT_FALSE(set_ui_language(zh));
    std::string_view chinese = get_localized_message(cache, "common-close");
    EXPECT_EQ(chinese, "\u5173\u95ED");

    EXPECT_TRUE(set_ui_language(en));
    // The same stored text comes back, not a new formatting of it.
    EXPECT_EQ(get_localized_message(cache, "common-close").data(), english.data());
    (void)set_ui_language(zh);
    // Compares addresses, not characters. Equal addresses show that each language kept its own
    // slot and that switching back did not format the message again.
    EXPECT_EQ(get_localized_message(cache, "common-close").data(), chinese.data());
}

// Variables used anywhere in a pattern, selectors included.
void collect_variables(const FluentPattern& pattern, std::set<std::string>& out);

// Works in turn with collect_variables: an expression leads to the patterns of its variants, and
// these lead to further expressions. For `{ $count -> *[other] { $count } items }` the selector
// and the variant both give "count", which the set keeps once.
void collect_expression_variables(const FluentExpression& expression, std::set<std::string>& out)
{
    if (expression.kind == FluentExpression::Kind::Variable)
        out.insert(expression.text);
    if (expression.selector)
        collect_expression_variables(*expression.selector, out);
    for (const FluentVariant& variant : expression.variants)
        collect_variables(variant.value, out);
}

void collect_variables(const FluentPattern& pattern, std::set<std::string>& out)
{
    for (const FluentPatternElement& element : pattern.elements) {
        // Elements without a placeable are plain text and hold no variables.
        if (element.placeable)
            collect_expression_variables(*element.placeable, out);
    }
}

// Collects the ids of referenced messages from the pattern and from the values of all variants, at
// any depth of nested selects. Recursion ends at patterns whose placeables have no variants.
void collect_references(const FluentPattern& pattern, std::set<std::string>& out)
{
    for (const FluentPatternElement& element : pattern.elements) {
        if (!element.placeable)
            continue;
        const FluentExpression& expression = *element.placeable;
        if (expression.kind == FluentExpression::Kind::MessageReference)
            out.insert(expression.text);
        for (const FluentVariant& variant : expression.variants)
            collect_references(variant.value, out);
    }
}

// What one resource of one locale defines and what it refers to. The keys of `variables` double as
// the list of message ids.
struct AreaMessages {
    // id -> variables of the message
    std::map<std::string, std::set<std::string>> variables;
    // Ids that messages of this area refer to; they may be defined in another area of the same
    // locale.
    std::set<std::string> references;
};

// Gives the area a message belongs to, from the part of its id before the first hyphen: "hex-..."
// belongs to "editor". An id without a hyphen is looked up whole. An unknown prefix gives an empty
// view, which makes the comparison with the resource's area fail, so a new prefix has to be added
// to this table.
std::string_view area_of(std::string_view id)
{
    static const std::map<std::string_view, std::string_view> prefixes = {
        {"common", "common"},       {"app", "common"},      {"net", "common"},
        {"close", "common"},        {"cmd", "commands"},    {"shell", "commands"},
        {"window", "commands"},     {"editor", "editor"},   {"hex", "editor"},
        {"workspace", "workspace"}, {"batch", "workspace"}, {"writing", "workspace"},
        {"history", "workspace"},   {"git", "git"},         {"terminal", "terminal"},
        {"preview", "preview"},     {"latex", "preview"},   {"settings", "settings"},
        {"theme", "settings"},      {"keymap", "settings"}, {"config", "config"},
        {"format", "format"},       {"menu", "menu"},       {"lsp", "lsp"},
    };
    auto it = prefixes.find(id.substr(0, id.find('-')));
    return it == prefixes.end() ? std::string_view() : it->second;
}

TEST(Localization, BothLanguagesDefineTheSameMessages)
{
    // locale -> area -> messages
    std::map<std::string, std::map<std::string, AreaMessages>> resources;
    // Ids per locale across all areas. It finds an id defined in two areas and lets references
    // cross from one area to another.
    std::map<std::string, std::set<std::string>> all_ids;
    for (const EmbeddedResource& resource : embedded_resources()) {
        SCOPED_TRACE(std::string(resource.locale) + "/" + std::string(resource.area) + ".ftl");
        // Every resource has to open with a group comment.
        EXPECT_TRUE(resource.text.starts_with("## "));
        FluentResource parsed = parse_fluent_resource(resource.text);
        for (const FluentParseError& error : parsed.errors)
            ADD_FAILURE() << "line " << error.line << ": " << error.text;
        AreaMessages& area = resources[std::string(resource.locale)][std::string(resource.area)];
        for (const FluentMessage& message : parsed.messages) {
            EXPECT_EQ(area_of(message.id), resource.area) << message.id << " is in the wrong file";
            // insert reports false in `second` if the id was already there, whichever area it came
            // from.
            EXPECT_TRUE(all_ids[std::string(resource.locale)].insert(message.id).second)
                << message.id << " is defined twice";
            // The subscript creates the entry even if the message has no variables. Without that,
            // such messages would be left out of the comparison between the languages.
            collect_variables(message.value, area.variables[message.id]);
            collect_references(message.value, area.references);
        }
    }
    // Stops here if a locale is missing or an unexpected one appears, before at() is called with
    // the two tags.
    ASSERT_EQ(resources.size(), 2u);
    const auto& chinese = resources.at("zh-CN");
    const auto& english = resources.at("en-US");
    for (std::string_view area_name : locale_areas) {
        std::string area(area_name);
        SCOPED_TRACE(area);
        // at() throws when a locale has no resource for this area, which fails the test instead of
        // comparing against an empty area.
        const AreaMessages& zh_area = chinese.at(area);
        const AreaMessages& en_area = english.at(area);
        // This direction finds messages missing in Chinese and compares the variables of those
        // present in both, so a translation cannot drop or misspell an argument.
        for (const auto& [id, variables] : en_area.variables) {
            auto other = zh_area.variables.find(id);
            if (other == zh_area.variables.end()) {
                ADD_FAILURE() << id << " is missing in zh-CN";
                continue;
            }
            EXPECT_EQ(variables, other->second) << "variables of " << id << " differ";
        }
        // The other direction only needs to look for missing ids, since the variables of shared
        // messages are compared above.
        for (const auto& [id, variables] : zh_area.variables) {
            if (!en_area.variables.contains(id))
                ADD_FAILURE() << id << " is missing in en-US";
        }
        for (const auto& [locale, areas] : resources) {
            // Each locale is checked against its own ids, because a reference is resolved within
            // the bundle of one language.
            for (const std::string& reference : areas.at(area).references) {
                EXPECT_TRUE(all_ids.at(locale).contains(reference))
                    << locale << " refers to the missing message " << reference;
            }
        }
    }
}

// googletest runs suites whose names end in DeathTest before the others, ahead of tests that may
// start threads.
TEST(LocalizationDeathTest, BrokenBuiltInResourceEndsTheProgram)
{
    const EmbeddedResource broken[] = {
        {"en-US", "common", "## Common\ncommon-ok = Fine\n"},
        {"en-US", "git", "## Git\ngit-bad = { $x\n"},
    };
    EXPECT_DEATH((void)build_bundle("en-US", broken), "en-US/git.ftl\uFF1Aline 3");
    const EmbeddedResource duplicated[] = {
        {"en-US", "common", "## Common\ncommon-ok = Fine\n"},
        {"en-US", "git", "## Git\ncommon-ok = Again\n"},
    };
    // Both resources parse without errors; the failure comes from adding the second one to the
    // bundle. The pattern asks only for the resource name and the repeated id and leaves the
    // wording between them open.
    EXPECT_DEATH((void)build_bundle("en-US", duplicated), "en-US/git.ftl\uFF1A.*common-ok");
}

} // namespace
} // namespace quorv::i18n
