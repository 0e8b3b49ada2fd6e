#include "quorv-editor/git/output/output_log.h"

#include "quorv-backend/target.h"
#include "quorv-core/text/utf8.h"
#include "quorv-editor/git/git_command.h"
#include "quorv-editor/git/git_text.h"
#include "quorv-editor/process/output_text.h"

#include <algorithm>

namespace quorv::editor {

namespace {

constexpr std::size_t final_keep = 65'536;
constexpr std::string_view ellipsis_line = "\xE2\x80\xA6\n";

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string clean_text(std::string_view bytes)
{
    std::string text = backend::lossy_utf8(bytes);
    std::erase(text, '\0');
    return text;
}

// The final output of a run that streamed nothing: trailing space trimmed, redacted, and only
// its last 64 KiB.
std::string final_text(std::string_view bytes)
{
    std::string text = clean_text(bytes);
    while (!text.empty() && is_space(text.back()))
        text.pop_back();
    text = redact_url_credentials(text);
    if (text.size() > final_keep) {
        std::size_t start = text.size() - final_keep;
        while (start < text.size() &&
               core::utf8_is_continuation(static_cast<unsigned char>(text[start])))
            ++start;
        text.erase(0, start);
    }
    return text;
}

} // namespace

void GitOutputLog::append(std::string_view text)
{
    if (text.empty())
        return;
    {
        std::lock_guard lock(m_text_mutex);
        m_text.append(text);
        if (m_text.size() > m_limit) {
            const std::size_t lf = m_text.find('\n', m_text.size() - m_limit);
            const std::size_t removed = lf == std::string::npos ? m_text.size() : lf + 1;
            m_text.erase(0, removed);
            m_trimmed += removed;
        }
    }
    std::lock_guard lock(m_listener_mutex);
    std::erase_if(m_listeners, [](const WakeHandle& listener) { return !listener.wake(); });
}

std::string GitOutputLog::separator() const
{
    std::lock_guard lock(m_text_mutex);
    return m_text.empty() ? std::string() : std::string("\n");
}

GitOutputRead GitOutputLog::snapshot() const
{
    std::lock_guard lock(m_text_mutex);
    return GitOutputRead{m_text, m_trimmed + m_text.size(), true};
}

GitOutputRead GitOutputLog::read_since(std::uint64_t position) const
{
    std::lock_guard lock(m_text_mutex);
    const std::uint64_t end = m_trimmed + m_text.size();
    if (position != 0 && position >= m_trimmed && position <= end) {
        const auto offset = static_cast<std::size_t>(position - m_trimmed);
        if (offset == m_text.size() ||
            !core::utf8_is_continuation(static_cast<unsigned char>(m_text[offset])))
            return GitOutputRead{m_text.substr(offset), end, false};
    }
    return GitOutputRead{m_text, end, true};
}

std::uint64_t GitOutputLog::trimmed() const
{
    std::lock_guard lock(m_text_mutex);
    return m_trimmed;
}

void GitOutputLog::add_listener(WakeHandle handle)
{
    if (handle.empty())
        return;
    std::lock_guard lock(m_listener_mutex);
    m_listeners.push_back(std::move(handle));
}

std::size_t GitOutputLog::listener_count() const
{
    std::lock_guard lock(m_listener_mutex);
    return m_listeners.size();
}

GitOutputLog& git_output_log()
{
    static GitOutputLog log;
    return log;
}

std::string redact_url_credentials(std::string_view text)
{
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t scheme = text.find("://", pos);
        if (scheme == std::string_view::npos)
            break;
        const std::size_t start = scheme + 3;
        std::size_t end = start;
        while (end < text.size() && !is_space(text[end]) && text[end] != '/')
            ++end;
        out.append(text.substr(pos, start - pos));
        const std::string_view authority = text.substr(start, end - start);
        const std::size_t at = authority.rfind('@');
        if (at == std::string_view::npos) {
            out.append(authority);
        } else {
            out += "***";
            out.append(authority.substr(at));
        }
        pos = end;
    }
    if (pos < text.size())
        out.append(text.substr(pos));
    return out;
}

std::string text_first_nonempty_line(std::string_view bytes)
{
    const std::string collapsed = git_collapse_progress(backend::lossy_utf8(bytes));
    std::size_t pos = 0;
    while (pos <= collapsed.size()) {
        std::size_t end = collapsed.find('\n', pos);
        if (end == std::string::npos)
            end = collapsed.size();
        const std::string_view line =
            trim_output(std::string_view(collapsed).substr(pos, end - pos));
        if (!line.empty())
            return std::string(line);
        pos = end + 1;
    }
    return {};
}

std::string git_output_header(std::string_view repository, const std::vector<std::string>& args)
{
    std::string command = "$ git";
    for (const std::string& arg : args) {
        command += ' ';
        command += backend::lossy_utf8(arg);
    }
    return std::string(repository) + "\n" + redact_url_credentials(command) + "\n";
}

std::string git_output_exit_text(bool exited_normally, int code)
{
    if (!exited_normally)
        return git_message_text(Failure::message("git-output-no-exit-code"));
    return git_message_text(
        Failure::message("git-output-exit-code", {{"code", std::to_string(code)}}));
}

GitOutputEntry::GitOutputEntry(GitOutputLog& log, std::string_view repository,
                               const std::vector<std::string>& args)
    : m_log(log)
{
    m_log.append(m_log.separator() + git_output_header(repository, args));
}

void GitOutputEntry::append(std::string_view chunk)
{
    std::lock_guard lock(m_mutex);
    m_pending.append(chunk);
    const std::size_t last = m_pending.find_last_of("\r\n");
    if (last == std::string::npos)
        return;
    const std::string ready = m_pending.substr(0, last + 1);
    m_pending.erase(0, last + 1);
    m_log.append(prepare_chunk(ready));
}

std::string GitOutputEntry::prepare_chunk(std::string_view bytes)
{
    std::string text = clean_text(bytes);
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\r') {
            if (k + 1 < text.size() && text[k + 1] == '\n')
                ++k;
            lines += '\n';
        } else {
            lines += text[k];
        }
    }
    lines = redact_url_credentials(lines);
    if (lines.empty() || m_budget == 0)
        return {};
    m_streamed = true;
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(m_budget, lines.size()));
    while (n > 0 && n < lines.size() &&
           core::utf8_is_continuation(static_cast<unsigned char>(lines[n])))
        --n;
    m_budget -= n;
    if (n < lines.size()) {
        lines.resize(n);
        lines += ellipsis_line;
    }
    return lines;
}

void GitOutputEntry::finish(bool exited_normally, int code, std::string_view final_output)
{
    std::lock_guard lock(m_mutex);
    const std::string pending = std::exchange(m_pending, std::string());
    std::string text =
        m_streamed || !pending.empty() ? prepare_chunk(pending) : final_text(final_output);
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    text += git_output_exit_text(exited_normally, code);
    text += '\n';
    m_log.append(text);
}

void git_output_log_refused(GitOutputLog& log, std::string_view repository,
                            const std::vector<std::string>& args, std::string_view message)
{
    std::string text = git_output_header(repository, args);
    const std::string cleaned = final_text(message);
    if (!cleaned.empty())
        text += cleaned + "\n";
    text += git_output_exit_text(false, 0);
    text += '\n';
    log.append(log.separator() + text);
}

} // namespace quorv::editor
