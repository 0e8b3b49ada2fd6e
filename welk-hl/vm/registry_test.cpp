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
    // Registration order, restricted to the records this build has.
    EXPECT_EQ(names, (std::vector<std::string>{"json", "plain", "regex", "c"}));
    EXPECT_EQ(registry.by_name.size(), 13U);
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"c", "c"},          {"C", "c"},         {"H", "c"},       {"h", "c"},
        {"JSONC", "json"},   {"ndjson", "json"}, {"txt", "plain"}, {"PlainText", "plain"},
        {"regexp", "regex"},
    };
    for (const auto& [key, name] : cases) {
        const CompiledLanguage* found = find_language_by_name(registry, key);
        ASSERT_NE(found, nullptr) << key;
        EXPECT_EQ(found->name(), name) << key;
    }
    EXPECT_EQ(find_language_by_name(registry, ""), nullptr);
    EXPECT_EQ(find_language_by_name(registry, "cobol"), nullptr);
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
    const std::shared_ptr<const CompiledLanguage> list[] = {first, second, first};
    const Registry registry = build_registry(list);
    ASSERT_EQ(registry.languages.size(), 2U);
    EXPECT_EQ(registry.languages[0].get(), c);
    EXPECT_EQ(find_language_by_name(registry, "h"), c);
}

TEST(WelkRegistry, BuiltInAccessorsAnswerOneLanguage)
{
    EXPECT_EQ(find_builtin_language("regex"), find_builtin_language("regex"));
    EXPECT_EQ(find_builtin_language("cobol"), nullptr);
    EXPECT_EQ(find_language_by_name(language_registry(), "regex"), find_builtin_language("regex"));
}

} // namespace
} // namespace welk::hl
