/* Reading mode. The conventions of the boundary are in quirela.h. */
#ifndef QUIRELA_READING_H
#define QUIRELA_READING_H

#include "quirela/base.h"

#endif
