/*
 * Checks the built-in registry against the registration order, the lookup rules for names and
 * aliases, and the replacement rule of the registry builder. Results are compared by pointer where
 * identity matters, because the registry and the direct accessor must hand out the same compiled
 * object.
 */
#include "welk-hl/language.h"

#include <gtest/gtest.h>

namespace welk::hl {
namespace {

TEST(WelkRegistry, KeysOfThePresentRecordsResolve)
{
    const Registry& registry = language_registry();
    std::vector<std::string> names;
    for (const auto& language : registry.languages)
        names.push_back(language->name());
    const std::span<const std::string_view> order = builtin_registration_order();
    ASSERT_EQ(order.size(), 99U);
    EXPECT_EQ(order.front(), "cs");
    EXPECT_EQ(order.back(), "xml");
    // The expected list is the registration order reduced to names that have a record, so this
    // checks both the order and that nothing was dropped or added.
    std::vector<std::string> expected;
    for (std::string_view name : order)
        if (find_builtin_language(name) != nullptr)
            expected.emplace_back(name);
    EXPECT_EQ(names, expected);
    // Every name and alias finds its own language: no key is shared.
    std::size_t keys = 0;
    for (const auto& language : registry.languages) {
        EXPECT_EQ(find_language_by_name(registry, language->name()), language.get());
        for (const std::string& alias : language->aliases())
            EXPECT_EQ(find_language_by_name(registry, alias), language.get()) << alias;
        keys += 1 + language->aliases().size();
    }
    // The map holds one entry per distinct key, while the count adds up every name and alias. If
    // two languages shared a key, or an alias repeated its own language's name, the map would be
    // smaller.
    EXPECT_EQ(registry.by_name.size(), keys);
    // Every record of the registration order is built in.
    EXPECT_EQ(names.size(), order.size());
    EXPECT_EQ(keys, 236U);
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"c", "c"},
        {"C", "c"},
        {"H", "c"},
        {"JSONC", "json"},
        {"ndjson", "json"},
        {"txt", "plain"},
        {"PlainText", "plain"},
        {"regexp", "regex"},
        {"Python", "py"},
        {"PY", "py"},
        {"python3", "py"},
        {"C#", "cs"},
        {"Objective-C++", "objcpp"},
        {"Makefile", "make"},
        {"zsh", "bash"},
        {"Dockerfile", "docker"},
        {"c++", "cpp"},
        {"golang", "go"},
    };
    // The keys mix exact names, aliases and other letter cases, so both the direct lookup and the
    // lowered retry are used.
    for (const auto& [key, name] : cases) {
        if (find_builtin_language(name) == nullptr)
            continue;
        const CompiledLanguage* found = find_language_by_name(registry, key);
        ASSERT_NE(found, nullptr) << key;
        EXPECT_EQ(found->name(), name) << key;
    }
    // Sub-languages are reached only through the languages that embed them.
    EXPECT_EQ(find_language_by_name(registry, "bash-make"), nullptr);
    EXPECT_EQ(find_language_by_name(registry, "bash-args"), nullptr);
    EXPECT_EQ(find_language_by_name(registry, ""), nullptr);
    EXPECT_EQ(find_language_by_name(registry, "cobol"), nullptr);
    // Forty capitals exceed the 32-byte buffer, which sends this lookup through the allocating
    // branch.
    EXPECT_EQ(find_language_by_name(registry, std::string(40, 'C')), nullptr);
}

TEST(WelkRegistry, LaterLanguagesAndKeysWin)
{
    const CompiledLanguage* c = find_builtin_language("c");
    const CompiledLanguage* json = find_builtin_language("json");
    ASSERT_NE(c, nullptr);
    ASSERT_NE(json, nullptr);
    // Shared pointers that do not own: the built-in languages live for the process.
    const std::shared_ptr<const CompiledLanguage> first(c, [](const CompiledLanguage*) {});
    const std::shared_ptr<const CompiledLanguage> second(json, [](const CompiledLanguage*) {});
    // The third entry repeats the first name, so it replaces index 0 instead of adding a third
    // language.
    const std::shared_ptr<const CompiledLanguage> list[] = {first, second, first};
    const Registry registry = build_registry(list);
    ASSERT_EQ(registry.languages.size(), 2U);
    EXPECT_EQ(registry.languages[0].get(), c);
    // An alias still leads to the right index after the replacement.
    EXPECT_EQ(find_language_by_name(registry, "h"), c);
}

TEST(WelkRegistry, BuiltInAccessorsAnswerOneLanguage)
{
    // Two calls must give the same pointer, which shows that the grammar is not compiled again.
    EXPECT_EQ(find_builtin_language("regex"), find_builtin_language("regex"));
    EXPECT_EQ(find_builtin_language("cobol"), nullptr);
    EXPECT_EQ(find_language_by_name(language_registry(), "regex"), find_builtin_language("regex"));
}

} // namespace
} // namespace welk::hl
