#include "shell/Upper.h"
