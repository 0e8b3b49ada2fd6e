#include "quorv-i18n/localization.h"

#include <benchmark/benchmark.h>

namespace quorv::i18n {
namespace {

// The path painting takes for every fixed text: one language read and one slot test.
void BM_CachedLookup(benchmark::State& state)
{
    (void)set_ui_language(UiLanguage::English);
    static MessageCache cache;
    benchmark::DoNotOptimize(get_localized_message(cache, "common-cancel"));
    for (auto _ : state)
        benchmark::DoNotOptimize(get_localized_message(cache, "common-cancel"));
}
BENCHMARK(BM_CachedLookup);

// A message with arguments, a plural selection and a message reference, formatted per call.
void BM_FormatWithArguments(benchmark::State& state)
{
    (void)format_localized_message(UiLanguage::English, "common-cancel");
    std::int64_t count = 0;
    for (auto _ : state) {
        std::string text = format_localized_message(
            UiLanguage::English, "common-trash-confirm-items", {{"count", ++count % 5}});
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_FormatWithArguments);

// A fixed text without a cache: the hash lookup of the id and the copy of the text.
void BM_FormatPlainText(benchmark::State& state)
{
    for (auto _ : state) {
        std::string text = format_localized_message(UiLanguage::English, "common-cancel");
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_FormatPlainText);

} // namespace
} // namespace quorv::i18n
