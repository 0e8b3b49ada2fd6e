/*
 * Drives the client side of the remote protocol against a scripted host that runs on a thread at
 * the far end of two pipes, with no child process. A test gives FakeHost a handler, sends requests
 * through the host's connection, and the handler answers with good or deliberately malformed
 * frames. The handler runs concurrently with the test body, so what it captures by reference has
 * to outlive its last call. The keep-alive rules are checked apart from this by feeding made-up
 * times to the step function, and the registry test works on process-wide state that it clears
 * again.
 */
#include "quorv-backend/remote/connection.h"

#include "quorv-backend/fs/backend.h"
#include "quorv-backend/fs/open.h"
#include "quorv-backend/testing/helpers.h"

#include <atomic>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace quorv::backend {
namespace {

using testing::eventually;
using namespace std::chrono_literals;

// A scripted host at the far end of a pair of pipes. The handler sees every client frame and
// may answer through the writer; returning false closes the host's side.
class FakeHost {
public:
    using Handler = std::function<bool(const Frame&, FrameWriter&)>;

    // Builds the connection first and starts the host thread last, once the members it uses exist.
    // Index 1 of a pipe writes and index 0 reads, so the client gets to_host[1] and to_client[0]
    // and the thread the other two. The child pid of 0 tells the connection that there is no
    // process to reap.
    explicit FakeHost(Handler handler)
    {
        int to_host[2];
        int to_client[2];
        EXPECT_EQ(::pipe2(to_host, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(to_client, O_CLOEXEC), 0);
        auto made =
            remote_conn_new(0, UniqueFd(to_host[1]), BufferedFdReader(UniqueFd(to_client[0])));
        EXPECT_TRUE(made.ok());
        connection = std::move(made).value();
        m_thread = std::jthread(
            [this, handler = std::move(handler), in = to_host[0], out = to_client[1]]() {
                // The thread owns its two ends, so a return from the loop closes both and the
                // client sees the end of its input.
                BufferedFdReader reader{UniqueFd(in)};
                FrameWriter writer{UniqueFd(out)};
                for (;;) {
                    auto frame = read_frame(reader);
                    if (!frame.ok() || !frame->has_value())
                        return;
                    {
                        // Recorded before the handler runs, so frames() also holds a frame whose
                        // handler returned false. The lock covers only the copy, so a handler
                        // blocked in a write does not hold up frames().
                        std::lock_guard lock(m_mutex);
                        m_frames.push_back(**frame);
                    }
                    if (!handler(**frame, writer))
                        return;
                }
            });
    }

    // Dropping the last reference shuts the connection down on another thread, hence the wait. The
    // shut-down closes the host's input, which ends the read loop and lets the join in m_thread's
    // destructor finish.
    ~FakeHost()
    {
        connection.reset();
        remote_wait_shutdowns();
    }

    std::vector<Frame> frames()
    {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }

    RemoteShared& shared() { return connection->shared(); }

    std::shared_ptr<RemoteConnection> connection;

private:
    std::mutex m_mutex;
    std::vector<Frame> m_frames;
    // Declared last so that it is destroyed, and thereby joined, before the mutex and the frames
    // its loop uses.
    std::jthread m_thread;
};

FakeHost::Handler answer_with(ReplyKind kind, std::string payload)
{
    return [kind, payload](const Frame& frame, FrameWriter& out) {
        EXPECT_TRUE(out.write(static_cast<std::uint8_t>(kind), frame.id, payload).ok());
        return true;
    };
}

FakeHost::Handler silent()
{
    return [](const Frame&, FrameWriter&) {
        return true;
    };
}

std::string metadata_record()
{
    WireWriter out;
    encode_metadata_record(out, BackendMetadata{.size = 7, .kind = FileKind::File});
    return out.take();
}

TEST(RemoteProtocol, LargePayloadsTravelInContinuationFrames)
{
    struct Case {
        std::size_t size;
        std::vector<std::size_t> frames;
    };
    // Payloads are cut at 1 MiB. An empty one still takes one frame, exactly 1 MiB fits in one,
    // one byte more gives a full continuation frame and a frame of 1 byte, and 2 MiB gives two
    // full frames with no empty one after them.
    for (Case c : {Case{0, {0}}, Case{1 << 20, {1 << 20}}, Case{(1 << 20) + 1, {1 << 20, 1}},
                   Case{2 << 20, {1 << 20, 1 << 20}}}) {
        SCOPED_TRACE(c.size);
        FakeHost host(silent());
        auto sent = remote_send_request(host.shared(), Opcode::WriteFile, std::string(c.size, 'x'));
        ASSERT_TRUE(sent.ok());
        // Sending can return before the host thread has recorded the frames, so the connection is
        // ended first and the frames are compared afterwards.
        host.connection.reset();
        remote_wait_shutdowns();
        std::vector<Frame> frames = host.frames();
        ASSERT_EQ(frames.size(), c.frames.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            bool last = i + 1 == frames.size();
            EXPECT_EQ(frames[i].kind,
                      static_cast<std::uint8_t>(last ? Opcode::WriteFile : Opcode::Continuation));
            EXPECT_EQ(frames[i].id, sent->id);
            EXPECT_EQ(frames[i].payload.size(), c.frames[i]);
        }
    }
}

TEST(RemoteProtocol, FrameSizeLimit)
{
    FakeHost host(silent());
    EXPECT_TRUE(frame_write(host.shared(), 17, 1, std::string(frame_payload_max, 'x')).ok());
    IoResult<void> too_large =
        frame_write(host.shared(), 17, 1, std::string(frame_payload_max + 1, 'x'));
    EXPECT_EQ(too_large.failure(), IoError(IoErrorKind::InvalidInput, "frame too large"));
}

TEST(RemoteProtocol, RequestIdsWrapAndSkipPendingOnes)
{
    FakeHost host(silent());
    RemoteShared& shared = host.shared();
    auto first = remote_send_request(shared, Opcode::Ping, {});
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first->id, 0u);
    // Moves the counter to its last value. The next request takes 0xFFFFFFFF and the counter wraps
    // to 0, but id 0 still belongs to the first ping, which the silent host never answers, so the
    // request after that gets 1.
    shared.requests.with_lock([](RequestTable& table) { table.next_id = 0xFFFFFFFF; });
    auto last = remote_send_request(shared, Opcode::Ping, {});
    auto wrapped = remote_send_request(shared, Opcode::Ping, {});
    ASSERT_TRUE(last.ok() && wrapped.ok());
    EXPECT_EQ(last->id, 0xFFFFFFFFu);
    EXPECT_EQ(wrapped->id, 1u);
}

TEST(RemoteProtocol, MalformedFrameLengthLosesTheConnection)
{
    // A length of 4 is less than the 5 bytes of kind and id that follow it; the other length is
    // too large to be accepted.
    for (std::uint32_t length : {4u, 1'049'601u}) {
        SCOPED_TRACE(length);
        FakeHost host([length](const Frame&, FrameWriter& out) {
            // A well-formed header with a bad length, written past the frame writer's checks.
            WireWriter raw;
            raw.u32(length).u8(128).u32(0);
            // The 9 bytes are 4 of length, 1 of kind and 4 of id. No payload follows and the host
            // stays open, so the loss has to come from the length itself and not from the end of
            // the stream.
            EXPECT_EQ(::write(out.fd(), raw.data().data(), raw.size()), 9);
            return true;
        });
        std::atomic<int> lost = 0;
        remote_conn_set_lost_handler(host.shared(), [&lost] { ++lost; });
        IoResult<std::string> reply = remote_call(*host.connection, Opcode::Ping, {});
        EXPECT_EQ(reply.failure().kind<IoErrorKind>(), IoErrorKind::BrokenPipe);
        // Failing the request and calling the handler are separate steps, so the call may return
        // before the count rises.
        EXPECT_TRUE(eventually([&lost] { return lost.load() == 1; }));
        EXPECT_EQ(
            remote_send_request(host.shared(), Opcode::Ping, {}).failure().kind<IoErrorKind>(),
            IoErrorKind::BrokenPipe);
    }
}

TEST(RemoteProtocol, ReplyKindsAndErrorTexts)
{
    {
        FakeHost host(answer_with(ReplyKind::Partial, "x"));
        EXPECT_EQ(remote_call(*host.connection, Opcode::Ping, {}).failure(), unknown_reply());
    }
    {
        FakeHost host(answer_with(ReplyKind::Error,
                                  encode_error_payload(IoError(IoErrorKind::NotFound, "gone"))));
        EXPECT_EQ(remote_call(*host.connection, Opcode::Ping, {}).failure(),
                  IoError(IoErrorKind::NotFound, "gone"));
    }
    EXPECT_EQ(remote_conn_error(0), IoError(IoErrorKind::BrokenPipe, "the connection was lost"));
    // The hook applies to the whole process, so it is set back to null below; otherwise later
    // tests would see these texts.
    remote_set_error_text_hook([](std::uint8_t which) { return which == 0 ? "lost!" : "absent!"; });
    EXPECT_EQ(remote_conn_error(1), IoError(IoErrorKind::NotConnected, "absent!"));
    remote_set_error_text_hook(nullptr);
    EXPECT_EQ(remote_conn_error(1).text(), "not connected to the host");
}

TEST(RemoteProtocol, HelloChecksTheVersion)
{
    struct Case {
        std::string reply;
        std::optional<IoError> error;
    };
    WireWriter v3;
    v3.u32(3);
    WireWriter v2;
    v2.u32(2);
    // The reply must be exactly one u32: 3 passes, 2 is a mismatch, 3 with a byte after it has
    // trailing data, and the 3 bytes of "abc" are too short for the 4 needed.
    for (const Case& c :
         {Case{v3.data(), std::nullopt},
          Case{v2.data(), IoError(IoErrorKind::Unsupported, "protocol version mismatch")},
          Case{v3.data() + "x", payload_has_trailing_bytes()}, Case{"abc", payload_truncated()}}) {
        FakeHost host(answer_with(ReplyKind::Final, c.reply));
        IoResult<void> checked = remote_check_version(host.shared());
        if (c.error)
            EXPECT_EQ(checked.failure(), *c.error);
        else
            EXPECT_TRUE(checked.ok());
    }
}

TEST(RemoteProtocol, MetadataOfManyPathsGoesInBatchesOf4096)
{
    std::vector<std::uint32_t> batch_sizes;
    FakeHost host([&batch_sizes](const Frame& frame, FrameWriter& out) {
        WireCursor cursor(frame.payload);
        std::uint32_t count = *cursor.u32();
        batch_sizes.push_back(count);
        WireWriter reply;
        for (std::uint32_t i = 0; i < count; ++i) {
            // Entry 1 of each batch fails, which must not fail the paths around it.
            if (i == 1)
                reply.flag(false).bytes(encode_error_payload(IoError(IoErrorKind::NotFound, "no")));
            else
                reply.flag(true).bytes(metadata_record());
        }
        EXPECT_TRUE(out.write(128, frame.id, reply.data()).ok());
        return true;
    });
    std::vector<std::string> paths(5000, "/x");
    auto results = remote_metadata_many(*host.connection, paths);
    ASSERT_TRUE(results.ok());
    ASSERT_EQ(results->size(), 5000u);
    // 5000 paths split into 4096 and 904. Index 4097 is entry 1 of the second batch (4096 + 1), so
    // its error shows that the batches are joined in path order.
    EXPECT_EQ(batch_sizes, (std::vector<std::uint32_t>{4096, 904}));
    EXPECT_EQ((*results)[0]->size, 7u);
    EXPECT_EQ((*results)[1].failure().kind<IoErrorKind>(), IoErrorKind::NotFound);
    EXPECT_EQ((*results)[4097].failure().kind<IoErrorKind>(), IoErrorKind::NotFound);
}

TEST(RemoteProtocol, ReadRepliesAreChecked)
{
    auto final_reply = [](std::string data, std::string tail) {
        WireWriter out;
        out.bytes(data).raw(tail);
        return out.take();
    };
    {
        // The length 2 is given because the literal holds a zero byte, at which a plain conversion
        // to a string would stop. The end flag is valid, so the byte after it is what must be
        // refused.
        FakeHost host(
            answer_with(ReplyKind::Final, final_reply("abc", std::string("\x01\x00", 2))));
        EXPECT_EQ(remote_read(*host.connection, "/f", 0, 10).failure(),
                  payload_has_trailing_bytes());
    }
    {
        // 6 and 3 bytes make 9 where 8 were asked for. No final reply follows, so the client has
        // to notice the excess while it collects the partial ones.
        FakeHost host([](const Frame& frame, FrameWriter& out) {
            EXPECT_TRUE(out.write(129, frame.id, "123456").ok());
            EXPECT_TRUE(out.write(129, frame.id, "789").ok());
            return true;
        });
        EXPECT_EQ(IoError::from_failure(remote_read(*host.connection, "/f", 0, 8).failure()).text(),
                  "read returned more than requested");
    }
    {
        // Neither data nor the end flag means no progress; a loop that accepted this would ask for
        // the same bytes again and again.
        FakeHost host(answer_with(ReplyKind::Final, final_reply("", std::string(1, '\0'))));
        EXPECT_EQ(
            IoError::from_failure(remote_read_to_end(*host.connection, "/f", 100).failure()).text(),
            "empty read before the end");
    }
    {
        FakeHost host(answer_with(ReplyKind::Final, final_reply("", "\x01")));
        EXPECT_EQ(*remote_read_to_end(*host.connection, "/f", 100), "");
    }
    {
        // Partial data first, then the rest with the end flag.
        FakeHost host([&](const Frame& frame, FrameWriter& out) {
            EXPECT_TRUE(out.write(129, frame.id, "ab").ok());
            EXPECT_TRUE(out.write(128, frame.id, final_reply("cd", "\x01")).ok());
            return true;
        });
        IoResult<ReadChunk> chunk = remote_read(*host.connection, "/f", 0, 4);
        ASSERT_TRUE(chunk.ok());
        EXPECT_EQ(chunk->data, "abcd");
        EXPECT_TRUE(chunk->at_end);
    }
}

TEST(RemoteProtocol, ListingRepliesAreChecked)
{
    auto batch = [](std::uint8_t kind, std::string name) {
        WireWriter out;
        out.u32(1).u8(kind).bytes(name);
        return out.take();
    };
    struct Case {
        std::string partial;
        std::string final_payload;
        std::string error;
    };
    WireWriter empty_batch;
    empty_batch.u32(0);
    // An entry must name something directly inside the listed directory, which rules out the first
    // three names. The final payload must be empty, and a batch of 0 entries gives an empty
    // listing, not an error.
    for (const Case& c : {Case{batch(0, ".."), "", "invalid entry name"},
                          Case{batch(0, ""), "", "invalid entry name"},
                          Case{batch(0, "a/b"), "", "invalid entry name"},
                          Case{batch(9, "a"), "", "unknown file kind"},
                          Case{empty_batch.data(), "x", "payload has trailing bytes"},
                          Case{empty_batch.data(), "", ""}}) {
        SCOPED_TRACE(c.error);
        FakeHost host([&c](const Frame& frame, FrameWriter& out) {
            EXPECT_TRUE(out.write(129, frame.id, c.partial).ok());
            EXPECT_TRUE(out.write(128, frame.id, c.final_payload).ok());
            return true;
        });
        auto listed = remote_read_dir(*host.connection, "/d");
        if (c.error.empty())
            EXPECT_TRUE(listed.ok() && listed->empty());
        else
            EXPECT_EQ(listed.failure(), IoError(IoErrorKind::InvalidData, c.error));
    }
}

TEST(KeepAlive, PingsAndStallsOnlyWhileRequestsWait)
{
    using Clock = std::chrono::steady_clock;
    // The default timing applies: 5 s of silence before a ping, 20 s before a stall. The steps
    // share one state, so their order matters.
    KeepAliveTiming timing;
    Clock::time_point t0{};
    KeepAliveState state;
    EXPECT_EQ(keep_alive_step(state, false, t0, t0 + 60s, timing), KeepAliveAction::None);
    EXPECT_EQ(keep_alive_step(state, true, t0, t0 + 4s, timing), KeepAliveAction::None);
    EXPECT_EQ(keep_alive_step(state, true, t0, t0 + 5s, timing), KeepAliveAction::Ping);
    EXPECT_EQ(keep_alive_step(state, true, t0, t0 + 10s, timing), KeepAliveAction::Ping);
    // The stall is counted from the last frame at t0, not from the first ping at 5 s.
    EXPECT_EQ(keep_alive_step(state, true, t0, t0 + 20s, timing), KeepAliveAction::StallAndPing);
    // A frame after the ping answers it; the next ping waits for new silence.
    EXPECT_EQ(keep_alive_step(state, true, t0 + 21s, t0 + 22s, timing), KeepAliveAction::None);
    EXPECT_FALSE(state.ping_outstanding);
    EXPECT_EQ(keep_alive_step(state, true, t0 + 21s, t0 + 26s, timing), KeepAliveAction::Ping);
    // With no request waiting, the outstanding ping is dropped although no frame has answered it.
    EXPECT_EQ(keep_alive_step(state, false, t0 + 21s, t0 + 50s, timing), KeepAliveAction::None);
    EXPECT_FALSE(state.ping_outstanding);
}

TEST(Registry, LookupsAndDisconnects)
{
    RemoteTarget target = *parse_remote_target("registry-host");
    EXPECT_EQ(remote_host_os(target), HostOsKind::NoConnection);
    EXPECT_EQ(remote_conn_lookup(target).failure().kind<IoErrorKind>(), IoErrorKind::NotConnected);
    remote_disconnect(target);

    FakeHost first(silent());
    FakeHost second(silent());
    remote_conn_register(target, first.connection);
    EXPECT_TRUE(remote_is_connected(target));
    auto waiting = remote_send_request(first.shared(), Opcode::Ping, {});
    ASSERT_TRUE(waiting.ok());
    // Registering again replaces and shuts down the first connection.
    remote_conn_register(target, second.connection);
    // The test still holds a reference to the first connection, so only an explicit shut-down by
    // the registry can close this channel; without one, receive would keep waiting.
    EXPECT_FALSE(waiting->replies.receive().has_value());
    EXPECT_EQ(remote_conn_lookup(target)->get(), second.connection.get());
    remote_disconnect(target);
    EXPECT_FALSE(remote_is_connected(target));
    remote_wait_shutdowns();
}

} // namespace
} // namespace quorv::backend
