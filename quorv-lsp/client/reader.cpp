/*
 * Reads a language server's output as a series of header blocks and JSON bodies and routes each
 * message. The loop takes a block, then exactly as many body bytes as it announced, and gives the
 * body to a dispatcher that posts events to the inbox or sends messages to the outgoing queue.
 * Framing errors end the loop, whereas a body that is too long or not valid JSON is only logged
 * and skipped. A second thread function drains the error stream into a bounded tail. Both record
 * their end in the shared state under its mutex.
 */
#include "quorv-core/text/utf8.h"
#include "quorv-lsp/client/session_internal.h"
#include "quorv-lsp/client/texts.h"
#include "quorv-lsp/client/values.h"

#include <array>
#include <cstring>

namespace quorv::lsp::detail {
namespace {

constexpr std::size_t read_buffer_size = 8192;
// Limits a whole block, its line ends and closing blank line included, so a stream without line
// breaks cannot grow the line without end.
constexpr std::size_t header_block_max = 8192;
// 64 << 20 is 67,108,864 bytes. A longer body is read and dropped, not treated as a broken stream.
constexpr std::uint64_t body_max = 64ULL << 20;
// The body buffer is reused between messages up to this capacity and released above it.
constexpr std::size_t body_keep = 65536;

/// The server's output behind one read buffer.
class BufferedInput {
public:
    explicit BufferedInput(LspReadStream& stream)
        : m_stream(stream)
    {
    }

    /// Refills when empty; false at the end of the stream.
    Result<bool> fill()
    {
        // Reading only when all bytes are consumed means unread ones are never overwritten. It
        // also ends the life of a view from available(): the next fill that reads replaces its
        // bytes.
        if (m_pos < m_len)
            return true;
        QUORV_TRY(std::size_t got, m_stream.read(m_buffer));
        m_pos = 0;
        m_len = got;
        return got > 0;
    }

    std::string_view available() const { return {m_buffer.data() + m_pos, m_len - m_pos}; }
    // Nothing is checked here: n must not exceed the size of available(), or m_len - m_pos would
    // wrap.
    void consume(std::size_t n) { m_pos += n; }

private:
    LspReadStream& m_stream;
    std::array<char, read_buffer_size> m_buffer{};
    // The unread bytes are those from m_pos up to m_len; equal values mean an empty buffer.
    std::size_t m_pos = 0;
    std::size_t m_len = 0;
};

// Folds only A to Z, independent of the locale; 'C' is 67 and becomes 99, 'c'.
bool ascii_iequal(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

std::string_view trim_space(std::string_view text)
{
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

/// What the header block said: the body length, or the clean end of the stream.
struct HeaderBlock {
    bool end_of_stream = false;
    std::uint64_t length = 0;
};

// Gathers one line at a time across as many refills as it takes and checks each before reading the
// next. Bytes after the blank line stay in the input, where the body begins.
Result<HeaderBlock> read_header_block(BufferedInput& input)
{
    // Counts the bytes of finished lines only; the line being gathered is added separately
    // wherever the limit is tested.
    std::size_t used = 0;
    std::optional<std::uint64_t> length;
    std::string line;
    for (;;) {
        line.clear();
        bool ended = false;
        while (!ended) {
            QUORV_TRY(bool more, input.fill());
            if (!more) {
                // The stream may end between messages, but one byte of a block already read makes
                // it a truncated header.
                if (used == 0 && line.empty())
                    return HeaderBlock{true, 0};
                return Failure::text("Incomplete language server header");
            }
            std::string_view data = input.available();
            // What the block may still take: with 8000 bytes used and 100 in the current line, 92.
            // It cannot reach zero here, because both limit tests below return first.
            std::size_t budget = header_block_max - used - line.size();
            std::size_t newline = data.substr(0, budget).find('\n');
            if (newline == std::string_view::npos) {
                line.append(data.substr(0, budget));
                input.consume(std::min(budget, data.size()));
                if (used + line.size() >= header_block_max)
                    return Failure::text("Invalid language server header");
                continue;
            }
            // The LF is kept so that the checks below can see the whole line ending.
            line.append(data.substr(0, newline + 1));
            input.consume(newline + 1);
            ended = true;
        }
        used += line.size();
        // Tested before the limit at the end of the loop, so a block whose blank line ends exactly
        // on the limit is still accepted.
        if (line == "\r\n")
            break;
        bool ascii = true;
        for (char c : line)
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        // The size test protects the index after it: a bare "\n" has length 1. Lines ended by LF
        // alone are refused.
        if (!ascii || line.size() < 2 || line[line.size() - 2] != '\r')
            return Failure::text("Invalid language server header");
        std::string_view text(line);
        text.remove_suffix(2);
        std::size_t colon = text.find(':');
        if (colon == std::string_view::npos)
            return Failure::text("Invalid language server header");
        // "Content-Length" has 14 characters, so the colon's place rules out most other names
        // before the comparison. Other headers are ignored as long as they have a colon.
        if (colon == 14 && ascii_iequal(text.substr(0, 14), "Content-Length")) {
            std::string_view value = trim_space(text.substr(colon + 1));
            std::optional<std::uint64_t> parsed;
            // JSON numbers also allow a sign, a fraction and an exponent, so the value must be
            // plain digits before the JSON reader sees it.
            bool digits = !value.empty();
            for (char c : value)
                digits = digits && c >= '0' && c <= '9';
            if (digits)
                parsed = json_read_u64(LspJson{value});
            // A second Content-Length is refused even when it repeats the same value.
            if (!parsed || length)
                return Failure::text("Invalid Content-Length");
            length = parsed;
        }
        if (used >= header_block_max)
            return Failure::text("Incomplete language server header");
    }
    if (!length)
        return Failure::text("Missing Content-Length");
    return HeaderBlock{false, *length};
}

// With a null out the bytes are consumed but not stored, which moves past an unwanted body and
// leaves the input at the next header.
Result<void> read_body(BufferedInput& input, std::uint64_t length, std::string* out)
{
    std::uint64_t left = length;
    while (left > 0) {
        QUORV_TRY(bool more, input.fill());
        if (!more)
            return Failure::text("Incomplete language server message");
        std::string_view data = input.available();
        // Never takes more than the body has left: with 100 bytes left and 300 buffered it takes
        // 100, and the other 200 belong to the next message.
        auto take = static_cast<std::size_t>(std::min<std::uint64_t>(left, data.size()));
        if (out != nullptr)
            out->append(data.substr(0, take));
        input.consume(take);
        left -= take;
    }
    return {};
}

/// The top-level members of one message, first occurrences only.
struct MessageMembers {
    std::optional<LspJson> jsonrpc;
    std::optional<LspJson> id;
    std::optional<LspJson> method;
    std::optional<LspJson> params;
    std::optional<LspJson> result;
    std::optional<LspJson> error;
};

// Expects the text of an object that has already been checked as valid JSON, since it steps over
// the opening brace and the colons without testing them.
MessageMembers collect_members(LspJson object)
{
    MessageMembers out;
    JsonCursor cursor{object.text.substr(1)};
    for (;;) {
        std::optional<LspJson> key = json_parse_value(cursor);
        // This is also how an empty object ends: a closing brace is not a value, so no key is
        // found.
        if (!key || !key->is_string())
            return out;
        std::string_view rest = cursor.rest;
        // The key is already behind the cursor, so a colon inside it cannot be found here; the
        // first one is the separator.
        std::size_t colon = rest.find(':');
        cursor.rest = rest.substr(colon + 1);
        std::optional<LspJson> value = json_parse_value(cursor);
        if (!value)
            return out;
        std::optional<JsonString> name = json_string_decode(key->text);
        if (name) {
            std::string_view n = name->view();
            std::optional<LspJson>* slot = n == "jsonrpc"  ? &out.jsonrpc
                                           : n == "id"     ? &out.id
                                           : n == "method" ? &out.method
                                           : n == "params" ? &out.params
                                           : n == "result" ? &out.result
                                           : n == "error"  ? &out.error
                                                           : nullptr;
            // Later duplicates are parsed but leave the first value in place, and unknown names
            // have no slot.
            if (slot != nullptr && !*slot)
                *slot = value;
        }
        // The message was checked whole already: a comma or the closing brace follows.
        std::string_view after = trim_space(cursor.rest);
        if (after.empty() || after.front() != ',')
            return out;
        cursor.rest = after.substr(1);
    }
}

// Handles one message at a time on the reader thread. A string method makes it a notification or a
// request, depending on whether there is an id; anything else is treated as a response to one of
// this client's own requests.
class Dispatcher {
public:
    explicit Dispatcher(ReaderContext& context)
        : m_context(context)
        , m_shared(*context.shared)
    {
    }

    void message(std::string_view body)
    {
        // Everything after this relies on the check: the parse result is dereferenced without a
        // test, and the members are walked without looking for syntax errors.
        if (!core::utf8_is_valid(body) || !json_is_single_value(body)) {
            post_client_log(m_shared.inbox,
                            "Ignored a language server message that is not valid JSON");
            return;
        }
        JsonCursor cursor{body};
        LspJson value = *json_parse_value(cursor);
        if (!value.is_object())
            return;
        MessageMembers members = collect_members(value);
        // Compared as raw JSON text, quotes included, so the number 2.0 does not match.
        if (!members.jsonrpc || members.jsonrpc->text != "\"2.0\"")
            return;
        if (members.method && members.method->is_string()) {
            std::optional<std::string> method = json_read_string(members.method);
            if (!method)
                return;
            // Absent params become a JSON null, so the handlers have a value to decode in either
            // case.
            LspJson params = members.params.value_or(LspJson{"null"});
            if (!members.id)
                notification(*method, params);
            else if (members.id->is_string() || json_read_i32(members.id))
                server_request(members.id->text, *method, params);
            return;
        }
        response(members);
    }

private:
    void notification(std::string_view method, LspJson params)
    {
        // Parameters that do not decode are dropped without a log entry, as are methods not named
        // here.
        if (method == "textDocument/publishDiagnostics") {
            if (auto decoded = decode_publish_diagnostics(params))
                m_shared.inbox.post(std::move(*decoded));
        } else if (method == "$/progress") {
            if (auto decoded = decode_progress(params))
                m_shared.inbox.post(std::move(*decoded));
        } else if (method == "window/logMessage" || method == "window/showMessage") {
            if (auto decoded = decode_server_message(params, method == "window/showMessage"))
                m_shared.inbox.post(std::move(*decoded));
        } else if (method == "tsserver/request") {
            if (auto decoded = decode_tsserver_request(params))
                m_shared.inbox.post(std::move(*decoded));
        }
    }

    void server_request(std::string_view id, std::string_view method, LspJson params)
    {
        // A usable edit is posted with its id and gets no reply from here, because the outcome is
        // not known yet. Only an edit that is missing or not an object is answered at once.
        if (method == "workspace/applyEdit") {
            std::optional<LspJson> edit = json_object_get(params, "edit");
            if (edit && edit->is_object())
                m_shared.inbox.post(LspApplyEditEvent{std::string(id), std::string(edit->text)});
            else
                send(outbound::ApplyEditReply{std::string(id), "Invalid workspace edit"});
            return;
        }
        std::optional<std::string> settings;
        if (method == "workspace/configuration") {
            // The lock covers just the copy, so building the reply does not hold up a thread that
            // changes the settings.
            std::lock_guard lock(m_shared.settings_mutex);
            settings = m_shared.settings;
        }
        std::string reply =
            answer_server_request(id, method, params, m_context.workspace_folder, settings);
        // A refresh request has two effects: the event for the editor and, like other requests, a
        // reply to the server.
        if (method == "workspace/semanticTokens/refresh")
            m_shared.inbox.post(LspSemanticTokensRefresh{});
        else if (method == "workspace/inlayHint/refresh")
            m_shared.inbox.post(LspInlineHintsRefresh{});
        send(outbound::Reply{std::move(reply)});
    }

    void response(const MessageMembers& members)
    {
        // Pending requests are keyed by 32-bit integers, so a response with a string id cannot
        // belong to one.
        std::optional<std::int32_t> id =
            members.id && !members.id->is_string() ? json_read_i32(members.id) : std::nullopt;
        if (!id)
            return;
        std::optional<std::int32_t> code;
        std::optional<std::string> error_message;
        if (members.error) {
            code = json_read_i32(json_object_get(*members.error, "code"));
            error_message = json_read_string(json_object_get(*members.error, "message"));
        }
        // An error counts only with both a code and a message. With one of them missing the
        // response is judged by its result alone.
        bool is_error = code && error_message;
        // Ids 0 and 1 stand for the initialize and shutdown requests. Their answers go to the
        // outgoing queue and never touch the pending table, so no other request may use these ids.
        if (*id == 0) {
            if (is_error) {
                send(outbound::InitializeResult{*error_message});
                return;
            }
            std::optional<ServerCapabilities> caps =
                members.result ? parse_server_capabilities(*members.result) : std::nullopt;
            if (caps)
                send(outbound::InitializeResult{std::move(*caps)});
            else
                send(outbound::InitializeResult{
                    std::string("Invalid language server capabilities")});
            return;
        }
        if (*id == 1) {
            if (is_error)
                send(outbound::ShutdownResult{*error_message});
            else if (members.result && members.result->is_null())
                send(outbound::ShutdownResult{});
            else
                send(outbound::ShutdownResult{"Invalid language server shutdown response"});
            return;
        }
        // The code is passed only for a full error, which guarantees answer() that a message is
        // there whenever a code is.
        answer(*id, members, is_error ? code : std::nullopt, error_message);
    }

    // Takes the mutex twice: first to read what the outcome depends on, then to remove the entry.
    // Copying the result text, which can be large, happens in between without the lock.
    void answer(std::int32_t id, const MessageMembers& members, std::optional<std::int32_t> code,
                const std::optional<std::string>& error_message)
    {
        LspClock::time_point deadline;
        LspRequestKind kind = LspRequestKind::Hover;
        {
            std::lock_guard lock(m_shared.state_mutex);
            auto it = m_shared.state.pending.find(id);
            // An id that is unknown, or whose request has not been sent yet, cannot be answered by
            // this response, which is then ignored.
            if (it == m_shared.state.pending.end() || !it->second.sent)
                return;
            deadline = it->second.deadline;
            kind = it->second.kind;
        }
        LspOutcome outcome;
        // A late answer is reported as timed out even though its content arrived, and this takes
        // precedence over an error in it.
        if (LspClock::now() >= deadline) {
            outcome.kind = LspOutcomeKind::TimedOut;
        } else if (code) {
            outcome.kind = LspOutcomeKind::ServerError;
            outcome.error_code = *code;
            outcome.error_message = *error_message;
        } else if (members.result) {
            outcome.kind = LspOutcomeKind::Answered;
            outcome.response = LspResponse{kind, std::string(members.result->text)};
        } else {
            // Neither a full error nor a result, so there is nothing to hand on.
            outcome.kind = LspOutcomeKind::Failed;
        }
        std::optional<LspPendingEntry> entry;
        bool emptied = false;
        {
            std::lock_guard lock(m_shared.state_mutex);
            // Looked up afresh because the table may have changed while unlocked. If another
            // thread has removed the entry meanwhile, nothing is posted from here.
            auto it = m_shared.state.pending.find(id);
            if (it == m_shared.state.pending.end())
                return;
            entry = std::move(it->second);
            m_shared.state.pending.erase(it);
            emptied = m_shared.state.pending.empty();
        }
        m_shared.inbox.post(
            LspResponseEvent{id, std::move(entry->uri), entry->version, std::move(outcome)});
        // Wakes waiters only when this answer removed the last pending request, and only after its
        // event is in the inbox.
        if (emptied)
            m_shared.state_changed.notify_all();
    }

    void send(LspOutbound message) { m_context.queue->send(std::move(message)); }

    ReaderContext& m_context;
    LspShared& m_shared;
};

// Returns none when the stream ends between messages, otherwise the text of the failure that
// stopped it.
std::optional<std::string> reader_loop(LspReadStream& output, ReaderContext& context)
{
    BufferedInput input(output);
    Dispatcher dispatcher(context);
    std::string body;
    for (;;) {
        Result<HeaderBlock> header = read_header_block(input);
        if (!header)
            return header.failure().text();
        if (header.value().end_of_stream)
            return std::nullopt;
        std::uint64_t length = header.value().length;
        if (length > body_max) {
            // The announced bytes must still be read, or the next header would be looked for in
            // the middle of this body.
            if (Result<void> skipped = read_body(input, length, nullptr); !skipped)
                return skipped.failure().text();
            post_client_log(context.shared->inbox, "Ignored a language server message of " +
                                                       std::to_string(length) + " bytes");
            continue;
        }
        // After one 5 MiB message the buffer is given back before the next is read, while ordinary
        // small messages keep reusing theirs. Clearing comes first because shrink_to_fit shrinks
        // to the current size.
        if (body.capacity() > body_keep) {
            body.clear();
            body.shrink_to_fit();
        }
        body.clear();
        // The length check above bounds this reservation, so a header cannot ask for more than
        // body_max.
        body.reserve(static_cast<std::size_t>(length));
        if (Result<void> read = read_body(input, length, &body); !read)
            return read.failure().text();
        dispatcher.message(body);
    }
}

} // namespace

void reader_thread(LspReadStream& output, ReaderContext context)
{
    std::optional<std::string> error = reader_loop(output, context);
    // Queued before the flag is set, so a thread that sees reader_ended under the mutex knows the
    // message has already been handed to the queue.
    context.queue->send(outbound::OutputEnded{std::move(error)});
    {
        std::lock_guard lock(context.shared->state_mutex);
        context.shared->state.reader_ended = true;
    }
}

// Keeps reading until the stream ends, since a server whose error pipe fills up would block on its
// next write to it. Only the most recent output is kept.
void stderr_thread(LspReadStream& error, const std::shared_ptr<LspShared>& shared)
{
    std::array<char, read_buffer_size> piece{};
    for (;;) {
        Result<std::size_t> got = error.read(piece);
        if (!got || got.value() == 0)
            break;
        std::string_view bytes(piece.data(), got.value());
        // Taken after the read returns, so a thread that wants the tail never waits for the server
        // to write something.
        std::lock_guard lock(shared->stderr_mutex);
        std::string& tail = shared->stderr_tail;
        // Drops the oldest bytes to make room: if the limit were 10, a tail of 8 and a piece of 5
        // would lose the first 3.
        if (tail.size() + bytes.size() > lsp_stderr_tail_max)
            tail.erase(0, std::min(tail.size(), tail.size() + bytes.size() - lsp_stderr_tail_max));
        tail.append(bytes);
    }
    {
        // Set under the mutex before the notification, so a waiter that checks the flag under the
        // same mutex cannot miss the change.
        std::lock_guard lock(shared->state_mutex);
        shared->state.stderr_closed = true;
    }
    shared->state_changed.notify_all();
}

} // namespace quorv::lsp::detail
