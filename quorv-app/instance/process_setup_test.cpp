/*
 * Checks that the token leaves the environment whether or not its value is kept, and that remote
 * failure texts follow the interface language.
 */
#include "quorv-app/instance/process_setup.h"

#include "quorv-i18n/localization.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

TEST(ProcessSetup, ActivationTokensAreTakenOutAndKeptOnlyAsOneLine)
{
    struct Case {
        const char* value;
        std::optional<std::string> kept;
    };
    const Case cases[] = {
        {"token-1", "token-1"}, {"\n", std::nullopt},    {"", std::nullopt},
        {"a\nb", std::nullopt}, {nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        // A null value stands for an unset variable, which holds because the preceding case has
        // already had it removed.
        if (c.value != nullptr)
            ::setenv("QUORV_TEST_TOKEN", c.value, 1);
        EXPECT_EQ(take_activation_token("QUORV_TEST_TOKEN"), c.kept)
            << (c.value != nullptr ? c.value : "unset");
        EXPECT_EQ(std::getenv("QUORV_TEST_TOKEN"), nullptr) << "always removed";
    }
}

TEST(ProcessSetup, RemoteErrorsSpeakTheInterfaceLanguage)
{
    // The language outlives this test as shared state, so it is put back at the end for tests that
    // follow.
    const i18n::UiLanguage before = i18n::current_ui_language();
    (void)i18n::set_ui_language(i18n::UiLanguage::English);
    EXPECT_EQ(remote_error_text(true), "not connected to the host");
    EXPECT_EQ(remote_error_text(false), "the connection was lost");
    (void)i18n::set_ui_language(i18n::UiLanguage::SimplifiedChinese);
    EXPECT_NE(remote_error_text(false), "the connection was lost");
    (void)i18n::set_ui_language(before);
}

} // namespace
} // namespace quorv::app
