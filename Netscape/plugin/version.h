// The texts of the version resource that the plug-in also hands out itself
// (as its name and description), defined once for the resource compiler and
// the code alike.
#pragma once

#define TAVOLIN_PRODUCT_NAME "Tavolin for Netscape"
#define TAVOLIN_FILE_DESCRIPTION "Tavolin plugin for Netscape"
