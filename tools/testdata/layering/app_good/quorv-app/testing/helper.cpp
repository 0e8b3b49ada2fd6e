#include "quorv-app/shell/frame.h"
