#include "vorn-render/text/candidates.h"

#include <array>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace vorn::render {
namespace {

/// Sets the three locale variables for one case and puts the old values back afterwards.
class LocaleEnvironment {
public:
    LocaleEnvironment()
    {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (const char* value = std::getenv(names[i]))
                m_saved[i] = value;
        }
    }
    ~LocaleEnvironment()
    {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (m_saved[i])
                setenv(names[i], m_saved[i]->c_str(), 1);
            else
                unsetenv(names[i]);
        }
    }
    void set(const std::array<const char*, 3>& values)
    {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (values[i] != nullptr)
                setenv(names[i], values[i], 1);
            else
                unsetenv(names[i]);
        }
    }

    static constexpr std::array<const char*, 3> names = {"LC_ALL", "LC_CTYPE", "LANG"};

private:
    std::array<std::optional<std::string>, 3> m_saved;
};

TEST(FontCandidates, CjkLanguageFromTagOrLocale)
{
    struct Case {
        std::optional<std::string> tag;
        std::array<const char*, 3> environment;
        const char* expected;
    };
    const Case cases[] = {
        {std::nullopt, {nullptr, nullptr, "ja_JP.UTF-8"}, "ja-jp"},
        {std::nullopt, {nullptr, nullptr, "zh_TW.Big5"}, "zh-tw"},
        {std::nullopt, {nullptr, nullptr, "ko_KR.UTF-8@euro"}, "ko-kr"},
        {std::nullopt, {nullptr, nullptr, "zh"}, "zh-cn"},
        {std::nullopt, {nullptr, nullptr, "en_US.UTF-8"}, "zh-cn"},
        {std::nullopt, {nullptr, nullptr, "C"}, "zh-cn"},
        {std::nullopt, {nullptr, nullptr, nullptr}, "zh-cn"},
        // The first variable that is set, not empty and valid UTF-8 wins.
        {std::nullopt, {"", "ja_JP", "ko_KR"}, "ja-jp"},
        {std::nullopt, {"ko_KR", "ja_JP", nullptr}, "ko-kr"},
        // An overlong form and a lone surrogate are not valid UTF-8, so they are passed over.
        {std::nullopt, {"ko_KR\xC0\xAF", "ja_JP", nullptr}, "ja-jp"},
        {std::nullopt, {"ko_KR\xED\xA0\x80", nullptr, "zh_HK"}, "zh-hk"},
        {std::nullopt, {"ko\xFF", nullptr, nullptr}, "zh-cn"},
        // A tag wins over the environment and is used as it is when it names a CJK language.
        {std::string("ja"), {nullptr, nullptr, "ko_KR"}, "ja"},
        {std::string("en"), {nullptr, nullptr, "ko_KR"}, "zh-cn"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i));
        LocaleEnvironment environment;
        environment.set(c.environment);
        EXPECT_EQ(cjk_language(c.tag), c.expected);
    }
}

} // namespace
} // namespace vorn::render
