// The library's compiled parts, in this one file of the package.
#include "zevuvu/sources.h"
