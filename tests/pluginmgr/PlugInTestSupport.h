// Shared scaffolding of the plug-in manager tests: a clean registry, a
// private plug-in folder filled with fixture DLLs, and the fixtures' counters.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "interface/IdpInterface.h"
#include "pluginmgr/PlugInManager.h"

namespace pimtest {

// Deletes the manager's, the quarantine's and the fixtures' registry keys.
void ResetRegistry();
void DeleteKey(HKEY root, const char* key);

// How often the fixture file (by file name) counted `what` ("Loads", "Init", ...).
DWORD Counter(const std::string& fileName, const char* what);

void WriteDword(HKEY root, const char* key, const char* value, DWORD data);
void WriteString(HKEY root, const char* key, const char* value, const char* text);
void WriteBinary(HKEY root, const char* key, const char* value, const void* bytes, DWORD size);
// The value's bytes; empty when absent (found false).
std::string ReadValue(HKEY root, const char* key, const char* value, bool* found = nullptr);

// A fresh folder under the temporary path holding copies of fixture DLLs.
class PlugInFolder {
 public:
  PlugInFolder();
  ~PlugInFolder();
  // Copies the built fixture (name without ".vkx") under the given file name.
  std::string Add(const char* fixture, const char* fileName = nullptr);
  // Moves the file's last-write time on by one tick.
  void Touch(const char* fileName);
  std::string PathOf(const char* fileName) const { return path_ + fileName; }
  const std::string& Path() const { return path_; }  // ends with '\'

 private:
  std::string path_;
};

// Points "PIFolder" at the folder and builds an initialised manager.
std::unique_ptr<PlugInManager> MakeManager(const PlugInFolder& folder, Quarantine* quarantine,
                                           bool silent = true);

// An open record over bytes the caller keeps alive.
IdpOpenInfo OpenRecord(const char* fileName, const std::string& bytes);
// "KTX" data that the fixture decoders open: width and height in bytes 3 and 4.
std::string KtxData(uint8_t width = 4, uint8_t height = 3);

// The fault kind the fixtures raise: "av", "div" or "cxx".
void SetFaultKind(const char* kind);

// Collects the debugger-output lines sent while it lives (it sees the
// exception through which OutputDebugStringA reaches a debugger).
class DebugOutputCapture {
 public:
  DebugOutputCapture();
  ~DebugOutputCapture();
  const std::string& Text() const { return text_; }

 private:
  static LONG WINAPI Handler(EXCEPTION_POINTERS* pointers);
  static DebugOutputCapture* current_;
  void* handle_;
  std::string text_;
};

// Answers the modal windows that appear on this thread, in order: a timer
// runs inside their message loops, finds each new dialog and presses the
// scripted button (ticking the failure dialog's check box when asked).
class DialogAnswerer {
 public:
  struct Answer {
    int button;         // IDYES, IDNO, IDOK, IDCANCEL
    bool tick = false;  // check box 1007 first
  };
  struct Seen {
    std::string caption;
    std::string text;       // every child's text, one per line
    std::string fileTitle;  // control 1005
    std::string message;    // control 1006
  };
  explicit DialogAnswerer(std::vector<Answer> script);
  ~DialogAnswerer();
  const std::vector<Seen>& SeenDialogs() const { return seen_; }

 private:
  static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD);
  static BOOL CALLBACK OnWindow(HWND window, LPARAM self);
  void Respond(HWND dialog);
  static DialogAnswerer* current_;
  std::vector<Answer> script_;
  std::vector<Seen> seen_;
  std::vector<HWND> answered_;
  UINT_PTR timer_;
};

}  // namespace pimtest
