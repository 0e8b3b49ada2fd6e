#include "quorv-editor/view/paint.h"
