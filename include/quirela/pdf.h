/* PDF documents: glyphs, fonts and embedded structure. The conventions of the boundary are in quirela.h. */
#ifndef QUIRELA_PDF_H
#define QUIRELA_PDF_H

#include "quirela/base.h"

#endif
