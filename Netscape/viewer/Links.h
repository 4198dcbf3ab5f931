// The last link a viewer delivered with CD_LINK_URL, kept for the module and
// shared by all instances until the next one arrives.
#pragma once

#include "protocol.h"

extern char g_linkUrl[LINK_URL_SIZE];
extern char g_linkTarget[LINK_TARGET_SIZE];
