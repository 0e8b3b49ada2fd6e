#include "quorv-app/more/y.h"
