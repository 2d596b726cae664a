/* Reading lines and the structure estimator. The conventions of the boundary are in quirela.h. */
#ifndef QUIRELA_LINES_H
#define QUIRELA_LINES_H

#include "quirela/base.h"

#endif
