#pragma once
#include "secure/Two.h"
