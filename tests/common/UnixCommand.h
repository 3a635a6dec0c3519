// Runs a Linux shell command from a Windows program under Wine and waits for
// its end. Wine starts Linux programs detached (CreateProcess gives no process
// handle), so the command ends by writing its exit status to a file, which is
// then renamed into place; the caller polls for that name.
#pragma once

#include <windows.h>

#include <fstream>
#include <string>

#include "tests/common/TestPaths.h"

// The command must hold no double quotes or backslashes (Wine splits the
// command line by Windows rules). Returns its exit status, or -1 when it could
// not be started or did not end within timeoutMs. `unixFolder` is a folder
// the command may write to.
inline int RunUnixCommand(const std::string& command, const std::string& unixFolder,
                          DWORD timeoutMs = 120000) {
  const std::string done = unixFolder + "/command-done";
  const std::string doneWindows = WindowsPath(done);
  DeleteFileA(doneWindows.c_str());
  std::string line = "Z:\\bin\\sh -c \"( " + command + " ) > '" + unixFolder +
                     "/command-output' 2>&1; echo $? > '" + done + ".part' && mv '" + done +
                     ".part' '" + done + "'\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return -1;
  if (process.hThread) CloseHandle(process.hThread);
  if (process.hProcess) CloseHandle(process.hProcess);
  for (DWORD waited = 0; waited < timeoutMs; waited += 10) {
    std::ifstream in(doneWindows);
    int status = -1;
    if (in >> status) {
      in.close();
      DeleteFileA(doneWindows.c_str());
      return status;
    }
    Sleep(10);
  }
  return -1;
}
