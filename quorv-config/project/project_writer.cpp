/*
 * Turns a window's folder list into JSON and puts it into a project file, touching as little of
 * the existing text as it can. The save reads the file, stops early when the stored folders match
 * the wanted ones, then builds records that carry over stored names and renders them as one array.
 * A missing file is written whole; in an existing one, the scanner finds the byte range of the old
 * array, or the root brace to insert after. Parsing settles whether the text is acceptable, and
 * the scanner, which reports no syntax errors, runs after that check.
 */
#include "quorv-config/project/project_writer.h"

#include "quorv-backend/fs/local.h"
#include "quorv-backend/target.h"
#include "quorv-config/atomic_write.h"
#include "quorv-config/json.h"
#include "quorv-config/project/project_files.h"
#include "quorv-core/text/utf8.h"

#include <vector>

namespace quorv::config {
namespace {

/// A comment-aware walk over the raw text, accepting what the lenient reader accepts, to find
/// where the value of the root's "folders" member starts and ends.
class MemberScan {
public:
    // Keeps a view, not a copy: the text must outlive the scan, and editing it makes both the view
    // and the spans found earlier stale.
    explicit MemberScan(std::string_view text)
        : m_text(text)
    {
    }

    // Byte offsets into the text, half open: `end` is one past the value's last byte.
    struct Span {
        std::size_t begin;
        std::size_t end;
    };

    /// The position of the root object's "{", past leading blanks and comments.
    std::optional<std::size_t> root_brace()
    {
        // Starts over from the front, so the call also works after a member search has left the
        // position deep in the text.
        m_pos = 0;
        skip_blank(false);
        if (m_pos >= m_text.size() || m_text[m_pos] != '{')
            return std::nullopt;
        return m_pos;
    }

    // Steps through the root's members one by one, scanning over each value without interpreting
    // it, until a name matches. Names inside nested objects are not considered, because a nested
    // object is passed over as part of its member's value.
    std::optional<Span> find_root_member(std::string_view wanted)
    {
        if (!root_brace() || !take('{'))
            return std::nullopt;
        for (;;) {
            // Commas count as blanks here, so a trailing comma before the closing brace does no
            // harm. At that brace the next character is not a quote, and the search ends with no
            // result.
            skip_blank(true);
            if (m_pos >= m_text.size() || m_text[m_pos] != '"')
                return std::nullopt;
            // The name starts after its opening quote, and the position later rests after the
            // closing one, hence the extra 1 in the length. In {"x": 1} the name begins at 2 and
            // the position ends at 4, giving length 4 - 1 - 2 = 1.
            const std::size_t name_begin = ++m_pos;
            skip_string_body();
            const std::string_view name = m_text.substr(name_begin, m_pos - 1 - name_begin);
            skip_blank(false);
            if (!take(':'))
                return std::nullopt;
            skip_blank(false);
            const Span value = scan_value();
            if (name == wanted)
                return value;
        }
    }

private:
    bool take(char c)
    {
        if (m_pos >= m_text.size() || m_text[m_pos] != c)
            return false;
        ++m_pos;
        return true;
    }

    /// Skips a comment at the position; false when there is none.
    bool skip_comment()
    {
        if (m_text.substr(m_pos).starts_with("//")) {
            // Stops on the newline itself, which the callers then skip as a blank. A comment on
            // the last line runs to the end of the text.
            const std::size_t end = m_text.find('\n', m_pos);
            m_pos = end == std::string_view::npos ? m_text.size() : end;
            return true;
        }
        if (m_text.substr(m_pos).starts_with("/*")) {
            const std::size_t end = m_text.find("*/", m_pos + 2);
            m_pos = end == std::string_view::npos ? m_text.size() : end + 2;
            return true;
        }
        return false;
    }

    void skip_blank(bool commas)
    {
        // Blanks and comments may alternate in any number, so the loop goes on until neither is
        // found at the position.
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || (commas && c == ','))
                ++m_pos;
            else if (!skip_comment())
                return;
        }
    }

    /// From just after an opening quote to just after the closing one.
    void skip_string_body()
    {
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos++];
            if (c == '\\')
                ++m_pos;
            else if (c == '"')
                return;
        }
        // A backslash as the last byte moves the position one past the end; later substr calls
        // need it back within the text.
        m_pos = std::min(m_pos, m_text.size());
    }

    // Finds the value's extent by counting brackets. `last` moves only past characters that belong
    // to the value, so blanks and comments between it and the next comma stay outside the span and
    // survive a replacement.
    Span scan_value()
    {
        const std::size_t begin = m_pos;
        std::size_t last = begin;
        int level = 0;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || skip_comment()) {
                // `c` was read before the comment test. After a skipped comment it still holds the
                // slash and the position has already moved, so just a real blank advances by one
                // here.
                if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
                    ++m_pos;
                continue;
            }
            // At level 0 a comma ends the member and a "}" closes the root object. Inside brackets
            // both belong to the value, as the comma in [1, 2] does.
            if (level == 0 && (c == ',' || c == '}'))
                break;
            // Steps over the character first, because the string skipper expects to start behind
            // the opening quote. Brackets inside strings therefore never reach the level count.
            ++m_pos;
            if (c == '"')
                skip_string_body();
            else if (c == '[' || c == '{')
                ++level;
            else if (c == ']' || c == '}')
                --level;
            last = m_pos;
        }
        return {begin, last};
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

std::string lossy_component(const std::filesystem::path& component)
{
    return backend::lossy_utf8(component.native());
}

/// The folder as written relative to the project file's directory, "/" between components.
std::string relative_text(const std::filesystem::path& folder, const std::filesystem::path& base)
{
    std::vector<std::filesystem::path> base_parts(base.begin(), base.end());
    std::vector<std::filesystem::path> folder_parts(folder.begin(), folder.end());
    // A trailing slash yields an empty last component. Left in, the base "/a/" would count one
    // level too many, and "/a/b" would come out as "../b" instead of "b".
    std::erase_if(base_parts, [](const auto& p) { return p.empty(); });
    std::erase_if(folder_parts, [](const auto& p) { return p.empty(); });
    const auto joined = [](auto begin, auto end) {
        std::string text;
        for (auto it = begin; it != end; ++it) {
            // The root component is itself "/", so no second slash may follow it.
            if (!text.empty() && text.back() != '/')
                text += '/';
            text += lossy_component(*it);
        }
        return text;
    };
    // Without a shared first component no relative path exists, so the folder is written as given.
    // This also covers a project file named without a directory.
    if (base_parts.empty() || folder_parts.empty() || base_parts[0] != folder_parts[0])
        return joined(folder_parts.begin(), folder_parts.end());
    // Compares components as written, without asking the disk. For base /t/p and folder /t/q the
    // common part is "/" and "t", the one base component left gives "..", and the rest is "q":
    // "../q". Identical paths leave nothing, which becomes ".".
    std::size_t common = 0;
    while (common < base_parts.size() && common < folder_parts.size() &&
           base_parts[common] == folder_parts[common])
        ++common;
    std::string text;
    for (std::size_t i = common; i < base_parts.size(); ++i)
        text += text.empty() ? ".." : "/..";
    const std::string rest =
        joined(folder_parts.begin() + static_cast<std::ptrdiff_t>(common), folder_parts.end());
    if (!rest.empty())
        text += text.empty() ? rest : "/" + rest;
    return text.empty() ? "." : text;
}

// Sets `failed` on error but never clears it, so one flag can serve several calls. The path
// returned after an error is empty and must not be compared.
std::filesystem::path comparable(const std::filesystem::path& path, bool& failed)
{
    if (backend::path_is_remote(path))
        return path;
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::canonical(path, error);
    if (error)
        failed = true;
    return canonical;
}

} // namespace

std::string project_folders_json(std::span<const ProjectFolderRecord> records)
{
    // The opening bracket has no indent since it follows the member name on the same line. The
    // fixed indents of 8 and 4 fit a member indented by 4.
    std::string text = "[\n";
    for (std::size_t i = 0; i < records.size(); ++i) {
        const ProjectFolderRecord& record = records[i];
        text += "        { ";
        if (record.host) {
            text += "\"host\": ";
            json_write_string(*record.host, text);
            text += ", ";
        }
        text += "\"path\": ";
        json_write_string(record.path, text);
        if (record.name) {
            text += ", \"name\": ";
            json_write_string(*record.name, text);
        }
        text += " }";
        if (i + 1 < records.size())
            text += ",\n";
    }
    text += "\n    ]";
    return text;
}

bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b)
{
    bool failed = false;
    const std::filesystem::path left = comparable(a, failed);
    const std::filesystem::path right = comparable(b, failed);
    // Must come before the comparison below: two folders that cannot be resolved both yield empty
    // paths and would otherwise count as the same.
    if (failed)
        return a == b;
    return left == right;
}

Result<bool> project_folders_save(const std::filesystem::path& project_file,
                                  std::span<const std::filesystem::path> folders)
{
    const std::filesystem::path base = project_file.parent_path();
    std::optional<std::string> existing;
    Result<std::string> read = backend::local_read_file(project_file);
    if (read.ok()) {
        if (!core::utf8_is_valid(read.value()))
            return backend::IoError(backend::IoErrorKind::InvalidData).to_failure();
        existing = std::move(read).value();
    } else if (!backend::io_error_is_missing(read.failure())) {
        // A missing file is the one read failure that leads on to creating it. After any other,
        // writing could replace content that was never seen.
        return read.failure();
    }

    std::vector<ProjectFolder> stored;
    if (existing) {
        stored = project_folders_from_json(*existing, base).value_or(std::vector<ProjectFolder>{});
        // An empty stored list never counts as unchanged. It may also stand for text that could
        // not be read as folders, which has to reach the object check below. Order matters too:
        // the same folders in another order are a change.
        bool unchanged = !stored.empty() && stored.size() == folders.size();
        for (std::size_t i = 0; unchanged && i < folders.size(); ++i)
            unchanged = same_folder(stored[i].path, folders[i]);
        if (unchanged)
            return false;
    }

    std::vector<ProjectFolderRecord> records;
    for (const std::filesystem::path& folder : folders) {
        ProjectFolderRecord record;
        for (const ProjectFolder& old : stored) {
            // Entries without a name are passed over, so an unnamed duplicate does not hide a
            // named one further on.
            if (old.name && same_folder(old.path, folder)) {
                record.name = old.name;
                break;
            }
        }
        if (std::optional<backend::RemoteSplit> split = backend::remote_path_split(folder)) {
            record.host = split->target.text();
            record.path = split->host_path;
        } else {
            record.path = relative_text(folder, base);
        }
        records.push_back(std::move(record));
    }
    const std::string list = project_folders_json(records);

    std::string text;
    if (!existing) {
        text = "{\n    \"folders\": " + list + "\n}\n";
    } else {
        // A text whose root is not an object has no place for the member; refuse it rather
        // than write something that is no project file.
        const std::optional<JsonParsed> parsed = json_parse_bytes(*existing);
        if (!parsed || parsed->value.find_object() == nullptr)
            return backend::IoError(backend::IoErrorKind::InvalidData).to_failure();
        // The scanner must look at the very string being edited, and it is not used again once
        // that string has changed.
        text = *existing;
        MemberScan scan(text);
        if (std::optional<MemberScan::Span> span = scan.find_root_member("folders")) {
            text.replace(span->begin, span->end - span->begin, list);
        } else {
            // The lenient reader accepted an object, so its "{" follows blanks and comments.
            const std::size_t brace = scan.root_brace().value_or(0);
            // Inserts directly behind the brace, leaving what followed it in place. The comma is
            // left out when "}" comes next: {} gets none, while {"x": 1} continues as ],"x": 1}. A
            // comment before the "}" does lead to a comma, which the lenient reader accepts as
            // trailing.
            std::string insert = "\n    \"folders\": " + list;
            const std::size_t after = text.find_first_not_of(" \t\r\n", brace + 1);
            if (after == std::string::npos || text[after] != '}')
                insert += ",";
            text.insert(brace + 1, insert);
        }
    }
    QUORV_TRY_VOID(atomic_write_file(project_file, text));
    return true;
}

} // namespace quorv::config
