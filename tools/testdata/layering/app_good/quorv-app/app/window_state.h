#pragma once
#include "quorv-app/find/find_state.h"
#include "quorv-app/kit/label.h"
