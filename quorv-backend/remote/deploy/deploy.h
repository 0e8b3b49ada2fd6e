#pragma once

#include "quorv-backend/io_error.h"
#include "quorv-backend/remote/process_command.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The deploy handshake's command lines and host scripts. The scripts report in "quorv:" status
// lines, ask for the server program when the host has no copy whose SHA-256 matches the
// build's digest, install it under ".quorv-server" and then become the server.

namespace quorv::backend {

/// Gives the program's bytes, or an error, when a host asks for the build.
using ServerBuildLoader = std::function<IoResult<std::string>()>;

/// One build of the server program offered to hosts.
struct ServerBuild {
    /// Operating system name, "-" and machine name as the scripts compute it ("Linux-x86_64").
    std::string system;
    /// Lowercase hexadecimal SHA-256 of the program; names its install folder on the host.
    std::string digest;
    ServerBuildLoader loader;
    std::uint64_t size = 0;
};

/// The lowercase hexadecimal SHA-256 of `bytes`.
std::string sha256_hex(std::string_view bytes);

/// A build for `system` from a program file: its digest and size now, its bytes when asked
/// (a file that changed since then fails to load rather than going out under the old digest).
IoResult<ServerBuild> server_build_from_file(const std::filesystem::path& program,
                                             std::string system);

/// "sh" "-s" "--", the folder, then system, digest and size of every build. The folder must be
/// empty or made of ASCII letters, digits and "._/~+-", not starting with "-"; systems look
/// like "Linux-x86_64"; digests are lowercase hexadecimal. Kind invalid input otherwise.
IoResult<std::vector<std::string>> remote_deploy_command(std::string_view folder,
                                                         const std::vector<ServerBuild>& builds);

/// Appends the host, "--" and the probe command line: an echo that tells cmd, PowerShell and
/// POSIX login shells apart, then sh reading the POSIX script (every word after "sh" "-s" "--"
/// single-quoted).
void remote_deploy_probe_args(ProcessCommand& ssh, const std::string& host,
                              const std::vector<std::string>& deploy_words);

/// Appends the host, "--" and the PowerShell command line carrying the encoded script.
void remote_deploy_powershell_args(ProcessCommand& ssh, const std::string& host,
                                   const std::vector<ServerBuild>& builds);

/// The PowerShell build table entries: one per build whose system begins with "Windows-".
std::vector<std::string> windows_build_entries(const std::vector<ServerBuild>& builds);

/// The POSIX script as the single line written to sh's standard input (without line feed).
std::string deploy_posix_script();

/// The PowerShell script with the install folder and the build table filled in.
std::string deploy_powershell_script(const std::vector<ServerBuild>& builds);

/// A word quoted for a POSIX shell: in single quotes, a quote written as '\''.
std::string posix_quote(std::string_view word);

/// Standard Base64 (RFC 4648, padded).
std::string base64_encode(std::string_view bytes);

/// The UTF-16 little-endian bytes of UTF-8 text (invalid sequences become U+FFFD).
std::string utf16le_bytes(std::string_view text);

} // namespace quorv::backend
