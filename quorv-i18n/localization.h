#pragma once

#include "quorv-core/result.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorv::i18n {

/// The user-interface language. The number is also the index of the language's bundle and of
/// its slot in every MessageCache.
enum class UiLanguage : std::uint8_t {
    SimplifiedChinese = 0,
    English = 1,
};
inline constexpr std::size_t ui_language_count = 2;

/// The locale tag of a language's bundle: "zh-CN" or "en-US".
std::string_view ui_language_tag(UiLanguage language);

/// The language every lookup uses. Written only by set_ui_language (on the event-loop
/// thread); read from any thread without a lock. Simplified Chinese until start-up sets it.
UiLanguage current_ui_language();

/// Sets the current language from a configuration choice; no choice ("auto" or absent)
/// detects it from the environment. Returns true when the language in force changed, so the
/// caller repaints what shows texts.
bool set_ui_language(std::optional<UiLanguage> choice);

/// The locale variables that decide the language; an unset variable is nullopt.
struct LocaleEnvironment {
    std::optional<std::string> language;
    std::optional<std::string> lc_all;
    std::optional<std::string> lc_messages;
    std::optional<std::string> lang;
};

/// The language that LANGUAGE, LC_ALL, LC_MESSAGES and LANG ask for: the first candidate
/// whose language is Chinese ("zh", any script or region) or English decides; English when
/// none does.
UiLanguage detect_ui_locale();
UiLanguage detect_ui_locale_from(const LocaleEnvironment& environment);

/// One language's slot of a MessageCache: empty, then filled once with a text that lives
/// until the process ends.
class MessageSlot {
public:
    constexpr MessageSlot() = default;
    MessageSlot(const MessageSlot&) = delete;
    MessageSlot& operator=(const MessageSlot&) = delete;

    /// The text, or null while the slot is empty.
    const std::string* find_text() const { return m_text.load(std::memory_order_acquire); }

private:
    friend void init_localized_message_slot(MessageSlot& slot, UiLanguage language,
                                            std::string_view id);
    std::once_flag m_once;
    std::atomic<const std::string*> m_text{nullptr};
};

/// The per-call-site cache of a message without arguments: one slot per language. Declare it
/// `static` where the text is shown:
///     static i18n::MessageCache cache;
///     canvas.draw_text(i18n::get_localized_message(cache, "common-cancel"), ...);
struct MessageCache {
    std::array<MessageSlot, ui_language_count> slots;
};

/// Fills the slot with the message in `language` unless it is filled already; concurrent
/// callers wait for the first one.
void init_localized_message_slot(MessageSlot& slot, UiLanguage language, std::string_view id);

/// The message `id` in the current language, valid until the process ends. After the first
/// call per language this reads one byte and one pointer: no allocation, hashing or
/// formatting, so it is meant for painting.
inline std::string_view get_localized_message(MessageCache& cache, std::string_view id)
{
    auto language = current_ui_language();
    MessageSlot& slot = cache.slots[static_cast<std::size_t>(language)];
    const std::string* text = slot.find_text();
    if (text == nullptr) [[unlikely]] {
        init_localized_message_slot(slot, language, id);
        text = slot.find_text();
    }
    return *text;
}

/// The message `id` in `language` formatted with `args` (text or number values; later
/// duplicates win). The argument `platform` is "linux" unless given. An id missing in
/// `language` falls back to Simplified Chinese, and an id missing in both gives the id itself.
std::string format_localized_message(UiLanguage language, std::string_view id,
                                     std::span<const FailureArg> args);
std::string format_localized_message(UiLanguage language, std::string_view id,
                                     std::initializer_list<FailureArg> args = {});

/// The same in the current language.
std::string format_localized_message_current(std::string_view id, std::span<const FailureArg> args);
std::string format_localized_message_current(std::string_view id,
                                             std::initializer_list<FailureArg> args = {});

/// The text a failure shows: its message formatted with its arguments, or its literal text.
std::string format_failure(UiLanguage language, const Failure& failure);
std::string format_failure_current(const Failure& failure);

/// Builds the bundle of one language from the embedded resources; lookups call it through a
/// once-guard. A broken built-in resource ends the program with the resource name and errors.
void build_locale_bundles(UiLanguage language);

} // namespace quorv::i18n
