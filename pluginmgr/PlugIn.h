// One plug-in file seen as one kind: loads the DLL on demand, binds the
// kind's entry points, keeps a private copy of its info record and calls
// into it through wrappers that load when needed, refuse when disabled and
// catch faults.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>

#include "pluginmgr/FaultGuard.h"
#include "pluginmgr/PlugInKind.h"
#include "util/CriticalSection.h"
#include "util/UniqueHModule.h"

class PlugInHost;
class RegistryKey;

class PlugIn {
 public:
  enum Flag : uint16_t { kValid = 1, kEnabled = 2, kHasDialog = 4, kHasHelp = 8 };
  static constexpr uint16_t kUnplaced = 0x8000;
  static constexpr int kMaxEntryPoints = 22;

  enum LoadResult : int32_t {
    kLoaded = 0,
    kLoadLibraryFailed = 1,
    kEntryPointMissing = 2,
    kInitFailed = 3,
    kGetInfoFailed = 4,
  };
  // Internal mode skips the enabled and loaded checks; only Load uses it.
  enum class Mode { Normal, Internal };

  // host may be null: the plug-in then runs with no manager's answers.
  PlugIn(const PlugInKind& kind, PlugInHost* host);
  virtual ~PlugIn();
  PlugIn(const PlugIn&) = delete;
  PlugIn& operator=(const PlugIn&) = delete;

  virtual int32_t Load();
  virtual void Unload();
  virtual bool HasRequiredEntryPoints() const;
  virtual void ClearEntryPoints();
  virtual int32_t ShowDialog(HWND parent);
  virtual int32_t ShowHelp(HWND parent, int32_t topic, uint32_t extra);
  virtual int WriteInfoCache(RegistryKey& key);
  virtual int ReadInfoCache(RegistryKey& key);
  virtual void FreeInfo();
  virtual void GetText(NMLVDISPINFOA* request);
  virtual HICON GetIcon(int large);

  // After a caught fault: asks the plug-in, offers quarantine of the image's
  // file, reports and disables as answered.
  void HandleFailure(void* image);
  // Clears the enabled bit and unloads; persist also stores that in the caches.
  void Disable(bool persist);

  // Wrappers every kind has.
  int32_t Init(const void* initRecord, Mode mode = Mode::Normal);
  int32_t Free();
  int32_t GetPlugInInfo(void** out, Mode mode = Mode::Normal);
  int32_t ShowPlugInDialog(HWND parent);
  int32_t Help(HWND parent, int32_t topic, uint32_t extra);

  // The file and what the manager knows of it.
  void SetFile(const char* path, uint32_t fileSize, FILETIME lastWrite);
  const char* Path() const { return path_; }
  const char* FileName() const;  // after the last '\' or ':'
  uint32_t FileSize() const { return fileSize_; }
  FILETIME LastWrite() const { return lastWrite_; }
  uint16_t Order() const { return order_; }
  void SetOrder(uint16_t order) { order_ = order; }
  uint16_t Flags() const { return flags_; }
  void SetFlags(uint16_t flags) { flags_ = flags; }
  bool IsValid() const { return (flags_ & kValid) != 0; }
  bool IsEnabled() const { return (flags_ & kEnabled) != 0; }
  bool IsInitialised() const { return initialised_ != 0; }
  // Normal-mode calls currently inside the DLL.
  int32_t CallsInFlight() {
    CriticalSectionLock hold(lock_);
    return inFlight_;
  }
  HMODULE Module() const { return module_.get(); }
  const PlugInKind& Kind() const { return kind_; }
  PlugInHost& Host() const { return host_; }
  CriticalSection& Lock() { return lock_; }
  // The private info copy, laid out as the kind's info record; null when none.
  const void* InfoRecord() const { return info_; }
  const char* DisplayName() const;

  // The ordering of the manager's sorted tables: order, then file name.
  static bool SortsBefore(const PlugIn* a, const PlugIn* b);

 protected:
  // The kind's wrapper shape: checks, binding check, (guarded) call.
  int32_t Call(int index, Mode mode, void* failureHandle, const uint32_t* args, uint32_t count);
  FARPROC EntryPoint(int index) const { return entryPoints_[index]; }
  void CopyInfo(const void* source);
  // Takes over an info record built by the cache reader (null drops it).
  void AdoptInfo(void* info);

 private:
  static int32_t __stdcall CopyInfoGuarded(PlugIn* self, const void* source);
  int32_t LoadLocked(GuardedCallOutcome* fault);
  int32_t LoadSteps();
  void LeaveCall();
  void BindEntryPoints();
  void AbandonLoad();
  void UnloadSteps();
  void FreeInfoNow();
  void FormatShortNames(char* buffer, int size) const;
  void FolderOfPath(char* buffer, int size) const;
  int32_t AskErrorHandler();
  void ReportFailure();

  const PlugInKind& kind_;
  PlugInHost& host_;
  char path_[MAX_PATH] = {};
  UniqueHModule module_;
  uint16_t order_ = kUnplaced;
  uint16_t flags_ = kEnabled;
  uint32_t fileSize_ = 0;
  FILETIME lastWrite_ = {0, 0};
  CriticalSection lock_;
  uint32_t initialised_ = 0;
  int32_t inFlight_ = 0;                  // normal-mode calls inside the DLL now
  bool freePending_ = false;              // unloaded while calls were inside
  GuardedCallOutcome* passOn_ = nullptr;  // where Load collects a fault it passes on
  void* info_ = nullptr;
  FARPROC entryPoints_[kMaxEntryPoints] = {};
};
