#include "quorv-app/app/window_state.h"
#include "quorv-app/find/find.h"
