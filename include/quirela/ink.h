/* Ink documents. The conventions of the boundary are in quirela.h. */
#ifndef QUIRELA_INK_H
#define QUIRELA_INK_H

#include "quirela/base.h"

#endif
