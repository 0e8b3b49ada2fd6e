#include "quorv-editor/document/document.h"
