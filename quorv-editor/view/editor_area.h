#pragma once

#include "quorv-core/result.h"
#include "quorv-editor/document/document.h"
#include "quorv-editor/view/hex_painter.h"
#include "quorv-editor/view/text_area.h"
#include "quorv-editor/view/view_style.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What the editor area of a pane shows each frame: the welcome page, a placeholder card, one of
// the views other modules paint, or the document's text.
namespace quorv::editor {

/// The buttons of placeholder cards and what a click asks for.
enum class PlaceholderAction : std::uint8_t {
    OpenAnyway = 0,
    ShowHex = 1,
    Retry = 2,
    OpenWithDefaultApp = 3,
    RevealInFolder = 4,
    ShowSource = 5,
    OpenInBrowser = 6,
    InstallFfmpeg = 7,
};

/// The message id of a button's label.
std::string_view placeholder_label_id(PlaceholderAction action);

/// A clickable rectangle of a placeholder card.
struct PlaceholderRegion {
    LogicalRect rect;
    PlaceholderAction action = PlaceholderAction::Retry;
};

/// A clickable welcome row and the command it runs.
struct WelcomeRegion {
    LogicalRect rect;
    std::uint32_t command = 0;
};

/// One row of the welcome page: label id, icon selector, command and the command's title id.
struct WelcomeEntry {
    std::string_view label_id;
    std::uint8_t icon = 0;
    std::uint32_t command = 0;
    std::string_view command_title_id;
};
/// The welcome rows in display order.
std::span<const WelcomeEntry> welcome_entries();

/// Resolves message ids to text in the user's language; supplied by the caller (libraries do
/// not look up text themselves).
using MessageLookup =
    std::function<std::string(std::string_view id, std::span<const FailureArg> args)>;
/// The shortcut label of a command, when it has a key binding.
using ShortcutLookup = std::function<std::optional<std::string>(std::uint32_t command)>;
/// Whether a command can run in the window; the welcome rows of the others are left out.
using CommandOffered = std::function<bool(std::uint32_t command)>;

/// The views of other modules that the area hands itself to; each answers whether it painted.
enum class AreaView : std::uint8_t {
    StartPage,
    ImagePreview,
    DocumentPreview,
    MediaView,
    TablePreview,
    DiffView,
    LogView,
    HexView,
};
using AreaViewPainter = std::function<bool(AreaView view, vorn::render::Canvas& canvas,
                                           const LogicalRect& area, const Document* doc)>;

/// The window state the area reads besides the active document.
struct EditorAreaState {
    bool workspace_open = false;
    bool session_restore_pending = false;
    /// The active document's read progress, when the read knows its total size.
    std::optional<float> read_fraction;
    /// Buttons that hand the file to the desktop are offered (not for remote files without a
    /// local copy).
    bool local_file = true;
    /// The hovered welcome command and placeholder button.
    std::optional<std::uint32_t> hovered_command;
    std::optional<PlaceholderAction> hovered_button;
};

/// Everything `paint_editor_area` reads.
struct EditorAreaInput {
    TextAreaRects rects;
    /// The active document; null without an active tab.
    Document* doc = nullptr;
    EditorAreaState state;
    EditorPaneView pane;
    const EditorViewOptions* options = nullptr;
    const EditorColours* colours = nullptr;
    const EditorMetrics* metrics = nullptr;
    EditorViewCache* cache = nullptr;
    LineColourSource* line_colours = nullptr;
    MessageLookup messages;
    ShortcutLookup shortcuts;
    /// Null: every welcome row is shown.
    CommandOffered command_offered;
    /// Null: those views paint nothing.
    AreaViewPainter views;
};

/// What the area leaves for pointer input.
struct EditorAreaOutput {
    std::vector<WelcomeRegion> welcome;
    std::vector<PlaceholderRegion> placeholders;
    EditorPaintOutput text;
    /// The hex view's scrollbar, for the caller to draw, when the area showed a hex view.
    std::optional<HexScrollbar> hex_scrollbar;
};

/// Paints the editor area of a pane. Event-loop thread.
EditorAreaOutput paint_editor_area(vorn::render::Canvas& canvas, const EditorAreaInput& input);

/// The buttons of a document that cannot be shown as text; desktop hand-offs only for a local
/// file.
std::vector<PlaceholderAction> unsupported_buttons(const UnsupportedKind& kind, bool local_file);

/// A placeholder card over the area: the message, an optional progress bar (0 to 1) and the
/// buttons, centred. Appends the buttons' regions.
void paint_placeholder_card(vorn::render::Canvas& canvas, const LogicalRect& area,
                            const EditorColours& colours, const EditorMetrics& metrics,
                            std::string_view message, std::optional<float> progress,
                            std::span<const std::pair<PlaceholderAction, std::string>> buttons,
                            std::optional<PlaceholderAction> hovered,
                            std::vector<PlaceholderRegion>& regions);

/// Outgoing and incoming weights of the start-page cross-fade at progress t.
std::pair<float, float> crossfade_weights(float t);

} // namespace quorv::editor
