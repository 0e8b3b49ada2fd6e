/*
 * Turns message ids and failures into text in one of two languages and decides which language is
 * in force. A lookup with arguments collects them in a FluentArgList, fetches the language's
 * bundle and formats the message, falling back to Chinese and then to the bare id. Lookups without
 * arguments can keep their result in a MessageSlot. The shared state is the current language and
 * one bundle slot per language; each bundle is built on first use, under a once-guard. The
 * language comes from the caller or from locale variables tried in a fixed order.
 */
#include "quorv-i18n/localization.h"

#include "quorv-core/assert.h"
#include "quorv-core/text/utf8.h"
#include "quorv-i18n/embedded_resources.h"
#include "quorv-i18n/fluent.h"
#include "quorv-i18n/localization_internal.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <unicode/locid.h>
#include <vector>

namespace quorv::i18n {
namespace {

// The one process-wide language byte: relaxed loads keep the cached lookup a single read; a
// lookup racing with a change may see the old language, which only delays a repaint.
std::atomic<std::uint8_t> s_current_language{0};

// `once` makes sure a single thread builds the bundle; `bundle` lets later lookups skip the guard.
// The pointer is stored with release and loaded with acquire, so a thread that sees it also sees
// the finished bundle.
struct BundleSlot {
    std::once_flag once;
    std::atomic<const FluentBundle*> bundle{nullptr};
};

// A function-local static is constructed on first use, so a lookup made while globals of other
// source files are still being initialised finds the slots ready.
std::array<BundleSlot, ui_language_count>& bundle_slots()
{
    static std::array<BundleSlot, ui_language_count> slots;
    return slots;
}

const FluentBundle& bundle_for(UiLanguage language)
{
    BundleSlot& slot = bundle_slots()[static_cast<std::size_t>(language)];
    if (const FluentBundle* bundle = slot.bundle.load(std::memory_order_acquire))
        return *bundle;
    // Returns only when the build is done, whether by this thread or by another one it waited for,
    // so the pointer loaded next is not null.
    build_locale_bundles(language);
    return *slot.bundle.load(std::memory_order_acquire);
}

// Copies the value, because the memory behind getenv may change with a later change of the
// environment. An unset variable gives nullopt, an empty one an empty string.
std::optional<std::string> read_variable(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

// The language subtag of a candidate such as "zh-Hans-CN", or nothing when the candidate is
// not a well-formed language identifier. ICU validates the whole identifier; the subtag is
// taken from the text itself because ICU maps three-letter codes ("zho") onto two-letter
// ones, and only the two-letter codes count here.
std::optional<std::string> language_subtag(std::string_view candidate)
{
    if (candidate.empty())
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(
        icu::StringPiece(candidate.data(), static_cast<int32_t>(candidate.size())), status);
    if (U_FAILURE(status) || locale.isBogus())
        return std::nullopt;
    std::string subtag(candidate.substr(0, candidate.find('-')));
    // Lower-cased by hand for ASCII letters only, so the result does not depend on the C locale:
    // "ZH-cn" gives "zh".
    for (char& c : subtag) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return subtag;
}

// Keeps the text before the first character found in `cut_at`, or all of it if there is none, and
// turns underscores into hyphens as language tags need them. With ".@", "zh_CN.UTF-8" becomes
// "zh-CN".
std::string normalise_candidate(std::string_view text, std::string_view cut_at)
{
    std::string candidate(text.substr(0, text.find_first_of(cut_at)));
    std::replace(candidate.begin(), candidate.end(), '_', '-');
    return candidate;
}

} // namespace

std::string_view ui_language_tag(UiLanguage language)
{
    return language == UiLanguage::SimplifiedChinese ? "zh-CN" : "en-US";
}

UiLanguage current_ui_language()
{
    return static_cast<UiLanguage>(s_current_language.load(std::memory_order_relaxed));
}

bool set_ui_language(std::optional<UiLanguage> choice)
{
    // Must be read before the store below, as the return value compares the old language with the
    // new one.
    UiLanguage before = current_ui_language();
    UiLanguage chosen = choice ? *choice : detect_ui_locale();
    s_current_language.store(static_cast<std::uint8_t>(chosen), std::memory_order_relaxed);
    return chosen != before;
}

UiLanguage detect_ui_locale()
{
    return detect_ui_locale_from({read_variable("LANGUAGE"), read_variable("LC_ALL"),
                                  read_variable("LC_MESSAGES"), read_variable("LANG")});
}

UiLanguage detect_ui_locale_from(const LocaleEnvironment& environment)
{
    std::vector<std::string> candidates;
    // Skips a candidate seen before, so a repeated one keeps its earliest and therefore highest
    // place.
    auto gather = [&candidates](std::string_view text) {
        std::string candidate = normalise_candidate(text, ".@");
        if (std::find(candidates.begin(), candidates.end(), candidate) == candidates.end())
            candidates.push_back(std::move(candidate));
    };
    // Decides for a variable as a whole: one invalid byte in LANGUAGE discards the entire list,
    // not just the piece it is in.
    auto usable = [](const std::optional<std::string>& value) {
        return value && !value->empty() && core::utf8_is_valid(*value);
    };
    if (usable(environment.language)) {
        std::string_view list = *environment.language;
        // Splits at colons: "fr:zh_TW" gives "fr" and "zh-TW". Empty pieces are gathered too and
        // are rejected later by language_subtag. The break must come before remove_prefix, because
        // npos + 1 wraps to 0 and the loop would not end.
        for (;;) {
            std::size_t colon = list.find(':');
            gather(list.substr(0, colon));
            if (colon == std::string_view::npos)
                break;
            list.remove_prefix(colon + 1);
        }
    }
    for (const auto* variable :
         {&environment.lc_all, &environment.lc_messages, &environment.lang}) {
        if (usable(*variable))
            gather(**variable);
    }
    // The first candidate that is Chinese or English decides; other languages and malformed tags
    // are passed over, so a later variable can still win.
    for (const std::string& candidate : candidates) {
        std::optional<std::string> subtag = language_subtag(normalise_candidate(candidate, "@"));
        if (subtag == "zh")
            return UiLanguage::SimplifiedChinese;
        if (subtag == "en")
            return UiLanguage::English;
    }
    return UiLanguage::English;
}

// A slot is bound to the first id it is filled with; later calls with another id change nothing.
// An unknown id is stored as its own name, so after a normal return the slot holds a text and
// get_localized_message can dereference it.
void init_localized_message_slot(MessageSlot& slot, UiLanguage language, std::string_view id)
{
    std::call_once(slot.m_once, [&] {
        // The text is kept for the rest of the process: callers hold views of it.
        auto text = std::make_unique<const std::string>(format_localized_message(language, id));
        slot.m_text.store(text.release(), std::memory_order_release);
    });
}

std::string format_localized_message(UiLanguage language, std::string_view id,
                                     std::span<const FailureArg> args)
{
    FluentArgList list;
    // Set before the caller's arguments, because later values win and a given `platform` must
    // replace this one.
    list.set("platform", "linux");
    for (const FailureArg& arg : args) {
        // A nested message takes part as the text it formats to.
        if (const Failure* nested = arg.value.find_message())
            list.set(arg.name, format_failure(language, *nested));
        else
            list.set(arg.name, arg.value);
    }

    // The Chinese bundle is fetched, and if need be built, only when the first bundle lacks the
    // id. For Chinese itself the second round repeats the same failed lookup and the id is
    // returned.
    for (UiLanguage candidate : {language, UiLanguage::SimplifiedChinese}) {
        const FluentBundle& bundle = bundle_for(candidate);
        if (const FluentMessage* message = bundle.find_message(id))
            return bundle.format_pattern(message->value, list);
    }
    return std::string(id);
}

std::string format_localized_message(UiLanguage language, std::string_view id,
                                     std::initializer_list<FailureArg> args)
{
    // The explicit span selects the other overload; passing `args` as it is would call this
    // function again without end.
    return format_localized_message(language, id, std::span<const FailureArg>(args));
}

std::string format_localized_message_current(std::string_view id, std::span<const FailureArg> args)
{
    return format_localized_message(current_ui_language(), id, args);
}

std::string format_localized_message_current(std::string_view id,
                                             std::initializer_list<FailureArg> args)
{
    return format_localized_message(current_ui_language(), id, std::span<const FailureArg>(args));
}

std::string format_failure(UiLanguage language, const Failure& failure)
{
    if (!failure.is_message())
        return failure.text();
    return format_localized_message(language, failure.id(), failure.args());
}

std::string format_failure_current(const Failure& failure)
{
    return format_failure(current_ui_language(), failure);
}

std::unique_ptr<FluentBundle> build_bundle(std::string_view tag,
                                           std::span<const EmbeddedResource> resources)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(
        icu::StringPiece(tag.data(), static_cast<int32_t>(tag.size())), status);
    // Checked before the tag is used for the plural rules.
    QUORV_ASSERT(U_SUCCESS(status) && !locale.isBogus(), "the built-in language tag is valid");

    auto bundle = std::make_unique<FluentBundle>(make_icu_plural_rules(tag));
    for (const EmbeddedResource& resource : resources) {
        if (resource.locale != tag)
            continue;
        FluentResource parsed = parse_fluent_resource(resource.text);
        std::vector<std::string> errors;
        for (const FluentParseError& error : parsed.errors)
            errors.push_back("line " + std::to_string(error.line) + ": " + error.text);
        // Parse errors and duplicate ids end up in the same list. The resource is moved into the
        // bundle only if it parsed without errors, so a list of parse errors is not overwritten
        // here.
        if (errors.empty())
            errors = bundle->add_resource(std::move(parsed));
        if (!errors.empty()) {
            std::string text =
                std::string(resource.locale) + "/" + std::string(resource.area) + ".ftl\uFF1A";
            for (std::size_t i = 0; i < errors.size(); ++i)
                text += (i == 0 ? "" : "; ") + errors[i];
            QUORV_ASSERT(false, text);
        }
    }
    return bundle;
}

void build_locale_bundles(UiLanguage language)
{
    BundleSlot& slot = bundle_slots()[static_cast<std::size_t>(language)];
    // Concurrent callers wait here until the first one has stored the bundle; later calls return
    // at once.
    std::call_once(slot.once, [&] {
        // Bundles live until the process ends: background threads may format at exit.
        std::unique_ptr<FluentBundle> bundle =
            build_bundle(ui_language_tag(language), embedded_resources());
        slot.bundle.store(bundle.release(), std::memory_order_release);
    });
}

} // namespace quorv::i18n
