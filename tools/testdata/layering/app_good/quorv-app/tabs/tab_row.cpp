#include "quorv-app/find/find.h"
#include "quorv-app/tabs/tab_row.h"
