#pragma once
#include "quorv-app/find/find_state.h"
