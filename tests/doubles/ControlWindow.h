// What the stand-in viewer control window tells the tests: the exit code of a
// copy that ended by itself on WM_CLOSE, distinct from the one a terminated
// copy gets.
#pragma once

const int CONTROL_WINDOW_CLOSED_EXIT_CODE = 3;
