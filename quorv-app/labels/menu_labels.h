#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

// The labels of context-menu rows and of the entries of choice lists (settings, git menus,
// encodings): one lookup from an action tag and its payload to the text shown, in the current
// UI language. Label functions never fail: an unknown code or an index past its list gives the
// empty text. Texts come from per-message caches, so painting may call them freely.
namespace quorv::app {

/// The highest action tag.
inline constexpr std::uint16_t menu_action_last_tag = 304;

/// What a menu row does: its tag (0 to 304) and a payload whose form depends on the tag.
struct MenuAction {
    /// No payload.
    struct None {
        friend bool operator==(None, None) = default;
    };
    /// A flag or a small code.
    struct Code {
        std::uint8_t value = 0;
        friend bool operator==(Code, Code) = default;
    };
    struct Number {
        std::int32_t value = 0;
        friend bool operator==(Number, Number) = default;
    };
    struct Index {
        std::uint64_t value = 0;
        friend bool operator==(Index, Index) = default;
    };
    struct OptionalIndex {
        std::optional<std::uint64_t> value;
        friend bool operator==(const OptionalIndex&, const OptionalIndex&) = default;
    };
    using Payload = std::variant<None, Code, Number, Index, std::string, OptionalIndex>;

    std::uint16_t tag = 0;
    Payload payload;

    friend bool operator==(const MenuAction&, const MenuAction&) = default;
};

/// Lists owned elsewhere that some tags index: the remembered SSH hosts (tag 86) and the
/// system font families (tags 152 and 153). Empty lists give empty labels.
struct MenuLabelLists {
    std::span<const std::string> ssh_hosts;
    std::span<const std::string> font_families;
};

/// The text of a row; empty for the tags whose rows are labelled with the window's state (a
/// tab's title, a recent entry, a problem) and for payloads outside their lists.
std::string_view menu_action_label(const MenuAction& action, const MenuLabelLists& lists = {});

/// Whether the tag's rows are labelled elsewhere (from the window's state), so that this lookup
/// gives them the empty text.
bool menu_action_is_row_label(std::uint16_t tag);

/// The settings whose value is one of a short fixed list, in the order the choice menus list
/// the values.
enum class ChoiceList : std::uint8_t {
    RenderWhitespace,
    BracketGuides,
    VimClipboard,
    VimKeyOwner,
    WorktreeOpenTarget,
    PullMethod,
    LogPlacement,
    DroppedFolder,
    TreeSortOrder,
    FindInFilesPlace,
    AutoSave,
    CursorStyle,
    SmoothCursor,
    BackgroundFit,
    TextWidth,
    SplitPreviewPosition,
    OutlinePosition,
    OutlineMove,
    TerminalMetaKey,
    TerminalRightClick,
};

/// The number of values of a list.
std::size_t choice_list_size(ChoiceList list);

/// The label of a value: two-value lists give their second text for every code but 0; the
/// three-value lists their third for every code from 2 on; the longer lists the empty text for
/// codes past their end.
std::string_view choice_label(ChoiceList list, std::uint8_t code);

/// The interface language setting: none gives the empty text, 2 the automatic choice, else the
/// lowest bit picks a language name written in its own language (0 简体中文, 1 English).
std::string_view ui_language_choice_label(std::optional<std::uint8_t> code);

/// The families of git menu actions whose code travels in the payload.
enum class GitMenuFamily : std::uint8_t {
    Remote,
    Branch,
    IgnoreKind,
    LogColumn,
    RebaseAction,
    TagAction,
    StashAction,
};

/// The label of a git menu action: the remote, column and stash families give their last text
/// for every code past their end; the others the empty text.
std::string_view git_menu_label(GitMenuFamily family, std::uint8_t code);

/// A diagnostic severity: 1 warning, 2 information, 3 hint, any other code error.
std::string_view lsp_severity_label(std::uint8_t code);

/// A history date filter of `days` days: "Last 24 Hours" for 1, "Last Year" for 365, else
/// "Last N Days".
std::string log_date_filter_label(std::int32_t days);

/// A code action's group by its kind: 0 quick fixes ("quickfix" alone or followed by "."),
/// 1 refactorings (the same with "refactor"), 2 everything else, also no kind.
std::uint8_t code_action_group(std::optional<std::string_view> kind);

/// A heading row: the text after as many "#" as the level and a space; level 0 the text alone.
std::string heading_row_text(std::uint64_t level, std::string_view text);

} // namespace quorv::app
