// The outside programs of the product as the plug-in finds, starts and
// addresses them: file names, the watchdog's window, and the command-line
// formats. The launch code and the test doubles take them from here.
#pragma once

// The viewer, started from the install folder.
#define VIEWER_FILE_NAME "TAVOLIN.EXE"
// Its arguments: the plug-in window handle (signed decimal) and the world's
// temp file path, unquoted.
#define VIEWER_ARGUMENT_FORMAT "/plugin:%d /BackgroundPalette /idle %s"

// The watchdog: its program is "<install folder>/Wardlin.exe" and its window
// has this class and title.
#define WATCHDOG_NAME "Wardlin"
#define WATCHDOG_CLASS WATCHDOG_NAME
#define WATCHDOG_TITLE WATCHDOG_NAME
#define WATCHDOG_PATH_FORMAT "%s/%s.exe"
// Its only argument: the browser's top-level window handle in decimal.
#define WATCHDOG_ARGUMENT_FORMAT "%d"

// The install folder is the string value "Path" of the subkey "Preferences"
// of this key under HKEY_LOCAL_MACHINE; "c:\windows" when it is missing.
#define PRODUCT_REGISTRY_KEY "Software\\Brindlemar\\Brindlemar TAVOLIN"
#define PREFERENCES_SUBKEY "Preferences"
#define INSTALL_PATH_VALUE "Path"
#define DEFAULT_INSTALL_FOLDER "c:\\windows"

// The world file's first three bytes.
#define WORLD_MAGIC "KVW"
const int WORLD_MAGIC_LENGTH = 3;

// A viewer ends within this time of one of at most this many WM_CLOSE posts.
const int VIEWER_CLOSE_ATTEMPTS = 6;
const unsigned VIEWER_CLOSE_WAIT_MS = 1000;
