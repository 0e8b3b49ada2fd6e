#pragma once
#include "quorv-app/app/window_state.h"
