/*
 * Turns server builds into the two ssh command lines that reach a host, one starting sh and one
 * starting PowerShell. remote_deploy_command checks and lists the words, and
 * remote_deploy_probe_args then quotes those from index 3 on for the remote shell. The PowerShell
 * path takes the builds themselves, fills the markers of an embedded script and passes it as
 * Base64 of UTF-16LE. A build made from a file carries digest and size at once, while its loader
 * reads the bytes again on demand. No process is started here and no state is shared between
 * calls.
 */
#include "quorv-backend/remote/deploy/deploy.h"

#include "quorv-backend/remote/deploy/deploy_resources.h"
#include "quorv-backend/target.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sodium.h>

namespace quorv::backend {

namespace {

// Compares ranges directly instead of using std::isalnum, so the locale has no say and a negative
// char is simply refused.
bool ascii_alnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Words that no cmd, PowerShell or POSIX command line treats as anything but text. A leading
// "-" would make the host script's commands take the folder for an option.
bool valid_folder(std::string_view folder)
{
    if (folder.starts_with('-'))
        return false;
    // An empty folder skips this loop and is accepted.
    for (char c : folder) {
        if (!ascii_alnum(c) && c != '.' && c != '_' && c != '/' && c != '~' && c != '+' && c != '-')
            return false;
    }
    return true;
}

// Exempts only the first dash: "Linux-x86_64" has it at index 5 with text on both sides and
// passes, "Linux-" fails the length test, and a second dash fails in the loop.
bool valid_system(std::string_view system)
{
    std::size_t dash = system.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == system.size())
        return false;
    for (std::size_t i = 0; i < system.size(); ++i) {
        char c = system[i];
        if (i != dash && !ascii_alnum(c) && c != '_')
            return false;
    }
    return true;
}

bool valid_digest(std::string_view digest)
{
    // sha256_hex returns an empty string when libsodium cannot start, and this check keeps such a
    // digest out of a command line. Length is otherwise not checked.
    if (digest.empty())
        return false;
    for (char c : digest) {
        if (!(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'f'))
            return false;
    }
    return true;
}

// Inside PowerShell single quotes only the quote itself needs escaping, by doubling: it's becomes
// 'it''s', while $ stays literal.
std::string powershell_quote(std::string_view text)
{
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

void replace_all(std::string& text, std::string_view from, std::string_view to)
{
    // The search resumes behind the inserted text, so a replacement that contains the marker is
    // not expanded again. The marker must not be empty, as an empty one matches at every position.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

IoResult<std::string> read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A stream need not set errno when opening fails; ENOENT then keeps the error from carrying
    // code 0.
    if (!in)
        return IoError::from_errno(errno ? errno : ENOENT);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return IoError(IoErrorKind::InputOutput);
    return bytes;
}

} // namespace

std::string sha256_hex(std::string_view bytes)
{
    // Idempotent and thread-safe; picks the implementation for this processor.
    if (sodium_init() < 0)
        return {};
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    // Two digits per byte, high half first, so 0xA7 adds "a7" and the whole digest gives 64
    // characters.
    for (unsigned char byte : digest) {
        out += hex[byte >> 4];
        out += hex[byte & 15];
    }
    return out;
}

IoResult<ServerBuild> server_build_from_file(const std::filesystem::path& program,
                                             std::string system)
{
    QUORV_TRY(std::string bytes, read_file(program));
    std::string digest = sha256_hex(bytes);
    ServerBuild build;
    build.system = std::move(system);
    build.digest = digest;
    build.size = bytes.size();
    // Path and digest are captured by value because the loader outlives this call.
    build.loader = [program, digest]() -> IoResult<std::string> {
        QUORV_TRY(std::string now, read_file(program));
        // The bytes that were hashed are the ones returned, so a change to the file after this
        // read has no effect on them.
        if (sha256_hex(now) != digest)
            return IoError(IoErrorKind::InvalidData, "the server program changed on disk");
        return now;
    };
    return build;
}

IoResult<std::vector<std::string>> remote_deploy_command(std::string_view folder,
                                                         const std::vector<ServerBuild>& builds)
{
    if (!valid_folder(folder))
        return IoError(IoErrorKind::InvalidInput, "server directory has unsupported characters");
    // Three fixed words put the folder at index 3, and each build adds three more, so one build
    // gives seven words. remote_deploy_probe_args depends on this layout.
    std::vector<std::string> words{"sh", "-s", "--", std::string(folder)};
    for (const ServerBuild& build : builds) {
        if (!valid_system(build.system))
            return IoError(IoErrorKind::InvalidInput, "system name has unsupported characters");
        if (!valid_digest(build.digest))
            return IoError(IoErrorKind::InvalidInput, "digest is not lowercase hexadecimal");
        words.push_back(build.system);
        words.push_back(build.digest);
        words.push_back(std::to_string(build.size));
    }
    return words;
}

// Closes the string, adds an escaped quote and opens a new string, so it's becomes 'it'\''s'. An
// empty word becomes '' and still counts as an argument, which keeps an empty folder from shifting
// the words behind it.
std::string posix_quote(std::string_view word)
{
    std::string out = "'";
    for (char c : word) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

void remote_deploy_probe_args(ProcessCommand& ssh, const std::string& host,
                              const std::vector<std::string>& deploy_words)
{
    // Only cmd expands %OS%, and it does not split at the semicolon, so it echoes the rest of the
    // line. PowerShell and POSIX shells end the echo there and go on to sh; PowerShell prints the
    // two words on separate lines, a POSIX shell on one.
    ssh.args.insert(ssh.args.end(),
                    {host, "--", "echo", "quorv:os=%OS%", "quorv:ps;", "sh", "-s", "--"});
    // ssh joins its arguments with spaces and the remote shell splits them again, so quoting has
    // to happen here.
    for (std::size_t i = 3; i < deploy_words.size(); ++i)
        ssh.args.push_back(posix_quote(deploy_words[i]));
}

std::vector<std::string> windows_build_entries(const std::vector<ServerBuild>& builds)
{
    std::vector<std::string> entries;
    for (const ServerBuild& build : builds) {
        if (!build.system.starts_with("Windows-"))
            continue;
        // An entry reads 'Windows-x86_64'=@('ab12',1024), with the size left unquoted so that
        // PowerShell sees a number.
        entries.push_back(powershell_quote(build.system) + "=@(" + powershell_quote(build.digest) +
                          "," + std::to_string(build.size) + ")");
    }
    return entries;
}

std::string deploy_posix_script()
{
    std::string script(deploy_resource("deploy.sh"));
    // Joining the lines means the script must end its commands with semicolons where needed, and a
    // # comment in it would swallow everything behind it.
    replace_all(script, "\n", " ");
    while (!script.empty() && script.back() == ' ')
        script.pop_back();
    return script;
}

std::string deploy_powershell_script(const std::vector<ServerBuild>& builds)
{
    std::string script(deploy_resource("deploy.ps1"));
    // The expression is evaluated on the host, so $HOME is the remote user's. It goes in before
    // the build table, whose text is therefore not searched for this marker.
    replace_all(script, "@DIR@", "(Join-Path $HOME '.quorv-server')");
    std::string table;
    for (const std::string& entry : windows_build_entries(builds)) {
        if (!table.empty())
            table += ';';
        table += entry;
    }
    replace_all(script, "@PROGRAMS@", table);
    return script;
}

void remote_deploy_powershell_args(ProcessCommand& ssh, const std::string& host,
                                   const std::vector<ServerBuild>& builds)
{
    // -EncodedCommand takes Base64 of UTF-16LE text. The encoded form holds no spaces or quotes,
    // so it stays one argument on the remote command line.
    std::string encoded = base64_encode(utf16le_bytes(deploy_powershell_script(builds)));
    ssh.args.insert(ssh.args.end(), {host, "--", "powershell", "-NoLogo", "-NoProfile",
                                     "-NonInteractive", "-InputFormat", "None", "-ExecutionPolicy",
                                     "Bypass", "-EncodedCommand", encoded});
}

std::string base64_encode(std::string_view bytes)
{
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    auto at = [&bytes](std::size_t index) {
        // Going through unsigned char stops a byte from 0x80 up from being sign-extended into the
        // neighbouring bits of the group.
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[index]));
    };
    // Three bytes make 24 bits, read as four six-bit indexes from the top: "Man" is 0x4D616E,
    // giving 19, 22, 5, 46 and thus "TWFu".
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t group = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        for (int shift = 18; shift >= 0; shift -= 6)
            out += alphabet[(group >> shift) & 63];
    }
    // One or two bytes may remain, padded with zero bits and "=": "M" becomes "TQ==" and "Ma"
    // becomes "TWE=".
    std::size_t left = bytes.size() - i;
    if (left > 0) {
        std::uint32_t group = at(i) << 16 | (left == 2 ? at(i + 1) << 8 : 0);
        out += alphabet[(group >> 18) & 63];
        out += alphabet[(group >> 12) & 63];
        out += left == 2 ? alphabet[(group >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string utf16le_bytes(std::string_view text)
{
    // Must come first: the loop takes lengths from lead bytes and reads the following bytes
    // without a bounds check, so it needs complete sequences.
    std::string valid = lossy_utf8(text);
    std::string out;
    auto unit = [&out](std::uint32_t value) {
        out += static_cast<char>(value & 0xFF);
        out += static_cast<char>(value >> 8);
    };
    for (std::size_t i = 0; i < valid.size();) {
        auto byte = static_cast<unsigned char>(valid[i]);
        std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        std::uint32_t code = length == 1   ? byte
                             : length == 2 ? byte & 0x1F
                             : length == 3 ? byte & 0x0F
                                           : byte & 0x07;
        for (std::size_t k = 1; k < length; ++k)
            code = code << 6 | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
        i += length;
        // Code points above 0xFFFF need a surrogate pair: U+1F600 leaves 0xF600, which splits into
        // 0xD83D and 0xDE00, written as 3D D8 00 DE.
        if (code >= 0x10000) {
            code -= 0x10000;
            unit(0xD800 | (code >> 10));
            unit(0xDC00 | (code & 0x3FF));
        } else {
            unit(code);
        }
    }
    return out;
}

} // namespace quorv::backend
