/* Annotation documents. The conventions of the boundary are in quirela.h. */
#ifndef QUIRELA_ANNOTATIONS_H
#define QUIRELA_ANNOTATIONS_H

#include "quirela/base.h"

#endif
