#include "quorv-app/app/document_load.h"
#include "quorv-app/app/handler_table.h"
#include "quorv-app/cards/tooltip_layer.h"
#include "quorv-app/disk_sync/disk_sync.h"
#include "quorv-app/disk_sync/reopen_encoding.h"
#include "quorv-app/editor_commands/caret.h"
#include "quorv-app/panes/wrap_sync_window.h"

namespace quorv::app {

// One line per feature; a feature's kinds are listed in its own register function.
void register_app_handlers(HandlerTable& table)
{
    register_document_load_handlers(table);
    register_wrap_sync_handlers(table);
    register_disk_sync_handlers(
        table, DiskSyncHooks{[] { return command_shortcut_label(CommandId::Undo); },
                             [](WindowState& window) { editor_reveal_caret(window); }});
    register_reopen_handlers(table);
}

} // namespace quorv::app
