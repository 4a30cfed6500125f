// Declarations of the C-linkage entry points that R calls through .C.
#ifndef MORVAK_ENTRY_POINTS_H
#define MORVAK_ENTRY_POINTS_H

extern "C" {

// model fit

// random variates

}  // extern "C"

#endif  // MORVAK_ENTRY_POINTS_H
