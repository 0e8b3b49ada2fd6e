/*
 * Serves an editor over a pair of descriptors: one thread reads frames and routes them, and
 * replies go back under the request's id. Most requests become queued jobs that a small pool of
 * workers answers through server_answer, so replies may leave in another order than the requests
 * came. A save runs on its own thread and pulls its content from a SaveFeed that the reading
 * thread fills. Process requests go to the ProcessHost. Replies from all threads share one output,
 * guarded by a mutex. When the input ends, saves, workers and processes are wound down in a fixed
 * order.
 */
#include "quorv-backend/server/server.h"

#include "quorv-backend/fs/local.h"
#include "quorv-backend/fs/local_save.h"
#include "quorv-backend/fs/path_check.h"
#include "quorv-backend/server/process_host.h"
#include "quorv-core/thread.h"

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quorv::backend {

namespace {

constexpr std::size_t worker_count = 6;
// Threshold at which a directory listing sends off a partial reply. It is tested after an entry is
// added, so a batch can exceed it by part of one entry.
constexpr std::size_t dir_batch_bytes = 64 * 1024;
// Ids whose continuation pieces were dropped because they would have held more than the
// server's limit, and whose request (to be refused) has not come yet. More of them than this
// is no client of ours: serving ends as for a malformed frame.
constexpr std::size_t oversized_ids_max = 4096;
// Each save runs on a thread of its own while it waits for its content, so that saves never
// hold the workers of the other requests.
constexpr std::size_t saves_max = 16;

// Copies the bytes, so the path outlives the payload that the view points into.
std::filesystem::path host_path(std::string_view bytes)
{
    return std::filesystem::path(std::string(bytes));
}

// The save reply code of a refused save; none for a failure that travels as an I/O error. The
// protocol has no code for a refused link: it travels as a permission error.
std::optional<SaveResultCode> refusal_code(const Failure& failure)
{
    // An empty result here and the UnsafeLink case look the same to save(), which then answers
    // both through save_failure_io_error.
    std::optional<SaveFailureKind> kind = failure.kind<SaveFailureKind>();
    if (!kind)
        return std::nullopt;
    switch (*kind) {
    case SaveFailureKind::ReadOnly:
        return SaveResultCode::ReadOnly;
    case SaveFailureKind::IdentityChange:
        return SaveResultCode::IdentityChange;
    case SaveFailureKind::TempFileFailed:
        return SaveResultCode::TempFileFailed;
    case SaveFailureKind::UnsafeLink:
        break;
    }
    return std::nullopt;
}

// Shared by the default case of server_answer and by a batch found inside a batch.
IoError unknown_request()
{
    return IoError(IoErrorKind::InvalidInput, "unknown request");
}

// The content of one save, fed by the frames that follow its request.
class SaveFeed {
public:
    /// Content for a save that has ended, failed or been abandoned is dropped.
    void push(std::string chunk)
    {
        {
            // The state is tested under the same lock as the append, so no chunk can slip in after
            // finish() or close() has ended the feed.
            std::lock_guard lock(m_mutex);
            if (m_end != End::Open)
                return;
            m_chunks.push_back(std::move(chunk));
        }
        m_ready.notify_one();
    }

    // The first ending wins. A later finish(false), such as the one run() gives every save at
    // shutdown, leaves a committed save alone, and that save still writes all its chunks.
    void finish(bool commit)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_end == End::Open)
                m_end = commit ? End::Commit : End::Abandon;
            if (m_end == End::Abandon)
                m_chunks.clear();
        }
        m_ready.notify_one();
    }

    /// The save reads no more: what waits is freed, what comes later is dropped.
    void close()
    {
        std::lock_guard lock(m_mutex);
        // A feed that was already committed keeps that state. One still open becomes abandoned,
        // which is what makes later push() calls drop their content.
        if (m_end == End::Open)
            m_end = End::Abandon;
        m_chunks.clear();
        m_closed = true;
    }

    // True once the save thread is done with the feed. start_save() uses it to find threads that
    // can be joined with hardly any wait.
    bool closed()
    {
        std::lock_guard lock(m_mutex);
        return m_closed;
    }

    // Runs on the save's thread and blocks until there is a chunk or an ending. With "ab" and "cd"
    // queued and then a commit, it writes twice and returns success on the third pass.
    IoResult<void> produce(ByteSink& sink)
    {
        for (;;) {
            std::string chunk;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [this] { return !m_chunks.empty() || m_end != End::Open; });
                // Tested before the queue, so an abandoned save fails at once. A commit is only
                // honoured below, after the queue has run empty, so no content sent before the end
                // frame is lost.
                if (m_end == End::Abandon)
                    return IoError(IoErrorKind::Interrupted, "the save was abandoned");
                if (m_chunks.empty())
                    return {};
                chunk = std::move(m_chunks.front());
                m_chunks.pop_front();
            }
            // Written with the lock released, so a slow disk does not stall the reading thread in
            // push().
            QUORV_TRY_VOID(sink.write(chunk));
        }
    }

private:
    // Moves once, from Open to one of the other two, and never back.
    enum class End : std::uint8_t {
        Open,
        Commit,
        Abandon,
    };
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::string> m_chunks;
    End m_end = End::Open;
    // Separate from m_end because Commit is set as soon as the end frame arrives, while the save
    // thread may still be writing.
    bool m_closed = false;
};

// A save and the thread that runs it.
struct SaveRun {
    std::shared_ptr<SaveFeed> feed;
    std::jthread thread;
};

// Owns its payload, since the worker handles it after the reading thread has moved on to other
// frames.
struct Job {
    std::uint8_t opcode = 0;
    std::uint32_t id = 0;
    std::string payload;
};

// The reply is a 32-bit count of the bytes read, the bytes themselves, and one byte that tells
// whether the end of the file was reached.
IoResult<std::string> answer_read(WireCursor& cursor)
{
    QUORV_TRY(std::string_view path, cursor.bytes());
    QUORV_TRY(std::uint64_t offset, cursor.u64());
    QUORV_TRY(std::uint32_t length, cursor.u32());
    QUORV_TRY_VOID(cursor.finish());
    // Bounds the buffer allocated below, whatever length the request asks for. The editor learns
    // from the count how much it really got.
    length = std::min(length, read_request_max);
    QUORV_TRY(UniqueFd fd, local_open_regular(host_path(path)));
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0)
        return IoError::from_errno(errno);
    std::string out;
    // Room for count, content and end flag is taken at once, so the file is read straight into the
    // reply and the later resize and append need no new allocation.
    out.resize(4 + length + 1);
    std::size_t got = 0;
    // A single read may return fewer bytes than asked, so reading goes on until the length is met
    // or a read yields nothing.
    while (got < length) {
        QUORV_TRY(std::size_t n, local_read_at(fd.get(), offset + got,
                                               std::span(out.data() + 4 + got, length - got)));
        if (n == 0)
            break;
        got += n;
    }
    // For a 10-byte file read from offset 4, a length of 6 gives 4 + 6 >= 10 and sets the flag,
    // while a length of 3 reaches only 7 and leaves it clear.
    bool at_end = got < length || offset + got >= static_cast<std::uint64_t>(status.st_size);
    WireWriter header;
    header.u32(static_cast<std::uint32_t>(got));
    out.replace(0, 4, header.data());
    out.resize(4 + got);
    out += static_cast<char>(at_end ? 1 : 0);
    return out;
}

// Runs its items in order, each answer being a success flag and a payload. An item that fails is
// recorded and the rest still run. A malformed item or an oversized reply fails the batch as a
// whole, but items already run keep their effect.
IoResult<std::string> answer_batch(WireCursor& cursor)
{
    QUORV_TRY(std::uint32_t count, cursor.u32());
    WireWriter out;
    for (std::uint32_t i = 0; i < count; ++i) {
        QUORV_TRY(std::uint8_t opcode, cursor.u8());
        QUORV_TRY(std::string_view payload, cursor.bytes());
        // Refusing a nested batch keeps the recursion between this function and server_answer one
        // level deep.
        IoResult<std::string> answer = static_cast<Opcode>(opcode) == Opcode::Batch
                                           ? IoResult<std::string>(unknown_request())
                                           : server_answer(static_cast<Opcode>(opcode), payload);
        if (answer.ok())
            out.flag(true).bytes(*answer);
        else
            out.flag(false).bytes(encode_error_payload(IoError::from_failure(answer.failure())));
        // Checked after each item, so an overlong batch stops early instead of building up a reply
        // that cannot go out in one frame.
        if (out.size() > frame_payload_max)
            return IoError(IoErrorKind::InvalidInput, "batch reply too large");
    }
    QUORV_TRY_VOID(cursor.finish());
    return out.take();
}

// For operations with nothing to report: success becomes an empty payload, and a failure is passed
// on.
IoResult<std::string> empty_reply(IoResult<void> result)
{
    if (!result.ok())
        return std::move(result).failure();
    return std::string();
}

// The thread in run() reads and dispatches. The workers, the save threads and the process host
// reach the editor only through send(), and the tables of continuations and saves need no lock
// because they stay on the reading thread.
class Server {
public:
    // Works on duplicates of the descriptors, marked close-on-exec so that programs started by the
    // server do not inherit the editor's connection.
    Server(int input, int output, std::string self_program)
        : m_input(UniqueFd(::fcntl(input, F_DUPFD_CLOEXEC, 0)))
        , m_output(UniqueFd(::fcntl(output, F_DUPFD_CLOEXEC, 0)))
        , m_processes(std::make_unique<ProcessHost>(
              [this](ReplyKind kind, std::uint32_t id, std::string_view payload) {
                  send(kind, id, payload);
              },
              std::move(self_program)))
    {
    }

    int run()
    {
        // Replies of 1 MiB fit into a pipe of that size at once; not a pipe, or a smaller
        // system limit, keeps the default.
        ::fcntl(m_output.fd(), F_SETPIPE_SZ, 1 << 20);
        start_workers();
        for (;;) {
            IoResult<std::optional<Frame>> frame = read_frame(m_input);
            // A read error, the end of the input and a protocol breach all end serving the same
            // way.
            if (!frame.ok() || !frame->has_value() || !dispatch(std::move(**frame)))
                break;
        }
        // Saves still waiting for content are abandoned, which removes their temporary files.
        for (SaveRun& run : m_save_runs)
            run.feed->finish(false);
        // Only the lookup by id goes here. The runs still hold the feeds until their threads are
        // joined.
        m_saves.clear();
        {
            // Set under the queue's mutex, so a worker between testing its condition and going to
            // sleep cannot miss the change.
            std::lock_guard lock(m_queue_mutex);
            m_closing = true;
        }
        m_queue_ready.notify_all();
        // Joins the workers. Each completes the job in hand, and jobs still queued are dropped.
        m_workers.clear();
        // Joins the save threads, which can no longer block in produce() because every feed has
        // been ended above.
        m_save_runs.clear();
        // Processes still running are killed and reaped; their last messages find no reader.
        m_processes.reset();
        return 0;
    }

private:
    void start_workers()
    {
        for (std::size_t i = 0; i < worker_count; ++i) {
            // Threads are made directly here: this program is linked statically and keeps
            // out the parts of the shared vocabulary that need the formatting library.
            try {
                m_workers.emplace_back([this] {
                    set_current_thread_name("quorv-server");
                    work();
                });
            } catch (const std::system_error&) {
                // The workers already started are kept. With none at all, dispatch() handles jobs
                // on the reading thread.
                break;
            }
        }
    }

    // The lock covers a whole frame, so frames from different threads do not mix on the output.
    void send(ReplyKind kind, std::uint32_t id, std::string_view payload)
    {
        std::lock_guard lock(m_output_mutex);
        // A failed write means the editor is gone; the input ends soon after.
        [[maybe_unused]] IoResult<void> written =
            m_output.write(static_cast<std::uint8_t>(kind), id, payload);
    }

    void send_result(std::uint32_t id, const IoResult<std::string>& result)
    {
        if (result.ok())
            send(ReplyKind::Final, id, *result);
        else
            send(ReplyKind::Error, id,
                 encode_error_payload(IoError::from_failure(result.failure())));
    }

    // False when the input breaks the protocol so badly that serving ends.
    bool dispatch(Frame frame)
    {
        auto opcode = static_cast<Opcode>(frame.kind);
        // Must come before the lookups below, which treat a frame as the completed request for its
        // id.
        if (opcode == Opcode::Continuation)
            return hold_continuation(frame.id, std::move(frame.payload));
        // These frames belong to a request already started under the id, so held pieces and the
        // oversized mark are left untouched.
        if (opcode_shares_id(frame.kind)) {
            follow_up(opcode, frame.id, std::move(frame.payload));
            return true;
        }
        // The request that closes an oversized series gets the one refusal, and erasing the mark
        // frees the id for new use.
        if (m_oversized.erase(frame.id) > 0) {
            send_result(frame.id, IoError(IoErrorKind::InvalidInput, "request too large"));
            return true;
        }
        auto pieces = m_continuations.find(frame.id);
        if (pieces != m_continuations.end()) {
            // The size is taken off before the string is moved from. After pieces "ab" and "cd"
            // and a request carrying "ef", the total drops by 4 and the payload becomes "abcdef".
            m_continuation_bytes -= pieces->second.size();
            frame.payload = std::move(pieces->second) + frame.payload;
            m_continuations.erase(pieces);
        }
        if (opcode == Opcode::StartProcess) {
            // Started here, so that the process is known before its next frame is read.
            m_processes->start(frame.id, frame.payload);
            return true;
        }
        // Answered on the reading thread, so these replies do not wait behind slow jobs in the
        // queue.
        if (opcode == Opcode::Ping || opcode == Opcode::Hello) {
            send_result(frame.id, server_answer(opcode, frame.payload));
            return true;
        }
        if (opcode == Opcode::Save) {
            start_save(frame.id, std::move(frame.payload));
            return true;
        }
        Job job{frame.kind, frame.id, std::move(frame.payload)};
        // Without workers the job is done here, and no further frame is read until it has
        // finished.
        if (m_workers.empty()) {
            handle(std::move(job));
            return true;
        }
        {
            std::lock_guard lock(m_queue_mutex);
            m_queue.push_back(std::move(job));
        }
        m_queue_ready.notify_one();
        return true;
    }

    // The limit is shared by the pieces of all ids together. If it were 10 with 8 bytes held, a
    // 3-byte piece would make 11, so everything held for that piece's id is dropped and the id is
    // marked.
    bool hold_continuation(std::uint32_t id, std::string piece)
    {
        // Further pieces of a marked id are discarded without being counted, until its request
        // arrives.
        if (m_oversized.contains(id))
            return true;
        if (m_continuation_bytes + piece.size() <= server_continuation_pending_max) {
            m_continuation_bytes += piece.size();
            m_continuations[id] += piece;
            return true;
        }
        auto pieces = m_continuations.find(id);
        if (pieces != m_continuations.end()) {
            m_continuation_bytes -= pieces->second.size();
            m_continuations.erase(pieces);
        }
        m_oversized.insert(id);
        // The 4096th marked id is still accepted; one more makes this false and ends serving.
        return m_oversized.size() <= oversized_ids_max;
    }

    // Runs on the reading thread, which alone touches the save tables.
    void start_save(std::uint32_t id, std::string payload)
    {
        // Erasing a run joins its thread, which is quick because close() is the last thing that
        // thread does. It has to happen before the count below, or finished saves would still take
        // up places.
        std::erase_if(m_save_runs, [](const SaveRun& run) { return run.feed->closed(); });
        // A save that failed before its end frame is still listed here. Removing it lets its id be
        // used again.
        std::erase_if(m_saves, [](const auto& entry) { return entry.second->closed(); });
        auto reused = m_saves.find(id);
        if (reused != m_saves.end()) {
            // Which save the next content belongs to cannot be known: both are given up.
            reused->second->finish(false);
            m_saves.erase(reused);
            send_result(id, IoError(IoErrorKind::InvalidInput, "the request id is in use"));
            return;
        }
        if (m_save_runs.size() >= saves_max) {
            send_result(id, IoError(IoErrorKind::ResourceBusy, "too many saves at once"));
            return;
        }
        auto feed = std::make_shared<SaveFeed>();
        try {
            // The function takes its own copies of feed and payload, as start_save() returns long
            // before the save ends. If the thread cannot be created, no run is added.
            m_save_runs.push_back(
                SaveRun{feed, std::jthread([this, id, feed, payload = std::move(payload)] {
                            set_current_thread_name("quorv-server");
                            save(id, payload, *feed);
                            feed->close();
                        })});
        } catch (const std::system_error&) {
            send_result(id,
                        IoError(IoErrorKind::OutOfMemory, "cannot start a thread for the save"));
            return;
        }
        // Listing the feed after the thread has started loses nothing: content frames are read by
        // this same thread, so none can arrive in between.
        m_saves[id] = std::move(feed);
    }

    void follow_up(Opcode opcode, std::uint32_t id, std::string payload)
    {
        if (opcode != Opcode::SaveData && opcode != Opcode::SaveEnd) {
            m_processes->follow_up(opcode, id, std::move(payload));
            return;
        }
        auto found = m_saves.find(id);
        // Content sent for a save that was refused, or has already been cleared away, is ignored
        // without an error.
        if (found == m_saves.end())
            return;
        if (opcode == Opcode::SaveData) {
            found->second->push(std::move(payload));
            return;
        }
        // Only a payload of exactly one byte with the value 1 commits. An empty, longer or
        // different one abandons the save.
        found->second->finish(payload.size() == 1 && payload[0] == 1);
        // Frees the id while the save may still be writing; its run keeps the feed alive.
        m_saves.erase(found);
    }

    void work()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_queue_mutex);
                m_queue_ready.wait(lock, [this] { return m_closing || !m_queue.empty(); });
                // Tested before the queue is used, so shutdown does not wait for the backlog.
                if (m_closing)
                    return;
                job = std::move(m_queue.front());
                m_queue.pop_front();
            }
            // Called with the lock released, so the other workers can take jobs meanwhile.
            handle(std::move(job));
        }
    }

    void handle(Job job)
    {
        switch (static_cast<Opcode>(job.opcode)) {
        // Kept apart from server_answer because a listing sends several replies, while the others
        // return a single one.
        case Opcode::ReadDir:
            list_dir(job.id, job.payload);
            return;
        default:
            send_result(job.id, server_answer(static_cast<Opcode>(job.opcode), job.payload));
        }
    }

    void list_dir(std::uint32_t id, std::string_view payload)
    {
        WireCursor cursor(payload);
        IoResult<std::string_view> path = cursor.bytes();
        // The path is only used if nothing follows it in the payload; otherwise the request is
        // refused.
        IoResult<void> finished = path.ok() ? cursor.finish() : IoResult<void>(path.failure());
        if (!finished.ok()) {
            send_result(id, std::move(finished).failure());
            return;
        }
        IoResult<LocalDirStream> stream = LocalDirStream::open(host_path(*path));
        if (!stream.ok()) {
            send_result(id, std::move(stream).failure());
            return;
        }
        WireWriter entries;
        std::uint32_t count = 0;
        // Sends the entry count followed by the entries, then resets both, so that each partial
        // reply counts only its own entries.
        auto flush = [&] {
            WireWriter batch;
            batch.u32(count).raw(entries.data());
            send(ReplyKind::Partial, id, batch.data());
            entries = WireWriter();
            count = 0;
        };
        while (std::optional<IoResult<LocalDirStream::Entry>> entry = stream->next()) {
            // An entry that vanished or cannot be examined is left out of the listing.
            if (!entry->ok())
                continue;
            entries.u8(static_cast<std::uint8_t>((*entry)->kind)).bytes((*entry)->name);
            ++count;
            if (entries.size() >= dir_batch_bytes)
                flush();
        }
        if (count > 0)
            flush();
        // The empty final reply marks the end of the listing. It is all that is sent for an empty
        // directory.
        send(ReplyKind::Final, id, {});
    }

    void save(std::uint32_t id, std::string_view payload, SaveFeed& feed)
    {
        WireCursor cursor(payload);
        IoResult<std::string_view> path = cursor.bytes();
        // Each step reads on only if the one before succeeded and otherwise carries its failure
        // along, so one test at the end covers them all and the values are read only when present.
        IoResult<std::uint8_t> bom =
            path.ok() ? cursor.u8() : IoResult<std::uint8_t>(path.failure());
        IoResult<std::uint8_t> fallback =
            bom.ok() ? cursor.u8() : IoResult<std::uint8_t>(bom.failure());
        // System calls take a path up to its first NUL, so a name with one inside would refer to
        // another file.
        IoResult<void> checked =
            fallback.ok() ? check_no_nul(*path) : IoResult<void>(fallback.failure());
        if (!checked.ok()) {
            send_result(id, std::move(checked).failure());
            return;
        }
        SaveOptions options{.bom = *bom != 0, .in_place_fallback = *fallback != 0};
        // The save pulls its content through this callback, which blocks this thread until the
        // editor's frames arrive.
        Result<BackendMetadata> saved = local_save_atomic(
            host_path(*path), options, [&feed](ByteSink& sink) { return feed.produce(sink); });
        WireWriter reply;
        if (saved.ok()) {
            reply.u8(static_cast<std::uint8_t>(SaveResultCode::Saved));
            encode_metadata_record(reply, *saved);
            send(ReplyKind::Final, id, reply.data());
            return;
        }
        // A refusal with a code of its own travels as a final reply holding that single byte,
        // without the metadata that follows Saved. Other failures, an abandoned save among them,
        // become error replies.
        std::optional<SaveResultCode> refused = refusal_code(saved.failure());
        if (!refused) {
            send_result(id, save_failure_io_error(saved.failure()));
            return;
        }
        reply.u8(static_cast<std::uint8_t>(*refused));
        send(ReplyKind::Final, id, reply.data());
    }

    BufferedFdReader m_input;
    std::mutex m_output_mutex;
    FrameWriter m_output;
    // Touched by the reading thread only.
    std::unordered_map<std::uint32_t, std::string> m_continuations;
    // Sum of the sizes in m_continuations. Every change to that table must adjust it, or the
    // shared limit drifts.
    std::size_t m_continuation_bytes = 0;
    std::unordered_set<std::uint32_t> m_oversized;
    // Saves by id until their end frame, and every save thread until it is joined; touched by
    // the reading thread only.
    std::unordered_map<std::uint32_t, std::shared_ptr<SaveFeed>> m_saves;
    // Its size is what saves_max limits, so a save counts from its start until it is reaped, even
    // after its end frame.
    std::vector<SaveRun> m_save_runs;
    std::mutex m_queue_mutex;
    std::condition_variable m_queue_ready;
    std::deque<Job> m_queue;
    // Guarded by m_queue_mutex, like the queue.
    bool m_closing = false;
    std::vector<std::jthread> m_workers;
    std::unique_ptr<ProcessHost> m_processes;
};

} // namespace

// Uses no shared state of the server, so several workers can run it at once. An operation is only
// carried out after its payload has been parsed, and the first parsing failure is returned as the
// answer.
IoResult<std::string> server_answer(Opcode opcode, std::string_view payload)
{
    WireCursor cursor(payload);
    // Parses a payload that must hold one path and nothing more. It shares the cursor with the
    // cases below, so a case uses either a helper or the cursor directly.
    auto path_only = [&cursor]() -> IoResult<std::filesystem::path> {
        QUORV_TRY(std::string_view path, cursor.bytes());
        QUORV_TRY_VOID(cursor.finish());
        return host_path(path);
    };
    auto two_paths =
        [&cursor]() -> IoResult<std::pair<std::filesystem::path, std::filesystem::path>> {
        QUORV_TRY(std::string_view from, cursor.bytes());
        QUORV_TRY(std::string_view to, cursor.bytes());
        QUORV_TRY_VOID(cursor.finish());
        return std::pair(host_path(from), host_path(to));
    };
    switch (opcode) {
    case Opcode::Hello: {
        WireWriter out;
        out.u32(remote_protocol_version);
        return out.take();
    }
    case Opcode::Ping:
        return std::string();
    case Opcode::Metadata:
    case Opcode::SymlinkMetadata: {
        QUORV_TRY(std::filesystem::path path, path_only());
        // The two requests differ only in this flag, which is true for Metadata.
        QUORV_TRY(BackendMetadata metadata, local_metadata(path, opcode == Opcode::Metadata));
        WireWriter out;
        encode_metadata_record(out, metadata);
        return out.take();
    }
    case Opcode::Read:
        return answer_read(cursor);
    case Opcode::Batch:
        return answer_batch(cursor);
    case Opcode::ReadLink: {
        QUORV_TRY(std::filesystem::path path, path_only());
        QUORV_TRY(std::string text, local_read_link(path));
        WireWriter out;
        out.bytes(text);
        return out.take();
    }
    case Opcode::CreateDir: {
        QUORV_TRY(std::string_view path, cursor.bytes());
        QUORV_TRY(std::uint8_t recursive, cursor.u8());
        QUORV_TRY_VOID(cursor.finish());
        return empty_reply(local_create_dir(host_path(path), recursive != 0));
    }
    case Opcode::CreateNewFile:
    case Opcode::WriteFile: {
        QUORV_TRY(std::string_view path, cursor.bytes());
        QUORV_TRY(std::string_view content, cursor.bytes());
        QUORV_TRY_VOID(cursor.finish());
        if (opcode == Opcode::CreateNewFile)
            return empty_reply(local_create_new_file(host_path(path), content));
        return empty_reply(local_write_file(host_path(path), content));
    }
    case Opcode::Rename: {
        QUORV_TRY(auto paths, two_paths());
        return empty_reply(local_rename(paths.first, paths.second));
    }
    case Opcode::CopyFile: {
        QUORV_TRY(auto paths, two_paths());
        QUORV_TRY(std::uint64_t copied, local_copy_file(paths.first, paths.second));
        WireWriter out;
        out.u64(copied);
        return out.take();
    }
    case Opcode::CopySymlink: {
        QUORV_TRY(auto paths, two_paths());
        return empty_reply(local_copy_symlink(paths.first, paths.second));
    }
    case Opcode::RemoveFile: {
        QUORV_TRY(std::filesystem::path path, path_only());
        return empty_reply(local_remove_file(path));
    }
    case Opcode::RemoveAll: {
        QUORV_TRY(std::filesystem::path path, path_only());
        return empty_reply(local_remove_all(path));
    }
    case Opcode::SetPermissions: {
        QUORV_TRY(std::string_view path, cursor.bytes());
        QUORV_TRY(std::uint32_t mode, cursor.u32());
        QUORV_TRY_VOID(cursor.finish());
        return empty_reply(local_set_permissions(host_path(path), mode));
    }
    case Opcode::CreateSymlink: {
        // The link's text is handed on as raw bytes, and only the place of the new link is turned
        // into a path.
        QUORV_TRY(std::string_view text, cursor.bytes());
        QUORV_TRY(std::string_view link, cursor.bytes());
        QUORV_TRY_VOID(cursor.finish());
        return empty_reply(local_create_symlink(text, host_path(link)));
    }
    // Also reached by batch items such as ReadDir, Save or StartProcess, which are handled by
    // Server and have no single answer here.
    default:
        return unknown_request();
    }
}

// Blocks until the input ends and the server's threads have been joined.
int server_run(int input, int output, std::string self_program)
{
    return Server(input, output, std::move(self_program)).run();
}

} // namespace quorv::backend
