#pragma once
#include "quorv-app/extra/x.h"
