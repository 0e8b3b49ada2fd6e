#include "quorv-syntax/runtime/scan_internal.h"
