/*
 * Carries a merge-conflict button through a round trip: painted buttons are packed into hit
 * targets, and a hovered or pressed target is unpacked into a button again. A target holds only
 * numbers, so a press looks the document up by id and scans its text for conflicts anew before it
 * accepts a side.
 */
#include "quorv-app/panes/conflict_buttons.h"

#include "quorv-app/app/refresh.h"
#include "quorv-app/app/tree_scans.h"
#include "quorv-app/app/window_state.h"
#include "quorv-app/view/frame_hits.h"
#include "quorv-editor/panes/document_set.h"
#include "quorv-i18n/localization.h"

namespace quorv::app {

namespace {

std::string text_of(std::string_view id)
{
    return i18n::format_localized_message_current(id, {});
}

} // namespace

editor::ConflictTexts conflict_texts()
{
    // The texts are matched to the fields by position, so this order has to follow the declaration
    // of ConflictTexts.
    return {text_of("git-conflict-accept-current"), text_of("git-conflict-accept-incoming"),
            text_of("git-conflict-accept-both"),    text_of("git-merge-compare"),
            text_of("git-merge-side-current"),      text_of("git-merge-side-base"),
            text_of("git-merge-side-incoming")};
}

UiTarget conflict_button_target(const editor::ConflictButton& button, std::uint64_t doc_id)
{
    UiTarget target{UiTag::ConflictButton};
    target.w1 = static_cast<std::uint64_t>(button.action);
    target.w2 = static_cast<std::uint64_t>(button.side);
    target.w3 = button.region;
    target.w4 = doc_id;
    return target;
}

std::optional<editor::ConflictButton> hovered_conflict_button(const UiTarget& target)
{
    // Checked before the casts below. A new action or side needs these limits raised, or its
    // buttons would neither light up nor react to a press.
    if (target.tag != UiTag::ConflictButton || target.w1 > 1 || target.w2 > 2)
        return std::nullopt;
    // The rectangle keeps its default, since a target does not carry one.
    editor::ConflictButton button;
    button.action = static_cast<editor::ConflictAction>(target.w1);
    button.side = static_cast<editor::ConflictSide>(target.w2);
    button.region = target.w3;
    return button;
}

void record_conflict_hits(FrameHitLists& hits, std::vector<HitEntry>& list,
                          std::span<const editor::ConflictButton> buttons, std::uint64_t doc_id,
                          const Rect& clip)
{
    for (const editor::ConflictButton& button : buttons)
        record_hit(hits, list, {button.rect.x, button.rect.y, button.rect.w, button.rect.h}, clip,
                   conflict_button_target(button, doc_id));
}

bool conflict_button_press(WindowState& window, const UiTarget& target)
{
    const std::optional<editor::ConflictButton> button = hovered_conflict_button(target);
    if (!button || button->action != editor::ConflictAction::Accept)
        return false;
    const std::optional<std::size_t> index = editor::docs_find_id(window.docs, target.w4);
    if (!index)
        return false;
    editor::Document& doc = window.docs.docs[*index];
    const std::vector<editor::ConflictRegion> regions = editor::find_conflict_regions(doc.text);
    // Regions count from 0: with two conflicts left, a target naming region 2 is refused.
    if (button->region >= regions.size() ||
        !editor::conflict_accept(doc, regions[button->region], button->side))
        return false;
    // Reached only after the document took the change, so a refused press leaves the window as it
    // was.
    refresh_window_state(window);
    mark_redraw(window);
    return true;
}

} // namespace quorv::app
