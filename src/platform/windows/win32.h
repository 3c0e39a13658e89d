#pragma once
// The Win32 API as the Windows platform files use it: without the rarely used
// parts of windows.h and without its min and max macros.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
