#pragma once
#include "quorv-app/tabs/a.h"
