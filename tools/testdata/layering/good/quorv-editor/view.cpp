#include "quorv-syntax/runtime/scan.h"
#include "welk-hl/vm/vm.h"
#include <quorv-editor/x.h>
