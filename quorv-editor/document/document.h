#pragma once

#include "quorv-backend/metadata.h"
#include "quorv-core/editing/document.h"
#include "quorv-core/result.h"
#include "quorv-core/text/columns.h"
#include "quorv-core/text/large_text.h"
#include "quorv-core/text/rope.h"
#include "quorv-editor/hex/hex_view.h"
#include "quorv-search/text_encoding.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::editor {

/// Why a tab shows a placeholder instead of text.
enum class UnsupportedTag : std::uint8_t {
    Image = 0,
    Workbook = 1,
    Docx = 2,
    Epub = 3,
    Pdf = 4,
    Media = 5,
    Binary = 6,
    TooLarge = 7,
    Unreadable = 8,
};

struct UnsupportedKind {
    UnsupportedTag tag = UnsupportedTag::Binary;
    /// Media, Binary, TooLarge: the file's size.
    std::uint64_t size = 0;
    /// Unreadable: why.
    std::optional<Failure> reason;
};

/// A rendered preview (image, table); defined by the component that renders it.
class RenderedPreview {
public:
    virtual ~RenderedPreview() = default;
};

/// The state of a preview render: not rendered yet, rendered, or failed with a text.
struct RenderState {
    enum class Kind : std::uint8_t {
        NotRendered = 0,
        Rendered = 1,
        Error = 2,
    };
    Kind kind = Kind::NotRendered;
    std::shared_ptr<const RenderedPreview> rendered;
    std::string error;
};

/// The table grid or table preview of a delimiter-separated text.
struct TableViewState {
    RenderState render;
    /// The document version the table was made for.
    std::uint64_t version = 0;
    std::uint64_t scroll_row = 0;
    std::uint64_t scroll_column = 0;
    std::uint64_t selected_row = 0;
    std::uint64_t selected_column = 0;
};

/// The rows a git log view has laid out; defined by the component that draws it.
class LogViewRows {
public:
    virtual ~LogViewRows() = default;
    /// Rows the view scrolls over: the entry count adjusted by the extent of the last laid-out
    /// entry, rounded up to a whole row.
    virtual std::uint64_t row_count() const = 0;
};

/// The state of a git log or file-history tab.
struct LogViewState {
    std::string query;
    std::string filter;
    /// Results of loads started under older generations are stale.
    std::uint64_t load_generation = 0;
    std::uint64_t detail_generation = 0;
    std::unique_ptr<LogViewRows> rows;
};

/// The view state of a diff tab, as the document operations see it.
class DiffViewState {
public:
    virtual ~DiffViewState() = default;
    /// Rows the view scrolls over.
    virtual std::uint64_t row_count() const = 0;
    /// The two display option bytes.
    virtual std::array<std::uint8_t, 2> options() const = 0;
    virtual void set_options(std::array<std::uint8_t, 2> options) = 0;
    /// The per-side display flags.
    virtual std::array<bool, 2> side_flags() const = 0;
    virtual void set_side_flags(std::array<bool, 2> flags) = 0;
    /// Whether the side (0 old, 1 new) has content.
    virtual bool side_has_content(int side) const = 0;
    /// The combined text of both sides, which is the document's text.
    virtual core::Rope combined_text() const = 0;
    /// Takes over, field by field, the old view's display settings, position, folded regions
    /// (same revision), still matching selected items and loaded media previews.
    virtual void carry_state_from(const DiffViewState& old) = 0;
    /// Forgets the position.
    virtual void reset_position() = 0;
    /// Moves to the first listed item.
    virtual void move_to_first_item() = 0;
    virtual void build_rows() = 0;
};

/// A shared, growing text shown in an output tab; no text while pending.
struct OutputContent {
    std::shared_ptr<const std::string> text;
    std::uint64_t length = 0;
};

/// The cached column layout of a delimiter-separated text.
struct ColumnLayoutCache {
    std::uint64_t version = 0;
    std::uint64_t tab_width = 0;
    std::shared_ptr<const core::CsvColumnLayout> layout;
};

/// The rectangular selection being dragged: its corners and what it last produced, so that
/// the next drag step continues the same block.
struct BlockSelection {
    std::uint64_t anchor_line = 0;
    DisplayColumn anchor_column;
    std::uint64_t head_line = 0;
    DisplayColumn head_column;
    core::SelRange selection;
    std::uint64_t version = 0;
};

/// One editor tab: the text core's record plus what the editor keeps about the file, its
/// encoding, its load, its view in its pane and the special views. Saved views for other panes,
/// Vim positions and the language-server state hang off the record as position carriers
/// (`PaneViews`, `VimPositions`, `DocLspState`).
struct Document : core::Document {
    /// The document waits for its file; the flags travel with its load request.
    bool load_pending = false;
    bool load_force = false;
    bool load_hex = false;
    bool load_allow_missing = false;

    bool language_chosen = false;
    /// `read_only` as it was when a rendered preview started.
    bool read_only_before_preview = false;
    /// The preview kind's editing view is on, or a rendered text preview is shown.
    bool live_mode = false;
    bool previewing = false;
    bool terminal_tab = false;
    /// Show delimiter-separated columns aligned.
    bool align_columns = true;

    /// The live view: it belongs to `view_pane`; the other panes' views are saved in the
    /// document's `PaneViews`.
    double scroll_top = 0.0;
    float scroll_x = 0.0F;
    std::optional<std::uint32_t> view_pane;
    /// Bumped when edits invalidate wrapped-row layouts.
    std::uint64_t layout_generation = 0;

    search::TextEncoding encoding;
    /// The encoding the user chose; travels with every load request.
    std::optional<search::TextEncoding> chosen_encoding;
    std::shared_ptr<const search::EscapeRecord> escape_record;
    /// For a large text read from a decoded copy: the file it was decoded from.
    std::shared_ptr<const core::OriginalFile> decoded_from;
    std::optional<backend::FileTime> disk_mtime;
    std::uint64_t disk_size = 0;
    /// The file on disk is not the version the document was based on.
    bool disk_conflict = false;

    std::optional<UnsupportedKind> unsupported;
    std::optional<RenderState> image_preview;
    std::unique_ptr<TableViewState> table_view;
    std::unique_ptr<HexView> hex_view;
    std::unique_ptr<DiffViewState> diff_view;
    std::unique_ptr<LogViewState> log_view;
    std::optional<OutputContent> output_view;
    std::optional<ColumnLayoutCache> column_layout_cache;
    /// The measured field widths behind the cached layout; dropped with it.
    std::optional<core::CsvWidthRecord> column_cache_extra;
    std::optional<BlockSelection> block_selection;
    /// A read-only tab's marker (its special title) while a save-as is under way, and whether
    /// its text was empty then.
    std::optional<std::string> read_only_tab_stash;
    bool save_as_text_empty = false;
};

/// The id of a document made for one-off use outside any set.
inline constexpr std::uint64_t detached_document_id = ~0ULL;

Document doc_new(std::uint64_t id, core::Rope rope);
/// An empty, read-only document waiting for the file at `path` (already normalised).
Document doc_new_for_path(std::uint64_t id, std::string path);
/// Puts `replacement` in the slot of `slot` (same id expected): the version moves past both,
/// and the alias path, a chosen language, the locks, column alignment and pane views carry
/// over.
void doc_replace(Document& slot, Document replacement);
void doc_set_path(Document& doc, std::string path);
/// Sets the language the user chose; returns to the source view when the preview kind
/// changes.
void doc_set_language(Document& doc, core::EditLanguage language);
/// Detects the language from the file name and sets it as not chosen by the user.
void doc_detect_language(Document& doc, std::string_view file_name);
/// The language of a file name; plain text when none is known.
core::EditLanguage language_for_file_name(std::string_view file_name);
void doc_set_align_columns(Document& doc, bool align);

/// The tab title: the special title, the file name, the custom name, or "untitled".
std::string doc_title(const Document& doc);
/// Why a read-only document is read-only (a message id), or none when it is not.
std::optional<Failure> doc_read_only_reason(const Document& doc);
/// The reason, else the user's lock, else the window's read-only setting.
std::optional<Failure> doc_read_only_message(const Document& doc);
/// Columns of one indentation step.
std::uint64_t doc_indent_width(const Document& doc, std::uint64_t default_tab_width);
/// The tab display width: the user's choice, else .editorconfig, else the default.
std::uint64_t doc_tab_width(const core::Document& doc, std::uint64_t default_tab_width);

} // namespace quorv::editor
