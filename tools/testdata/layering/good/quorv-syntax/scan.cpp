#include "welk-hl/vm/vm.h"
