#pragma once
#include "pages/One.h"
