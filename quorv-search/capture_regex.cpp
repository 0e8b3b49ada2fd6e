/*
 * Compiles patterns with PCRE2 and reports matches as byte ranges in the subject. compile() builds
 * an engine that copies of the CaptureRegex share, while match() and is_match() run it with match
 * data kept per thread, so threads do not write to common memory. Failures during a search, such
 * as a passed limit or bad UTF-8, come back as no match.
 */
#include "quorv-search/capture_regex.h"

#include "quorv-search/pcre_internal.h"

#include <array>
#include <string>

namespace quorv::search {

namespace detail {

// The program's own patterns are bounded too, so that a long line cannot make a search run
// away.
constexpr std::uint32_t k_capture_match_limit = 2'000'000;
constexpr std::uint32_t k_capture_depth_limit = 10'000;

// Holds the compiled code with the limits it runs under; groups leaves out group 0, the whole
// match.
struct CaptureEngine {
    std::unique_ptr<pcre2_code, PcreCodeDeleter> code;
    std::unique_ptr<pcre2_match_context, PcreContextDeleter> context;
    std::size_t groups = 0;
};

} // namespace detail

namespace {

/// Match data sized for the largest pattern this thread has run, reused between searches.
pcre2_match_data* thread_match_data(std::size_t groups)
{
    thread_local std::unique_ptr<pcre2_match_data, detail::PcreDataDeleter> data;
    thread_local std::size_t pairs = 0;
    // Each group needs one pair of offsets, plus one pair for the whole match. The block starts at
    // 16 pairs or more and is replaced only by a larger one.
    if (!data || pairs < groups + 1) {
        pairs = std::max<std::size_t>(groups + 1, 16);
        data.reset(pcre2_match_data_create(static_cast<std::uint32_t>(pairs), nullptr));
        if (!data)
            pairs = 0;
    }
    return data.get();
}

int run_match(const detail::CaptureEngine& engine, std::string_view subject, std::size_t start,
              pcre2_match_data* data)
{
    if (subject.data() == nullptr)
        subject = std::string_view("", 0); // the engine wants a real pointer
    return pcre2_match(engine.code.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()),
                       subject.size(), start, 0, data, engine.context.get());
}

} // namespace

const std::optional<CaptureSpan>& CaptureMatch::group(std::size_t number) const
{
    // A static empty value lets the function return a reference for numbers past the end too.
    static const std::optional<CaptureSpan> absent;
    return number < groups.size() ? groups[number] : absent;
}

std::optional<std::string_view> CaptureMatch::text(std::string_view subject,
                                                   std::size_t number) const
{
    const std::optional<CaptureSpan>& span = group(number);
    if (!span)
        return std::nullopt;
    // subject must be the text that was matched: a span from 2 to 5 in "abcdef" gives "cde", a
    // view into it.
    return subject.substr(span->start, span->end - span->start);
}

Result<CaptureRegex> CaptureRegex::compile(std::string_view source)
{
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(),
                                     PCRE2_UTF | PCRE2_UCP, &error_code, &error_offset, nullptr);
    if (code == nullptr) {
        std::array<PCRE2_UCHAR, 256> buffer{};
        pcre2_get_error_message(error_code, buffer.data(), buffer.size());
        return Failure::text(std::string(reinterpret_cast<const char*>(buffer.data())) + " at " +
                             std::to_string(error_offset));
    }
    auto engine = std::make_shared<detail::CaptureEngine>();
    // Owned at once, so the code is freed if the context cannot be made.
    engine->code.reset(code);
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE); // without JIT the interpreter runs
    engine->context.reset(pcre2_match_context_create(nullptr));
    if (!engine->context)
        return Failure::text("out of memory");
    pcre2_set_match_limit(engine->context.get(), detail::k_capture_match_limit);
    pcre2_set_depth_limit(engine->context.get(), detail::k_capture_depth_limit);
    std::uint32_t count = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &count);
    engine->groups = count;
    CaptureRegex regex;
    regex.m_engine = std::move(engine);
    return regex;
}

std::optional<std::size_t> CaptureRegex::group_number(std::string_view name) const
{
    // PCRE2 wants a NUL-terminated name, which a string_view does not promise.
    const std::string owned(name);
    const int number = pcre2_substring_number_from_name(
        m_engine->code.get(), reinterpret_cast<PCRE2_SPTR>(owned.c_str()));
    if (number <= 0)
        return std::nullopt;
    return static_cast<std::size_t>(number);
}

std::size_t CaptureRegex::group_count() const
{
    return m_engine->groups;
}

std::optional<CaptureMatch> CaptureRegex::match(std::string_view subject, std::size_t start) const
{
    if (start > subject.size())
        return std::nullopt;
    pcre2_match_data* data = thread_match_data(m_engine->groups);
    if (data == nullptr)
        return std::nullopt;
    const int rc = run_match(*m_engine, subject, start, data);
    // Negative covers no match as well as errors. The result 0, too few pairs, cannot occur, as
    // the data holds at least groups + 1.
    if (rc < 0)
        return std::nullopt;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    CaptureMatch found;
    found.groups.resize(m_engine->groups + 1);
    for (std::size_t k = 0; k <= m_engine->groups; ++k) {
        const PCRE2_SIZE begin = ovector[2 * k];
        const PCRE2_SIZE end = ovector[2 * k + 1];
        // Unset groups stay absent: (a)|(b) on "b" leaves out group 1 and sets group 2 to the
        // bytes from 0 to 1.
        if (begin == PCRE2_UNSET || end < begin)
            continue;
        found.groups[k] = CaptureSpan{begin, end};
    }
    return found;
}

bool CaptureRegex::is_match(std::string_view subject) const
{
    // No offsets are read, so a block too small for the pattern will do: the match then returns 0,
    // which still counts.
    pcre2_match_data* data = thread_match_data(0);
    return data != nullptr && run_match(*m_engine, subject, 0, data) >= 0;
}

} // namespace quorv::search
