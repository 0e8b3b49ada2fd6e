#pragma once
#include "quorv-app/kit/label.h"
