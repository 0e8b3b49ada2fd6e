#pragma once
#include "quorv-app/find/find.h"
