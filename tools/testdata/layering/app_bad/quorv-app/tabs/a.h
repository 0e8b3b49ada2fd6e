#pragma once
#include "quorv-app/tabs/b.h"
