#include "quorv-core/result.h"
#include "quorv-core/text/lines_internal.h"
