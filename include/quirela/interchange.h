/* Sync, Zotero items, archives and shared translations. The conventions of the boundary are in quirela.h. */
#ifndef QUIRELA_INTERCHANGE_H
#define QUIRELA_INTERCHANGE_H

#include "quirela/base.h"

#endif
