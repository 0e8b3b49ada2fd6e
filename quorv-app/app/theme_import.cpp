/*
 * Turns the outcome of a theme-import job into a change of the window. Polling leaves a waiting
 * receiver in place; once the job has sent or ended, the receiver is taken out of the window, and
 * the value goes to one of the installed callbacks or becomes a notice. Late results are filtered
 * by the settings row the window shows at that moment.
 */
#include "quorv-app/app/theme_import.h"

#include "quorv-app/app/notice.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-i18n/localization.h"

namespace quorv::app {

namespace {

void push_text_notice(WindowState& window, std::string text, NoticeKind kind)
{
    Notice notice;
    notice.text = std::move(text);
    notice.kind = kind;
    notice.display = std::chrono::milliseconds(5000);
    push_notice(window, std::move(notice));
}

// The break goes before a line once there is text, so two lines give "a\nb" with no trailing
// break.
std::string joined_lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty())
            text += '\n';
        text += line;
    }
    return text;
}

} // namespace

void theme_import_receive(WindowState& window)
{
    ThemeImport& import = window.theme_import;
    if (!import.receiver)
        return;
    const OneShotStatus status = import.receiver->status();
    if (status == OneShotStatus::Waiting)
        return;
    // The value is taken before the receiver is reset, and the reset comes before the callbacks,
    // so a second wake-up returns early and a receiver installed by a callback survives.
    std::optional<ThemeImportValue> value = import.receiver->try_take();
    import.receiver.reset();
    if (!value) {
        push_text_notice(window,
                         i18n::format_localized_message_current("settings-theme-import-closed"),
                         NoticeKind::Error);
        return;
    }
    // The user moved on: the result is no longer wanted.
    if (!window.settings_open || window.settings_row != settings_row_theme_import)
        return;
    switch (value->kind) {
    case ThemeImportValue::Kind::Imported:
        if (import.apply_theme)
            import.apply_theme(window, std::move(value->box));
        mark_redraw(window);
        break;
    case ThemeImportValue::Kind::Failed:
        push_text_notice(window, std::move(value->error), NoticeKind::Error);
        break;
    case ThemeImportValue::Kind::ThemeList:
        if (!value->problems.empty())
            push_text_notice(window, joined_lines(value->problems), NoticeKind::Warning);
        if (import.show_list)
            import.show_list(window, std::move(value->box));
        break;
    }
}

} // namespace quorv::app
