/*
 * Sets up throwaway state for plug-in manager tests: registry keys that are deleted and filled, a
 * temporary folder of copied fixture DLLs, and open records over in-memory image data. The
 * fixtures report back through registry counters, which a test reads afterwards. Two watchers hook
 * the running process, one collecting debugger text in a vectored exception handler, the other
 * pressing dialog buttons from a thread timer. Each finds its object through a static pointer, so
 * only one of each kind may live at a time.
 */
#include "PlugInTestSupport.h"

#include <gtest/gtest.h>
#include <shlwapi.h>

#include <vector>

#include "tests/common/VelkorRegistryEnvironment.h"

namespace pimtest {

namespace {

// Turns the slash-separated build path into a backslash path on drive Z: with a separator at its
// end, so /b/fx becomes Z:\b\fx\.
std::string FixtureDir() {
  std::string dir = "Z:";
  for (const char* p = KORVID_FIXTURE_PLUGIN_DIR; *p; ++p) dir += (*p == '/') ? '\\' : *p;
  return dir + "\\";
}

}  // namespace

void DeleteKey(HKEY root, const char* key) { SHDeleteKeyA(root, key); }

void ResetRegistry() {
  SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\Velkor");
  SHDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Velkor");
  SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\KorvidFixtures");
  SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\KorvidTests");
}

DWORD Counter(const std::string& fileName, const char* what) {
  std::string key = "Software\\KorvidFixtures\\" + fileName;
  DWORD value = 0, size = sizeof value;
  if (SHGetValueA(HKEY_CURRENT_USER, key.c_str(), what, nullptr, &value, &size) != ERROR_SUCCESS)
    return 0;
  return value;
}

void WriteDword(HKEY root, const char* key, const char* value, DWORD data) {
  SHSetValueA(root, key, value, REG_DWORD, &data, sizeof data);
}

void WriteString(HKEY root, const char* key, const char* value, const char* text) {
  SHSetValueA(root, key, value, REG_SZ, text, DWORD(strlen(text) + 1));
}

void WriteBinary(HKEY root, const char* key, const char* value, const void* bytes, DWORD size) {
  SHSetValueA(root, key, value, REG_BINARY, bytes, size);
}

// Asks for the size first, then reads that many bytes. The length goes into the string, so
// embedded NULs survive and a text value keeps its final NUL. The extra byte keeps the buffer
// non-empty for a value of size 0.
std::string ReadValue(HKEY root, const char* key, const char* value, bool* found) {
  DWORD size = 0;
  bool present = SHGetValueA(root, key, value, nullptr, nullptr, &size) == ERROR_SUCCESS;
  std::vector<char> bytes(size + 1);
  if (present)
    present = SHGetValueA(root, key, value, nullptr, bytes.data(), &size) == ERROR_SUCCESS;
  if (found) *found = present;
  return present ? std::string(bytes.data(), size) : std::string();
}

// Process id and serial keep folders apart between test processes and within one: the first folder
// of process 1234 is pimtest_1234_1.
PlugInFolder::PlugInFolder() {
  static int serial = 0;
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  path_ = std::string(temp) + "pimtest_" + std::to_string(GetCurrentProcessId()) + "_" +
          std::to_string(++serial) + "\\";
  CreateDirectoryA(path_.c_str(), nullptr);
}

// Deletes files only, without descending. The search also yields . and .., on which DeleteFileA
// simply fails. A DLL that is still loaded cannot be deleted and keeps the folder too, so plug-ins
// must be unloaded before this runs.
PlugInFolder::~PlugInFolder() {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((path_ + "*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      DeleteFileA((path_ + found.cFileName).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(path_.c_str());
}

std::string PlugInFolder::Add(const char* fixture, const char* fileName) {
  std::string name = fileName ? fileName : std::string(fixture) + ".vkx";
  std::string source = FixtureDir() + fixture + ".vkx";
  CopyFileA(source.c_str(), (path_ + name).c_str(), FALSE);
  return path_ + name;
}

void PlugInFolder::Touch(const char* fileName) {
  HANDLE file = CreateFileA((path_ + fileName).c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  FILETIME time;
  GetFileTime(file, nullptr, nullptr, &time);
  // The union joins both halves so that the step of one tick (100 ns) carries: a low half of
  // 0xFFFFFFFF becomes 0 and the high half goes up by one.
  ULARGE_INTEGER t;
  t.LowPart = time.dwLowDateTime;
  t.HighPart = time.dwHighDateTime;
  t.QuadPart += 1;
  time.dwLowDateTime = t.LowPart;
  time.dwHighDateTime = t.HighPart;
  SetFileTime(file, nullptr, nullptr, &time);
  CloseHandle(file);
}

std::unique_ptr<PlugInManager> MakeManager(const PlugInFolder& folder, Quarantine* quarantine,
                                           bool silent) {
  WriteString(HKEY_CURRENT_USER, PlugInManager::kRootKeyName, "PIFolder", folder.Path().c_str());
  std::unique_ptr<PlugInManager> manager(new PlugInManager(quarantine));
  PlugInManagerInit init = {GetModuleHandleA(nullptr), "Velkor", "Oculix", 1, silent ? 1 : 0};
  manager->Init(init);
  return manager;
}

// The name and the bytes are both borrowed, so neither may be a temporary that dies before the
// record is used.
IdpOpenInfo OpenRecord(const char* fileName, const std::string& bytes) {
  IdpOpenInfo open = {};
  open.fileName = fileName;
  open.data = reinterpret_cast<const uint8_t*>(bytes.data());
  open.dataSize = uint32_t(bytes.size());
  return open;
}

std::string KtxData(uint8_t width, uint8_t height) {
  std::string data = "KTX";
  data += char(width);
  data += char(height);
  data += "payload";
  return data;
}

void SetFaultKind(const char* kind) { SetEnvironmentVariableA("KORVID_FIXTURE_FAULT", kind); }

DebugOutputCapture* DebugOutputCapture::current_ = nullptr;

DebugOutputCapture::DebugOutputCapture() {
  current_ = this;
  handle_ = AddVectoredExceptionHandler(1, Handler);
}

DebugOutputCapture::~DebugOutputCapture() {
  RemoveVectoredExceptionHandler(handle_);
  current_ = nullptr;
}

LONG WINAPI DebugOutputCapture::Handler(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
  // The second parameter of this exception points to the text. Other exceptions, such as the
  // fixtures' faults, are left alone, and the search goes on in every case so that the usual
  // handlers still run.
  if (record->ExceptionCode == 0x40010006 && record->NumberParameters >= 2 && current_)
    current_->text_ += reinterpret_cast<const char*>(record->ExceptionInformation[1]);
  return EXCEPTION_CONTINUE_SEARCH;
}

DialogAnswerer* DialogAnswerer::current_ = nullptr;

DialogAnswerer::DialogAnswerer(std::vector<Answer> script) : script_(std::move(script)) {
  current_ = this;
  // Without a window the timer belongs to the creating thread, so the object must be made on the
  // thread that will show the dialogs.
  timer_ = SetTimer(nullptr, 0, 50, OnTimer);
}

DialogAnswerer::~DialogAnswerer() {
  KillTimer(nullptr, timer_);
  current_ = nullptr;
}

void CALLBACK DialogAnswerer::OnTimer(HWND, UINT, UINT_PTR, DWORD) {
  if (current_)
    EnumThreadWindows(GetCurrentThreadId(), OnWindow, reinterpret_cast<LPARAM>(current_));
}

BOOL CALLBACK DialogAnswerer::OnWindow(HWND window, LPARAM self) {
  char className[32] = "";
  GetClassNameA(window, className, sizeof className);
  // #32770 is the window class of dialogs and message boxes. Returning TRUE keeps the enumeration
  // going.
  if (std::string(className) != "#32770" || !IsWindowVisible(window)) return TRUE;
  auto* answerer = reinterpret_cast<DialogAnswerer*>(self);
  // A dialog may still be up at the next tick, 50 ms later; answering it twice would use up the
  // next dialog's scripted answer.
  for (HWND done : answerer->answered_)
    if (done == window) return TRUE;
  answerer->Respond(window);
  return TRUE;
}

void DialogAnswerer::Respond(HWND dialog) {
  answered_.push_back(dialog);
  Seen seen;
  char buffer[1024];
  GetWindowTextA(dialog, buffer, sizeof buffer);
  seen.caption = buffer;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    GetWindowTextA(child, buffer, sizeof buffer);
    seen.text += std::string(buffer) + "\n";
  }
  GetDlgItemTextA(dialog, 1005, buffer, sizeof buffer);
  seen.fileTitle = GetDlgItem(dialog, 1005) ? buffer : "";
  GetDlgItemTextA(dialog, 1006, buffer, sizeof buffer);
  seen.message = GetDlgItem(dialog, 1006) ? buffer : "";
  size_t index = seen_.size();
  seen_.push_back(seen);
  // Unscripted windows are cancelled (the test then fails on what it saw).
  DialogAnswerer::Answer answer =
      index < script_.size() ? script_[index] : DialogAnswerer::Answer{IDCANCEL};
  if (answer.tick) CheckDlgButton(dialog, 1007, BST_CHECKED);
  // Posted rather than sent, so the dialog closes from its own message loop after the timer
  // callback has returned.
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(answer.button, BN_CLICKED), 0);
}

}  // namespace pimtest

namespace {

// The tests reset the manager's registry tree; what was there before comes back.
const bool kRegistryKept = (VelkorRegistryEnvironment::Register(), true);

}  // namespace
