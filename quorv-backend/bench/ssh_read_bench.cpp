/*
 * Compares reading a file through quorv-server over ssh with a plain ssh cat of it. A local sshd
 * is started first, then the server is deployed and connected through it, and the connection is
 * registered under the sshd's target so that remote paths naming that target reach it. Both sides
 * read the same temporary file, which is removed at the end.
 */
#include "quorv-backend/bench/bench_server.h"
#include "quorv-backend/fs/open.h"
#include "quorv-backend/remote/deploy/connect.h"
#include "quorv-backend/remote/ssh.h"
#include "quorv-backend/testing/sshd.h"

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <vector>

namespace quorv::backend {
namespace {

constexpr std::size_t file_size = std::size_t{256} << 20;

// Returns null when the build cannot be loaded, no deploy command can be made or the attempt does
// not end connected.
std::shared_ptr<RemoteConnection> connect_over_ssh(const testing::SshdFixture& sshd)
{
    IoResult<ServerBuild> build =
        server_build_from_file(QUORV_SERVER_PATH, testing::local_system_name());
    if (!build.ok())
        return nullptr;
    std::vector<ServerBuild> builds{std::move(build).value()};
    ProcessCommand ssh = ssh_command_args(sshd.target(), ssh_config_lookup(sshd.target()));
    auto words = remote_deploy_command("", builds);
    if (!words.ok())
        return nullptr;
    // Completes the ssh command with the deploy words, so it must come before the connection
    // attempt.
    remote_deploy_probe_args(ssh, remote_target_host(sshd.target()), *words);
    ConnectOutcome outcome = remote_connect_attempt(ssh, builds, std::make_shared<ConnectAttempt>(),
                                                    nullptr, HostOsKind::Posix);
    auto* connected = std::get_if<connect_outcome::Connected>(&outcome);
    return connected ? connected->connection : nullptr;
}

// Reading a 256 MiB file through quorv-server over ssh on loopback, 1 MiB per request, next to
// `ssh host cat file > /dev/null` of the same file. The ratio of the two throughputs is reported.
void ReadOverSshNextToCat(benchmark::State& state)
{
    auto sshd = testing::SshdFixture::start();
    if (!sshd.ok()) {
        state.SkipWithError(sshd.failure().describe().c_str());
        return;
    }
    std::filesystem::path file = bench::make_file("quorv-bench-ssh.bin", file_size);
    ::chmod(file.c_str(), 0644);
    auto connection = connect_over_ssh(**sshd);
    if (!connection) {
        state.SkipWithError("cannot connect over ssh");
        return;
    }
    remote_conn_register((*sshd)->target(), connection);
    std::string cat = "ssh -p " + std::to_string(*remote_target_port((*sshd)->target())) + " " +
                      remote_target_host((*sshd)->target()) + " cat " + file.string() +
                      " > /dev/null";
    // The faster of two runs, so that a slow first read does not flatter the server.
    double cat_seconds = std::min(bench::time_command(cat), bench::time_command(cat));
    std::filesystem::path remote = remote_path_build((*sshd)->target().text(), file.native());
    double mine = bench::time_reads_to_end(state, remote, file_size);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
    // Zero means that no read finished, and the divisions below need a real time.
    if (mine > 0) {
        // For 256 MiB, a cat of 0.5 s gives 512 MiB/s and a read of 1 s gives 256, a ratio of 0.5.
        double mib = static_cast<double>(file_size >> 20);
        state.counters["ssh_cat_MiB_per_s"] = mib / cat_seconds;
        state.counters["server_MiB_per_s"] = mib / mine;
        state.counters["throughput_ratio"] = cat_seconds / mine;
    }
    // Gives up this function's own reference before the connections are shut down.
    connection.reset();
    bench::stop_server();
    std::filesystem::remove(file);
}
BENCHMARK(ReadOverSshNextToCat)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
} // namespace quorv::backend
