// Diagnostics as debugger-output lines (OutputDebugStringA). The formatted
// text, system message included, is cut at 4095 bytes.
#pragma once

void DebugPrint(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// The text, " : " and the system's message for the thread's last error.
// 1 when sent; 0, and nothing sent, when the system has no text for the error.
int DebugPrintLastError(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
