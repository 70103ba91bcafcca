#include "platform/headless/PngFile.h"
