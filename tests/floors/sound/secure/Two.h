#pragma once
#include "library/Base.h"
