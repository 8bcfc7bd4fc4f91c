#pragma once
#include "library/Base.h"
#include "secure/Two.h"
