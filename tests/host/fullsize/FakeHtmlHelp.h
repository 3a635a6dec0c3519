/*
 * Holds one recorded help call, with its file name copied in.
 */
#pragma once

#include <windows.h>

struct FakeHelpCall {
  HWND owner;
  char file[260];
  UINT command;
  DWORD_PTR data;
};
