#include "quorv-editor/git/git_text.h"

#include <mutex>

namespace quorv::editor {

namespace {

struct Formatter {
    std::mutex mutex;
    std::function<std::string(const Failure&)> format;
};

Formatter& formatter()
{
    static Formatter installed;
    return installed;
}

} // namespace

std::string git_message_text(const Failure& message)
{
    if (!message.is_message())
        return message.text();
    std::function<std::string(const Failure&)> format;
    {
        Formatter& shared = formatter();
        std::lock_guard lock(shared.mutex);
        format = shared.format;
    }
    return format ? format(message) : message.debug_string();
}

void git_set_message_formatter(std::function<std::string(const Failure&)> format)
{
    Formatter& shared = formatter();
    std::lock_guard lock(shared.mutex);
    shared.format = std::move(format);
}

} // namespace quorv::editor
