/*
 * Checks the start-up helpers one by one: the version record, the choice of language, the state
 * writer and the spreading of settings. The version and settings tests work on plain values. The
 * language test changes the process's environment and current language and puts both back, and the
 * writer test writes a real file in a temporary directory.
 */
#include "quorv-app/lifecycle/start_config.h"

#include "quorv-config/state/store.h"
#include "quorv-core/testing/temp_dir.h"
#include "quorv-i18n/localization.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::app {
namespace {

TEST(VersionRecord, FirstRunUpgradeAndCurrent)
{
    // An untouched record equals the default one, which is what makes a first run.
    config::StateRecord fresh;
    std::optional<VersionRecord> due = version_record_due(fresh, "0.0.042");
    ASSERT_TRUE(due);
    EXPECT_TRUE(due->first_run);
    EXPECT_FALSE(due->upgraded_from) << "the very first start shows nothing about changes";
    apply_version_record(fresh, "0.0.042", due->first_run);
    EXPECT_EQ(fresh.version, std::optional<std::string>("0.0.042"));
    EXPECT_TRUE(fresh.setup_pending);
    // Applying the record settles it: the same version is not due a second time.
    EXPECT_FALSE(version_record_due(fresh, "0.0.042"));

    config::StateRecord older;
    older.version = "0.0.9";
    older.recent = {"/p"};
    due = version_record_due(older, "0.0.042");
    ASSERT_TRUE(due);
    EXPECT_FALSE(due->first_run);
    // The last part compares as a number, 42 above 9; compared as text, "042" would come before
    // "9".
    EXPECT_EQ(due->upgraded_from, std::optional<std::string>("0.0.9"));
    apply_version_record(older, "0.0.042", due->first_run);
    EXPECT_FALSE(older.setup_pending);

    config::StateRecord newer;
    newer.version = "0.1.0";
    due = version_record_due(newer, "0.0.042");
    ASSERT_TRUE(due);
    EXPECT_FALSE(due->upgraded_from) << "a downgrade shows no changes";
}

TEST(ConfigUiLanguage, TheConfiguredLanguageWinsOverTheLocaleVariables)
{
    const i18n::UiLanguage before = i18n::current_ui_language();
    // All four are cleared because the first three take precedence over `LANG` and could hide the
    // value set below.
    const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::optional<std::string>> saved;
    for (const char* name : names) {
        // The value is copied at once, as later changes to the environment may invalidate the
        // pointer. Null is kept apart from an empty string, so that a variable that was not set is
        // unset again.
        const char* value = std::getenv(name);
        saved.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        unsetenv(name);
    }
    setenv("LANG", "en_US.UTF-8", 1);
    struct Case {
        std::optional<config::ConfigUiLanguage> configured;
        i18n::UiLanguage expected;
    };
    // The order matters: Chinese comes before "auto" and before no setting, so each of these has
    // to switch back to the language of `LANG`.
    const Case cases[] = {
        {config::ConfigUiLanguage::SimplifiedChinese, i18n::UiLanguage::SimplifiedChinese},
        {config::ConfigUiLanguage::Auto, i18n::UiLanguage::English},
        {config::ConfigUiLanguage::SimplifiedChinese, i18n::UiLanguage::SimplifiedChinese},
        {std::nullopt, i18n::UiLanguage::English},
    };
    for (const Case& c : cases) {
        config::Config config;
        config.language = c.configured;
        (void)apply_config_ui_language(config);
        // A failed expectation lets the test go on, so the environment and the language are still
        // restored below.
        EXPECT_EQ(i18n::current_ui_language(), c.expected);
    }
    for (std::size_t i = 0; i < std::size(names); ++i) {
        if (saved[i])
            setenv(names[i], saved[i]->c_str(), 1);
        else
            unsetenv(names[i]);
    }
    (void)i18n::set_ui_language(before);
}

TEST(StateWriterAdapter, AppliesTheChangeAndReportsTheOutcome)
{
    const quorv::testing::TempDir dir;
    // The "state" directory is not created here, so the write has to make it.
    const std::filesystem::path path = dir.path() / "state" / "state.json";
    ProcessStateWriter writer;
    // The outer optional tells whether the completion ran, the inner one whether it was given a
    // failure.
    std::optional<std::optional<Failure>> reported;
    StateUpdate update;
    update.state_path = path.string();
    update.change = [](config::StateRecord& record) {
        record.version = "9.9.9";
    };
    // Capturing by reference works because `apply_now` runs the completion on this thread before
    // it returns.
    update.completion = [&](const config::StateRecord& written, std::optional<Failure> failure) {
        EXPECT_EQ(written.version, std::optional<std::string>("9.9.9"));
        reported = std::move(failure);
    };
    writer.apply_now(std::move(update));
    ASSERT_TRUE(reported);
    EXPECT_FALSE(*reported);
    // Read back from the disk, so the change is known to be in the file and not only in the record
    // passed to the completion.
    EXPECT_EQ(config::state_read_or_default(path).version, std::optional<std::string>("9.9.9"));
}

TEST(StartConfig, SettingsReachTheShellAndTheLifecycle)
{
    config::Config config;
    config.editor_auto_save = config::AutoSaveMode::AfterDelay;
    // Set against the default of true, so a value that was not carried over would show.
    config.editor_hot_exit = false;
    config.git_auto_fetch = true;
    config.theme = config::ThemeMode::Light;
    ShellOptions shell;
    LifecycleOptions life;
    apply_start_config(config, shell, life);
    EXPECT_EQ(life.auto_save, config::AutoSaveMode::AfterDelay);
    EXPECT_FALSE(life.hot_exit);
    EXPECT_FALSE(shell.hot_exit);
    EXPECT_TRUE(life.git.auto_fetch);
    EXPECT_FALSE(life.git.trust_all) << "unset: repositories are not all trusted";
    EXPECT_EQ(shell.theme_mode, ThemeMode::Light);

    // Fresh options and an empty configuration show the defaults alone, with nothing left from the
    // first call.
    ShellOptions defaults;
    LifecycleOptions life_defaults;
    apply_start_config(config::Config{}, defaults, life_defaults);
    EXPECT_EQ(life_defaults.auto_save, config::AutoSaveMode::Off);
    EXPECT_TRUE(life_defaults.hot_exit);
    EXPECT_TRUE(defaults.restore_window);
}

} // namespace
} // namespace quorv::app
