// What the dying host tells the tests through its exit code.
#pragma once

// It got a viewer running for its embed and then ended abruptly.
const int DYING_HOST_DIED_EXIT_CODE = 9;
// It could not load the plug-in or start its embed.
const int DYING_HOST_FAILED_EXIT_CODE = 2;
// The viewer did not report ready in time.
const int DYING_HOST_NO_VIEWER_EXIT_CODE = 3;
