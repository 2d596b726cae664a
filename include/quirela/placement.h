/* Re-placement of reading-mode ink. The conventions of the boundary are in quirela.h. */
#ifndef QUIRELA_PLACEMENT_H
#define QUIRELA_PLACEMENT_H

#include "quirela/base.h"

#endif
