#include "quorv-core/result.h"
#include "quorv-editor/document/document.h"
