#include "Golden.h"
