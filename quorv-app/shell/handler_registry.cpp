#include "quorv-app/app/document_load.h"
#include "quorv-app/app/handler_table.h"
#include "quorv-app/panes/wrap_sync_window.h"

namespace quorv::app {

// One line per feature; a feature's kinds are listed in its own register function.
void register_app_handlers(HandlerTable& table)
{
    register_document_load_handlers(table);
    register_wrap_sync_handlers(table);
}

} // namespace quorv::app
