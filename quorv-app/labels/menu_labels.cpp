/*
 * Turns the tag and payload of a menu action into the text of its row. A switch handles the tags
 * whose text depends on the payload or on lists from the caller, and the remaining tags index a
 * table of message ids. Choice lists and git menu families have tables of their own, reached by
 * the numeric value of an enum, so the order of rows there is part of the contract. Localized
 * texts go through static caches in which a slot stays tied to one message. An empty view means
 * that there is no label here, either because the window's state supplies it or because the
 * payload names nothing.
 */
#include "quorv-app/labels/menu_labels.h"

#include "quorv-app/commands/command_table.h"
#include "quorv-core/assert.h"
#include "quorv-editor/save/encoding_choice.h"
#include "quorv-i18n/localization.h"
#include "quorv-syntax/language.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <mutex>

namespace quorv::app {

namespace {

/// Message ids with one cache each, so a lookup after the first reads a pointer.
template <std::size_t N>
struct Messages {
    // The position is the action's tag, so an entry inserted or removed in the middle shifts the
    // labels of the tags after it. A tag without a plain message keeps an empty id as its
    // placeholder.
    std::array<std::string_view, N> ids;
    // Runs parallel to `ids`: slot i serves ids[i] alone. An id listed under two tags, such as
    // "menu-git-blame" at 239 and 240, has two slots.
    std::array<i18n::MessageCache, N> caches{};

    // Gets the text through the slot that shares the id's index. It isn't const because the lookup
    // is handed the cache itself.
    std::string_view at(std::size_t index)
    {
        // The bound has to be tested first, since the second test reads ids[index]. Both a tag
        // past the table and an empty id end here without a message lookup.
        if (index >= N || ids[index].empty())
            return {};
        return i18n::get_localized_message(caches[index], ids[index]);
    }
};

/// The tags whose label is one message, whatever their payload; empty for the others.
Messages<menu_action_last_tag + 1> plain_messages{{
    /* 0 */ "menu-new-file",
    "menu-new-folder",
    "cmd-add-folder",
    "menu-remove-folder",
    "menu-rename-group",
    /* 5 */ "menu-recent-rename",
    {},
    "menu-remove-from-recent",
    "cmd-save-project-as",
    "cmd-open-project",
    /* 10 */ "menu-save-project",
    "menu-close-project",
    "menu-open-group",
    {},
    "common-open-with-default-app",
    /* 15 */ "common-reveal-in-folder",
    "menu-open-in-terminal",
    "menu-run-in-terminal",
    "cmd-find-in-folder",
    "cmd-copy-path",
    /* 20 */ "cmd-copy-relative-path",
    "cmd-copy-file-name",
    "menu-copy-as-prompt",
    "cmd-copy-reference",
    "cmd-rename-file",
    /* 25 */ "cmd-delete-file",
    "cmd-open-selected",
    "menu-compare-selected",
    "common-close",
    "cmd-close-other-tabs",
    /* 30 */ "menu-close-tabs-right",
    "menu-close-tabs-left",
    "menu-close-saved-tabs",
    "cmd-close-all-tabs",
    "cmd-split-right",
    /* 35 */ "cmd-split-down",
    "cmd-move-to-split-right",
    "cmd-move-to-split-down",
    {},
    {},
    /* 40 */ "menu-shortcut-change",
    "menu-shortcut-add",
    "menu-shortcut-remove",
    "menu-shortcut-reset",
    {},
    /* 45 */ {},
    "menu-shortcuts-reset-all",
    "menu-edit-theme",
    "menu-delete-theme",
    "theme-import-file",
    /* 50 */ {},
    "menu-reveal-in-tree",
    {},
    {},
    {},
    /* 55 */ "cmd-lsp-start",
    "cmd-lsp-stop",
    "cmd-lsp-restart",
    "lsp-log",
    {},
    /* 60 */ "lsp-problems",
    "lsp-revoke",
    "lsp-silence",
    {},
    {},
    /* 65 */ {},
    "cmd-lsp-code-actions",
    {},
    {},
    {},
    /* 70 */ "cmd-lsp-rename",
    "latex-rc-run",
    {},
    {},
    "cmd-edit-run-configurations",
    /* 75 */ {},
    {},
    "menu-clear-recent",
    "workspace-recent-more",
    {},
    /* 80 */ "cmd-new-window",
    "menu-open-in-new-window",
    "cmd-move-to-new-window",
    "cmd-open-folder",
    {},
    /* 85 */ "workspace-remote-menu",
    {},
    "workspace-remote-other",
    "workspace-remote-disconnect",
    "cmd-close-folder",
    /* 90 */ "menu-new-worktree",
    "git-location-this-window",
    "git-location-new-window",
    "common-reveal-in-folder",
    "git-branch-merge-into-current",
    /* 95 */ "git-location-remove",
    "git-location-prune",
    "git-location-forget",
    "cmd-cut",
    "cmd-copy",
    /* 100 */ "cmd-paste",
    "menu-download",
    "cmd-go-to-definition",
    "cmd-open-link",
    "cmd-find-references",
    /* 105 */ "menu-add-bookmark",
    "menu-remove-bookmark",
    "cmd-list-bookmarks",
    "cmd-format",
    "cmd-format-selection",
    /* 110 */ "cmd-fix",
    "menu-compare-with-clipboard",
    "menu-compare-selection-with-clipboard",
    "menu-compare-with-saved",
    "menu-compare-with-branch",
    /* 115 */ "menu-compare-with-active-tab",
    {},
    {},
    {},
    {},
    /* 120 */ {},
    {},
    {},
    {},
    {},
    /* 125 */ {},
    {},
    {},
    {},
    {},
    /* 130 */ {},
    {},
    {},
    {},
    {},
    /* 135 */ {},
    "settings-terminal-shell-custom",
    {},
    {},
    "settings-background-choose",
    /* 140 */ "settings-background-none",
    {},
    {},
    {},
    {},
    /* 145 */ {},
    {},
    {},
    {},
    {},
    /* 150 */ {},
    "settings-font-default",
    {},
    {},
    "format-tool-auto",
    /* 155 */ {},
    "format-tool-custom-command",
    "format-install-link",
    "format-tool-remove",
    {},
    /* 160 */ "settings-reset",
    "settings-lsp-add-server",
    "settings-lsp-server-settings",
    "cmd-indent-using-spaces",
    "cmd-indent-using-tabs",
    /* 165 */ {},
    "cmd-convert-indentation-to-spaces",
    "cmd-convert-indentation-to-tabs",
    "cmd-detect-indentation",
    {},
    /* 170 */ {},
    "editor-encoding-hex",
    "menu-hex-copy-text",
    "menu-hex-go-to",
    {},
    /* 175 */ {},
    {},
    "menu-detect-language",
    "menu-git-fetch",
    "menu-git-pull",
    /* 180 */ "menu-git-pull-rebase",
    "menu-git-pull-merge",
    "git-remote-add",
    {},
    "menu-git-push",
    /* 185 */ "menu-git-continue",
    {},
    "git-operation-abort",
    "menu-git-skip",
    {},
    /* 190 */ "menu-git-show-diff",
    "menu-git-open-file",
    "menu-git-roll-back",
    "menu-git-stash-files",
    {},
    /* 195 */ {},
    "cmd-diff-copy-to-left",
    "cmd-diff-copy-to-right",
    "menu-git-roll-back-change",
    "menu-git-file-history",
    /* 200 */ {},
    {},
    {},
    {},
    "menu-log-author-me",
    /* 205 */ {},
    {},
    "menu-log-other-path",
    "menu-log-checkout",
    "menu-log-new-branch",
    /* 210 */ "menu-log-new-worktree",
    "menu-log-cherry-pick",
    "menu-log-revert",
    "menu-log-reset-soft",
    "menu-log-reset-mixed",
    /* 215 */ "menu-log-reset-hard",
    "menu-log-new-tag",
    "menu-log-interactive-rebase",
    "menu-log-reword",
    "menu-log-fixup",
    /* 220 */ "menu-log-squash-into",
    "menu-log-squash-commits",
    "menu-log-drop-commit",
    "menu-log-undo-commit",
    "menu-log-push-up-to",
    /* 225 */ "menu-log-go-to-child",
    "menu-log-go-to-parent",
    {},
    {},
    "menu-log-copy-oid",
    /* 230 */ "menu-log-copy-short-oid",
    "menu-log-copy-message",
    "menu-log-copy-patch",
    "git-open-in-browser",
    "git-copy-web-link",
    /* 235 */ "menu-log-compare-with-local",
    "menu-log-go-to",
    "menu-log-compare-revision",
    "menu-log-show-in-log",
    "menu-git-blame",
    /* 240 */ "menu-git-blame",
    "menu-git-stash",
    {},
    "git-stash-drop-all",
    {},
    /* 245 */ "git-commit-button",
    "menu-commit-discard-all",
    "menu-commit-discard-checked",
    {},
    "menu-commit-tree",
    /* 250 */ "menu-commit-list",
    "menu-commit-change-list",
    {},
    "menu-commit-all-repositories",
    "menu-commit-staging-area",
    /* 255 */ "menu-commit-expand-all",
    "menu-commit-collapse-all",
    "menu-git-show-output",
    "menu-commit-undo",
    "menu-log-copy-oid",
    /* 260 */ "menu-commit-and-push",
    "menu-commit-and-sync",
    "menu-commit-amend",
    "menu-commit-sign-off",
    "menu-commit-no-verify",
    /* 265 */ "menu-commit-check-todo",
    "menu-commit-reformat",
    "cmd-fix",
    {},
    {},
    /* 270 */ "workspace-tree-tool-refresh",
    "menu-tree-collapse-all",
    "menu-tree-locate",
    "cmd-select-all",
    "menu-reveal-source",
    /* 275 */ "menu-markdown-line-numbers",
    "cmd-find",
    "menu-terminal-clear",
    "menu-terminal-maximize",
    {},
    /* 280 */ "cmd-new-terminal",
    "cmd-new-file",
    "cmd-new-terminal",
    {},
    "cmd-split-terminal",
    /* 285 */ "menu-terminal-move-right",
    "menu-terminal-move-down",
    {},
    "terminal-move-to-editor",
    "terminal-move-to-panel",
    /* 290 */ "cmd-rename-file",
    "menu-terminal-close",
    "cmd-close-other-tabs",
    "menu-terminal-copy-command",
    "menu-terminal-copy-output",
    /* 295 */ "menu-terminal-rerun",
    {},
    "menu-search-dismiss",
    {},
    {},
    /* 300 */ "menu-paste-plain",
    "menu-open-image",
    "menu-copy-image",
    "menu-copy-link-text",
    "menu-copy-link-url",
}};

/// The tags labelled from the window's state.
constexpr std::array<std::uint16_t, 28> k_row_label_tags = {
    13, 45, 50, 52, 53, 54,  59,  63,  64,  65,  67,  68,  69,  72,
    73, 75, 76, 79, 84, 116, 120, 138, 200, 201, 268, 269, 279, 283};

// Indexed by the code payload of tag 44, so the order is fixed by those codes. The names are shown
// as written, without a message lookup.
constexpr std::array<std::string_view, 3> k_keymap_presets = {"IntelliJ IDEA", "VS Code",
                                                              "Eclipse"};
// Indexed by the index payload of tag 127, not by a code.
constexpr std::array<std::string_view, 4> k_ai_styles = {"Chat Completions", "Responses",
                                                         "Messages", "Interactions"};
// Position is the code payload of tag 169: 0 is LF, 1 is CRLF and 2 is CR.
constexpr std::array<std::string_view, 3> k_line_endings = {"LF", "CRLF", "CR"};
// Even steps of 25 let `image_zoom` compute the position as percent / 25 - 1.
constexpr std::array<std::string_view, 4> k_zoom_steps = {"25%", "50%", "75%", "100%"};
// Width n sits at n - 1. The digits are kept as literals because labels are returned as views, and
// a number formatted on the spot would have no owner.
constexpr std::array<std::string_view, 8> k_indent_widths = {"1", "2", "3", "4",
                                                             "5", "6", "7", "8"};
/// The display names of the formatter catalogue, in its order.
constexpr std::array<std::string_view, 18> k_formatters = {"rustfmt",
                                                           "gofmt",
                                                           "Prettier",
                                                           "Prettier",
                                                           "Biome",
                                                           "Black",
                                                           "Ruff",
                                                           "ClangFormat",
                                                           "swift-format",
                                                           "SwiftFormat",
                                                           "Taplo",
                                                           "shfmt",
                                                           "google-java-format",
                                                           "jq",
                                                           "xmllint",
                                                           "Ruff",
                                                           "ESLint",
                                                           "Biome"};
/// The commands of the built-in language servers, in their table's order.
constexpr std::array<std::string_view, 12> k_language_servers = {"rust-analyzer",
                                                                 "basedpyright-langserver",
                                                                 "pyright-langserver",
                                                                 "ty",
                                                                 "pylsp",
                                                                 "ruff",
                                                                 "clangd",
                                                                 "gopls",
                                                                 "typescript-language-server",
                                                                 "vue-language-server",
                                                                 "texlab",
                                                                 "lua-language-server"};

/// The UI languages in the order of the choice menu; the names are written in their own
/// language and never translated.
constexpr std::string_view k_chinese_name = "简体中文";
constexpr std::string_view k_english_name = "English";

// One setting's value labels, in the order of the setting's codes. The size does more than bound
// the list: `choice_label` picks its treatment of high codes by it. Growing a list from three
// entries to four therefore changes code 9 from the last label to no label.
struct ChoiceListInfo {
    std::size_t size = 0;
    // Entries from `size` on stay empty. The length 5 is repeated in the caches of `choice_label`,
    // so a longer list needs both raised.
    std::array<std::string_view, 5> ids;
};

// A row is found by the numeric value of its `ChoiceList`, so rows must stand in the enum's order.
// Two swapped rows would still compile and show one setting's words under another. Within a row
// the position is the stored code.
constexpr std::array<ChoiceListInfo, 20> k_choice_lists = {{
    {5,
     {"settings-render-whitespace-none", "settings-render-whitespace-selection",
      "settings-render-whitespace-leading", "settings-render-whitespace-trailing",
      "settings-render-whitespace-all"}},
    {3,
     {"settings-bracket-guides-off", "settings-bracket-guides-active",
      "settings-bracket-guides-all"}},
    {3,
     {"settings-vim-clipboard-register", "settings-vim-clipboard-yank",
      "settings-vim-clipboard-always"}},
    {2, {"settings-vim-key-editor", "settings-vim-key-vim"}},
    {3,
     {"settings-git-open-worktree-ask", "settings-git-open-worktree-new",
      "settings-git-open-worktree-current"}},
    {3, {"settings-git-pull-config", "settings-git-pull-merge", "settings-git-pull-rebase"}},
    {2, {"settings-git-log-placement-panel", "settings-git-log-placement-editor"}},
    {3,
     {"settings-git-open-worktree-ask", "settings-drop-folder-add", "settings-drop-folder-open"}},
    {2, {"settings-tree-sort-order-name", "settings-tree-sort-order-modified"}},
    {2, {"settings-find-in-files-sidebar", "settings-find-in-files-dialog"}},
    {3, {"settings-auto-save-off", "settings-auto-save-focus", "settings-auto-save-delay"}},
    {3,
     {"settings-cursor-style-line", "settings-cursor-style-block",
      "settings-cursor-style-underline"}},
    {3,
     {"settings-smooth-caret-off", "settings-smooth-caret-snappy",
      "settings-smooth-caret-gliding"}},
    {4,
     {"settings-background-fit-fill", "settings-background-fit-fit",
      "settings-background-fit-stretch", "settings-background-fit-tile"}},
    {3, {"settings-text-width-standard", "settings-text-width-wide", "settings-text-width-full"}},
    {4,
     {"settings-split-preview-position-right", "settings-split-preview-position-left",
      "settings-split-preview-position-bottom", "settings-split-preview-position-top"}},
    {3,
     {"settings-outline-position-sidebar", "settings-outline-position-bottom",
      "settings-outline-position-right"}},
    {3,
     {"workspace-outline-move-sidebar", "workspace-aux-move-bottom", "workspace-aux-move-right"}},
    {4,
     {"settings-terminal-option-as-meta-left", "settings-terminal-option-as-meta-right",
      "settings-terminal-option-as-meta-both", "settings-terminal-option-as-meta-none"}},
    {2, {"settings-terminal-right-click-menu", "settings-terminal-right-click-copy-or-paste"}},
}};

// The labels of one git menu, in the order of its action codes.
struct GitFamilyInfo {
    // The number of ids in use. It must be at least 1 in a clamped family, because the last
    // position is computed as size - 1.
    std::size_t size = 0;
    /// Codes past the end give the last text.
    bool clamp = false;
    // Thirteen is the length of the longest family, and `git_menu_label` sizes its caches by the
    // same number, so the two change together.
    std::array<std::string_view, 13> ids;
};

// Rows follow the numeric values of `GitMenuFamily`. In the first row, which is clamped, code 9
// gives "git-remote-remove"; in the second, which is not, code 13 gives no label.
constexpr std::array<GitFamilyInfo, 7> k_git_families = {{
    {2, true, {"git-remote-edit", "git-remote-remove"}},
    {13,
     false,
     {"git-branch-checkout", "git-branch-checkout-new-worktree", "git-branch-new-from",
      "git-branch-merge-into-current", "git-branch-rebase-current-onto", "git-branch-rename",
      "git-branch-copy-name", "git-branch-delete", "git-branch-compare-with-current",
      "menu-git-pull", "menu-git-push", "git-open-in-browser", "git-copy-web-link"}},
    {4,
     false,
     {"menu-git-ignore-file", "menu-git-ignore-directory", "menu-git-ignore-extension",
      "menu-git-ignore-folder"}},
    {3, true, {"menu-log-column-author", "menu-log-column-date", "menu-log-column-hash"}},
    {6,
     false,
     {"git-rebase-pick", "git-rebase-reword", "git-rebase-edit", "git-rebase-squash",
      "git-rebase-fixup", "git-rebase-drop"}},
    {6,
     false,
     {"git-tag-new-branch", "git-branch-merge-into-current", "git-tag-push", "git-tag-copy-name",
      "git-tag-delete", "git-tag-delete-remote"}},
    {3, true, {"git-stash-apply", "git-stash-pop", "git-stash-drop"}},
}};

/// The message of an id outside the tables. The ids are literals of this file; each gets one
/// cache slot on first use, in static storage so the texts stay reachable until the end.
std::string_view message(std::string_view id)
{
    // Counts different ids, not calls. The callers in this file pass 47 of them, so 17 slots are
    // left for new labels.
    static constexpr std::size_t capacity = 64;
    static std::array<i18n::MessageCache, capacity> caches;
    // Holds views, not copies, for the life of the program. An id built in a temporary string
    // would leave a dangling entry that later searches still compare against, hence the rule that
    // ids are literals.
    static std::array<std::string_view, capacity> ids;
    static std::size_t used = 0;
    // Guards `ids` and `used`. Without it two threads bringing new ids could claim the same slot,
    // and one message would then be read through the other's cache.
    static std::mutex lock;
    std::size_t slot = capacity;
    {
        const std::lock_guard<std::mutex> guard(lock);
        // Compares the characters rather than the addresses, so equal literals at different call
        // sites share a slot.
        for (std::size_t i = 0; i < used; ++i) {
            if (ids[i] == id) {
                slot = i;
                break;
            }
        }
        // `capacity` is no valid position, so it doubles as the mark for an id that was not found.
        if (slot == capacity) {
            QUORV_ASSERT(used < capacity, "the label ids fit their cache");
            // Takes the current count as the position and then raises it: the first id gets slot 0
            // and `used` becomes 1. The id is stored before the lock is released, so the next
            // search finds it.
            slot = used++;
            ids[slot] = id;
        }
    }
    // Runs after the lock is released, so a lookup doesn't hold up other callers. The slot number
    // remains right because entries are never moved or removed.
    return i18n::get_localized_message(caches[slot], id);
}

// Yields nothing when the payload is of another kind. That is kept apart from code 0, so each
// caller decides whether a missing code means no label or the first value.
std::optional<std::uint8_t> code_of(const MenuAction& action)
{
    if (const auto* code = std::get_if<MenuAction::Code>(&action.payload))
        return code->value;
    return std::nullopt;
}

// The counterpart of `code_of` for index payloads. The two kinds are not converted into each
// other: an action that carries a code where its tag expects an index ends up without a label.
std::optional<std::uint64_t> index_of(const MenuAction& action)
{
    if (const auto* index = std::get_if<MenuAction::Index>(&action.payload))
        return index->value;
    return std::nullopt;
}

// Any nonzero code counts as set; a payload without a code counts as clear.
bool flag_of(const MenuAction& action)
{
    return code_of(action).value_or(0) != 0;
}

/// An entry of a static list by the action's index.
template <std::size_t N>
std::string_view listed(const std::array<std::string_view, N>& list, const MenuAction& action)
{
    // The full 64-bit index is compared with the length before it is used. A missing index and one
    // past the end both give an empty view.
    const std::optional<std::uint64_t> index = index_of(action);
    return index && *index < N ? list[*index] : std::string_view();
}

// The overload for lists owned by the caller. The result points into the caller's strings, so it
// is valid only while the list stays alive and unchanged.
std::string_view listed(std::span<const std::string> list, const MenuAction& action)
{
    const std::optional<std::uint64_t> index = index_of(action);
    return index && *index < list.size() ? std::string_view(list[*index]) : std::string_view();
}

// Only the chosen id reaches `message`, so the other text takes up no cache slot until it is first
// shown. Both arguments must be literals, as `message` keeps them.
std::string_view flagged(const MenuAction& action, std::string_view set, std::string_view clear)
{
    return message(flag_of(action) ? set : clear);
}

/// A choice row of the settings page: the index payload names a value of the list.
std::string_view choice_row(ChoiceList list, const MenuAction& action)
{
    const std::optional<std::uint64_t> index = index_of(action);
    // Has to come before the cast to eight bits, where index 256 would turn into 0 and show the
    // first value. It also keeps `choice_label` from folding a row past the end of a three-entry
    // list onto the last label.
    if (!index || *index >= choice_list_size(list))
        return {};
    return choice_label(list, static_cast<std::uint8_t>(*index));
}

// The index is a position in the built-in language list, so the menu that creates the action must
// number its rows in that same order. Names are returned as the list holds them, without
// translation.
std::string_view language_name(const MenuAction& action)
{
    const std::span<const syntax::LanguageDef> languages = syntax::builtin_languages();
    const std::optional<std::uint64_t> index = index_of(action);
    return index && *index < languages.size() ? languages[*index].name : std::string_view();
}

std::string_view encoding_name(const MenuAction& action)
{
    // One slot per encoding choice, by position. The array needs at least as many slots as there
    // are choices: row 23 would get no label, even if it had a fixed one.
    static std::array<i18n::MessageCache, 23> caches;
    const std::span<const editor::EncodingChoice> choices = editor::encoding_choices();
    const std::optional<std::uint64_t> index = index_of(action);
    if (!index || *index >= choices.size() || *index >= caches.size())
        return {};
    const editor::EncodingChoice& choice = choices[*index];
    // A choice without a message id brings its own text, which is the same in each UI language;
    // its cache slot stays unused.
    if (choice.message_id.empty())
        return choice.fixed_label;
    return i18n::get_localized_message(caches[*index], choice.message_id);
}

// A missing code gives no label here. Passing 0 on instead would show the family's first action
// for an action that names none.
std::string_view git_family_code(GitMenuFamily family, const MenuAction& action)
{
    const std::optional<std::uint8_t> code = code_of(action);
    return code ? git_menu_label(family, *code) : std::string_view();
}

// The payload is a word rather than a number, and it must match a key in full, so "row" and
// "row-above" stay distinct. An unknown word gives an empty label.
std::string_view table_operation(const MenuAction& action)
{
    // Static so that the ids are views of literals, which `message` needs because it keeps them.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> operations = {{
        {"row", "menu-table-insert-row-below"},
        {"row-above", "menu-table-insert-row-above"},
        {"column", "menu-table-insert-column-right"},
        {"column-left", "menu-table-insert-column-left"},
        {"left", "menu-table-align-left"},
        {"center", "menu-table-align-center"},
        {"right", "menu-table-align-right"},
        {"delete", "preview-table-delete"},
        {"delete-row", "preview-table-delete-row"},
        {"delete-column", "preview-table-delete-column"},
    }};
    const auto* key = std::get_if<std::string>(&action.payload);
    if (key == nullptr)
        return {};
    for (const auto& [name, id] : operations) {
        if (*key == name)
            return message(id);
    }
    return {};
}

std::string_view image_zoom(const MenuAction& action)
{
    const auto* percent = std::get_if<MenuAction::Number>(&action.payload);
    // A payload of another kind becomes 0, which is none of the steps and so falls through to the
    // original-size label.
    const std::int32_t value = percent != nullptr ? percent->value : 0;
    // Exactly these four values have an entry. For 75 the position is 75 / 25 - 1 = 2, which holds
    // "75%"; a value such as 60 gets the original-size text rather than a rounded step.
    if (value == 25 || value == 50 || value == 75 || value == 100)
        return k_zoom_steps[static_cast<std::size_t>(value / 25 - 1)];
    return message("menu-image-original-size");
}

std::string_view command_row(const MenuAction& action)
{
    const std::optional<std::uint64_t> index = index_of(action);
    // The range test must come before the cast, since `command_title` would otherwise be handed a
    // `CommandId` that names no command.
    if (!index || *index >= command_count)
        return {};
    return command_menu_label(command_title(static_cast<CommandId>(*index)));
}

} // namespace

// Each listed tag has an empty id in `plain_messages` and no case in the switch below, so
// `menu_action_label` returns nothing for it. This test lets a caller tell such a tag from one
// whose payload was out of range. A tag that moves to or from the window's state has to be changed
// in both places.
bool menu_action_is_row_label(std::uint16_t tag)
{
    return std::find(k_row_label_tags.begin(), k_row_label_tags.end(), tag) !=
           k_row_label_tags.end();
}

// The switch comes first and the table is the fallback, so a tag given a case here no longer reads
// its table entry. Results taken from `lists` point into the caller's strings; the other results
// don't depend on `lists`.
std::string_view menu_action_label(const MenuAction& action, const MenuLabelLists& lists)
{
    switch (action.tag) {
    case 6:
        return flagged(action, "menu-open-in-new-window", "common-open");
    case 38:
        return flagged(action, "menu-set-read-only", "menu-clear-read-only");
    case 39:
        return flagged(action, "menu-set-read-only-all", "menu-clear-read-only-all");
    case 44: {
        const std::optional<std::uint8_t> code = code_of(action);
        return code && *code < k_keymap_presets.size() ? k_keymap_presets[*code]
                                                       : std::string_view();
    }
    case 86:
        return listed(lists.ssh_hosts, action);
    case 117:
    case 118:
    case 175:
        return language_name(action);
    case 119: {
        const std::optional<std::uint64_t> index = index_of(action);
        if (!index)
            return {};
        // The menu lists automatic, Chinese, English; the setting's codes are 2, 0, 1.
        static constexpr std::array<std::uint8_t, 3> codes = {2, 0, 1};
        // Row 1 becomes code 0, the Chinese name. The bound is tested here because
        // `ui_language_choice_label` gives a name for any code, so a row past the third could not
        // be caught there.
        return *index < codes.size() ? ui_language_choice_label(codes[*index]) : std::string_view();
    }
    case 121:
        return choice_row(ChoiceList::RenderWhitespace, action);
    case 122:
        return choice_row(ChoiceList::BracketGuides, action);
    case 123:
        return choice_row(ChoiceList::VimClipboard, action);
    case 125:
        return choice_row(ChoiceList::WorktreeOpenTarget, action);
    case 126:
        return choice_row(ChoiceList::PullMethod, action);
    case 128:
        return choice_row(ChoiceList::LogPlacement, action);
    case 129:
        return choice_row(ChoiceList::DroppedFolder, action);
    case 130:
        return choice_row(ChoiceList::TreeSortOrder, action);
    case 131:
        return choice_row(ChoiceList::FindInFilesPlace, action);
    case 132:
        return choice_row(ChoiceList::AutoSave, action);
    case 133:
        return choice_row(ChoiceList::CursorStyle, action);
    case 134:
        return choice_row(ChoiceList::SmoothCursor, action);
    case 141:
        return choice_row(ChoiceList::BackgroundFit, action);
    case 142:
        return choice_row(ChoiceList::TextWidth, action);
    case 149:
        return choice_row(ChoiceList::TerminalMetaKey, action);
    case 150:
        return choice_row(ChoiceList::TerminalRightClick, action);
    case 124:
    case 143:
    case 144:
    case 145: {
        // These four tags carry a code instead of an index, so `choice_row` would find no index
        // and return nothing. Going to `choice_label` directly also means that a high code is
        // folded by the list's size rather than refused.
        const std::optional<std::uint8_t> code = code_of(action);
        if (!code)
            return {};
        // The last arm stands for tag 145 without testing for it. A tag added to the case labels
        // above needs an arm of its own, or it would show the OutlineMove texts.
        const ChoiceList list = action.tag == 124   ? ChoiceList::VimKeyOwner
                                : action.tag == 143 ? ChoiceList::SplitPreviewPosition
                                : action.tag == 144 ? ChoiceList::OutlinePosition
                                                    : ChoiceList::OutlineMove;
        return choice_label(list, *code);
    }
    case 127:
        return listed(k_ai_styles, action);
    case 135: {
        const auto* shell = std::get_if<MenuAction::OptionalIndex>(&action.payload);
        // Two levels can be empty: the payload may be of another kind, or it may hold no index.
        // Both mean the default shell. An index that is present gives no label, as this function
        // is not given the shells' names.
        if (shell != nullptr && shell->value)
            return {};
        return message("settings-terminal-shell-default");
    }
    case 137: {
        // A missing code is read as 0, the system proxy, and codes from 2 up all read as custom.
        const std::uint8_t code = code_of(action).value_or(0);
        return message(code == 0   ? "settings-proxy-system"
                       : code == 1 ? "settings-proxy-environment"
                                   : "settings-proxy-custom");
    }
    case 146:
        return flagged(action, "workspace-aux-move-right", "workspace-aux-move-bottom");
    case 147:
        return flagged(action, "settings-terminal-position-right",
                       "settings-terminal-position-bottom");
    case 148:
        return flagged(action, "settings-terminal-tab-position-right",
                       "settings-terminal-tab-position-top");
    case 152:
    case 153:
        return listed(lists.font_families, action);
    case 155:
        return listed(k_formatters, action);
    case 159:
        return listed(k_language_servers, action);
    case 165: {
        const std::optional<std::uint8_t> width = code_of(action);
        // The lower bound matters as much as the upper one: width 0 would compute position -1.
        // Width 4 reads position 3, which holds "4".
        return width && *width >= 1 && *width <= 8 ? k_indent_widths[*width - 1]
                                                   : std::string_view();
    }
    case 169: {
        const std::optional<std::uint8_t> code = code_of(action);
        return code && *code < k_line_endings.size() ? k_line_endings[*code] : std::string_view();
    }
    case 170:
    case 174:
        return encoding_name(action);
    case 176:
        return syntax::plain_text_language().name;
    case 183:
        return git_family_code(GitMenuFamily::Remote, action);
    case 186:
        // Code 255 is a special value outside the family's table and must be caught before the
        // table lookup, which has no entry for it. An action without a code compares unequal to
        // 255 and goes on to an empty label.
        if (code_of(action) == 255)
            return message("git-branch-checkout");
        return git_family_code(GitMenuFamily::TagAction, action);
    case 189:
        return git_family_code(GitMenuFamily::Branch, action);
    case 194:
        return git_family_code(GitMenuFamily::IgnoreKind, action);
    case 195:
        return flagged(action, "menu-commit-check", "menu-commit-uncheck");
    case 202:
        // Index 0 and a missing index both mean the row for all authors. Higher indexes get an
        // empty view because the authors' names are not among the lists passed in.
        return index_of(action).value_or(0) == 0 ? message("menu-log-all-authors")
                                                 : std::string_view();
    case 203:
        return git_family_code(GitMenuFamily::LogColumn, action);
    case 205: {
        const auto* days = std::get_if<MenuAction::Number>(&action.payload);
        // Zero days or no number means no date limit. Other counts are left empty here;
        // `log_date_filter_label` writes such texts, and it returns an owned string because they
        // are formatted rather than looked up.
        return days == nullptr || days->value == 0 ? message("menu-log-all-dates")
                                                   : std::string_view();
    }
    case 206:
        return index_of(action).value_or(0) == 0 ? message("menu-log-all-paths")
                                                 : std::string_view();
    case 227:
        return git_family_code(GitMenuFamily::RebaseAction, action);
    case 228:
        return git_family_code(GitMenuFamily::TagAction, action);
    case 242:
        return git_family_code(GitMenuFamily::StashAction, action);
    case 244:
        return command_row(action);
    case 248:
        return flagged(action, "menu-commit-check-all", "menu-commit-uncheck-all");
    case 252: {
        // Read like the proxy code: missing counts as 0, sorting by path, and 2 or more sorts by
        // status.
        const std::uint8_t code = code_of(action).value_or(0);
        return message(code == 0   ? "menu-commit-sort-path"
                       : code == 1 ? "menu-commit-sort-name"
                                   : "menu-commit-sort-status");
    }
    case 287:
        return flagged(action, "menu-terminal-move-to-right-panel",
                       "menu-terminal-move-to-bottom-panel");
    case 296:
        return flagged(action, "cmd-replace-all", "cmd-replace");
    case 298:
        return table_operation(action);
    case 299:
        return image_zoom(action);
    default:
        // Tags past the end of the table are handled in `at`, so an unknown tag gives an empty
        // label instead of reading out of bounds.
        return plain_messages.at(action.tag);
    }
}

std::size_t choice_list_size(ChoiceList list)
{
    const auto index = static_cast<std::size_t>(list);
    // A value outside the table has size 0, which makes `choice_row` refuse every index for it.
    return index < k_choice_lists.size() ? k_choice_lists[index].size : 0;
}

std::string_view choice_label(ChoiceList list, std::uint8_t code)
{
    const auto index = static_cast<std::size_t>(list);
    if (index >= k_choice_lists.size())
        return {};
    const ChoiceListInfo& info = k_choice_lists[index];
    std::size_t value = code;
    // Lists of two treat the code as a flag and lists of three take high codes as the last entry:
    // code 7 becomes 1 in the first and 2 in the second. Lists of four or five return nothing for
    // it.
    if (info.size == 2)
        value = code == 0 ? 0 : 1;
    else if (info.size == 3)
        value = std::min<std::size_t>(code, 2);
    else if (value >= info.size)
        return {};
    // Indexed by the folded value, not the raw code, so codes 2 and 7 of a three-entry list share
    // one slot and the subscript stays below 5.
    static std::array<std::array<i18n::MessageCache, 5>, k_choice_lists.size()> caches;
    return i18n::get_localized_message(caches[index][value], info.ids[value]);
}

std::string_view ui_language_choice_label(std::optional<std::uint8_t> code)
{
    if (!code)
        return {};
    // Has to be tested before the parity check below, where 2 is even and would come out as
    // Chinese.
    if (*code == 2)
        return message("settings-language-auto");
    // Only the lowest bit decides, so codes above 2 still get a name: 3 is English and 4 is
    // Chinese.
    return (*code & 1) == 0 ? k_chinese_name : k_english_name;
}

std::string_view git_menu_label(GitMenuFamily family, std::uint8_t code)
{
    static std::array<std::array<i18n::MessageCache, 13>, k_git_families.size()> caches;
    const auto index = static_cast<std::size_t>(family);
    if (index >= k_git_families.size())
        return {};
    const GitFamilyInfo& info = k_git_families[index];
    std::size_t value = code;
    // A code past the end either gets no label or, in a clamped family, the last one: code 5 in a
    // family of three becomes 2. This must happen before `value` is used as a subscript for the
    // cache and the id.
    if (value >= info.size) {
        if (!info.clamp)
            return {};
        value = info.size - 1;
    }
    return i18n::get_localized_message(caches[index][value], info.ids[value]);
}

std::string_view lsp_severity_label(std::uint8_t code)
{
    // Code 0 has no case of its own: it shares the error text with codes above 3, so an unknown
    // severity is shown as an error.
    switch (code) {
    case 1:
        return message("lsp-severity-warning");
    case 2:
        return message("lsp-severity-information");
    case 3:
        return message("lsp-severity-hint");
    default:
        return message("lsp-severity-error");
    }
}

std::string log_date_filter_label(std::int32_t days)
{
    // One day and 365 days have fixed wordings; other numbers, such as 7, are passed to a message
    // as its count. Zero would also take the count wording, so the row for all dates has to be
    // handled before calling this.
    if (days == 1)
        return i18n::format_localized_message_current("menu-log-last-day", {});
    if (days == 365)
        return i18n::format_localized_message_current("menu-log-last-year", {});
    return i18n::format_localized_message_current("menu-log-last-days",
                                                  {{"count", std::int64_t{days}}});
}

std::uint8_t code_action_group(std::optional<std::string_view> kind)
{
    // Matches a whole dotted prefix: "refactor" and "refactor.extract" belong to the family, while
    // "refactoring" does not because an 'i' follows the name. After `starts_with`, a kind of a
    // different length must be longer, so reading the character at family.size() stays in range.
    const auto in_family = [&](std::string_view family) {
        return kind && kind->starts_with(family) &&
               (kind->size() == family.size() || (*kind)[family.size()] == '.');
    };
    if (in_family("quickfix"))
        return 0;
    if (in_family("refactor"))
        return 1;
    // A missing kind and kinds outside the two families share the last group.
    return 2;
}

std::string heading_row_text(std::uint64_t level, std::string_view text)
{
    // Without this return, text of level 0 would begin with the separating space.
    if (level == 0)
        return std::string(text);
    // Writes one '#' per level, so level 3 with "Intro" gives "### Intro". The level is not
    // capped, and the string grows with whatever number the caller passes.
    std::string out(level, '#');
    out += ' ';
    out += text;
    return out;
}

} // namespace quorv::app
