/*
 * Takes one plug-in DLL through loading, initialising, calling and unloading, and supplies its
 * list-view texts and icon. The wrappers go through Call, which checks the enabled bit, loads on
 * demand and counts the caller in inFlight_ before the DLL is entered. Unloading while that count
 * is above zero only sets freePending_, and LeaveCall then releases the library when the last
 * caller returns. A caught fault goes to HandleFailure, which can end in Disable and Unload.
 * Loading, counting and unloading share lock_, which is taken again by nested steps on the same
 * thread.
 */
#include "pluginmgr/PlugIn.h"

#include <commdlg.h>
#include <shellapi.h>

#include <cstring>

#include "pluginmgr/FailureDialog.h"
#include "pluginmgr/FaultGuard.h"
#include "pluginmgr/InfoRecord.h"
#include "pluginmgr/PlugInHost.h"
#include "pluginmgr/PluginMgrResources.h"
#include "pluginmgr/Quarantine.h"
#include "util/DebugPrint.h"

namespace {

// Answer bits of a plug-in's ErrorHandler.
constexpr int32_t kAnswerReport = 1;
// The bits combine: an answer of 3 reports first and then disables with the caches saved.
constexpr int32_t kAnswerDisableForGood = 2;
constexpr int32_t kAnswerDisableForNow = 4;

#pragma pack(push, 1)
struct PlugInErrorInfo {
  uint32_t silent;
};
#pragma pack(pop)

// Steps with CharNextA because a trail byte in a double-byte code page can equal a backslash.
// "C:\a\b.dll" gives "b.dll"; a path without separators comes back whole.
const char* AfterLastSeparator(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; p = CharNextA(p))
    if (*p == '\\' || *p == ':') name = p + 1;
  return name;
}

// CallEntryPoint takes 32-bit slots, so a pointer keeps its full value only in a 32-bit process.
uint32_t Arg(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

PlugInHost& HostOrNone(PlugInHost* host) {
  static struct NoHost : PlugInHost {
  } none;
  return host ? *host : none;
}

}  // namespace

// Both references are used up to the destructor, so the kind and the host must outlive the
// plug-in.
PlugIn::PlugIn(const PlugInKind& kind, PlugInHost* host) : kind_(kind), host_(HostOrNone(host)) {}

PlugIn::~PlugIn() {
  // Call loads a plug-in that is not initialised, so without this test the DLL could be loaded
  // just to be freed.
  if (module_ && initialised_) Free();
  UnloadSteps();
  FreeInfoNow();
  if (module_) {
    DebugPrint("PIM: Unloading %s\n", FileName());
    module_.reset();
  }
}

void PlugIn::SetFile(const char* path, uint32_t fileSize, FILETIME lastWrite) {
  lstrcpynA(path_, path ? path : "", sizeof path_);
  fileSize_ = fileSize;
  lastWrite_ = lastWrite;
}

const char* PlugIn::FileName() const { return AfterLastSeparator(path_); }

// The result points into info_ and is good only until that record is freed or replaced.
const char* PlugIn::DisplayName() const {
  if (!info_) return "";
  return static_cast<const char*>(info_) + kind_.nameOffset;
}

// A placed plug-in with order 3 comes before one still at kUnplaced (0x8000); equal orders fall
// back to the file name, ignoring case.
bool PlugIn::SortsBefore(const PlugIn* a, const PlugIn* b) {
  if (a->order_ != b->order_) return a->order_ < b->order_;
  return lstrcmpiA(a->FileName(), b->FileName()) < 0;
}

// --- loading --------------------------------------------------------------

int32_t PlugIn::Load() {
  GuardedCallOutcome fault;
  int32_t result = LoadLocked(&fault);
  // A fault passed on (exception switch off) leaves only after the lock is free.
  if (fault.faulted) RaiseAgain(fault);
  return result;
}

// While LoadSteps runs, passOn_ points at the caller's outcome, where Call stores a fault that is
// to be passed on. The outer pointer is put back so that a load nested on the same thread does not
// redirect the outer one.
int32_t PlugIn::LoadLocked(GuardedCallOutcome* fault) {
  CriticalSectionLock hold(lock_);
  GuardedCallOutcome* outer = passOn_;
  passOn_ = fault;
  int32_t result = LoadSteps();
  passOn_ = outer;
  return result;
}

int32_t PlugIn::LoadSteps() {
  freePending_ = false;  // a library kept for calls still inside is used again
  if (!module_) {
    DebugPrint("PIM: Loading %s\n", FileName());
    // With a full path, this flag makes Windows look for the DLL's own dependencies in the
    // plug-in's folder instead of the program's.
    module_.reset(LoadLibraryExA(path_, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    if (!module_) {
      DebugPrintLastError("PIM: LoadLibrary failed on %s\n", FileName());
      return kLoadLibraryFailed;
    }
  }
  // A full table also means Init was already called for this module, because AbandonLoad and
  // UnloadSteps both clear it.
  if (!HasRequiredEntryPoints()) {
    BindEntryPoints();
    if (!HasRequiredEntryPoints()) {
      AbandonLoad();
      return kEntryPointMissing;
    }
    // Normal mode would find initialised_ still 0 and start another load from inside this one.
    if (Init(&host_.InitRecord(), Mode::Internal) != 0) {
      AbandonLoad();
      return kInitFailed;
    }
    // What the DLL exports decides these bits, whatever an old entry said;
    // only the enabled bit is the manager's own.
    flags_ = uint16_t((flags_ & kEnabled) | kValid);
    // An enabled plug-in that exports both ends with 2 + 1 + 4 + 8 = 15.
    if (entryPoints_[kind_.dialogIndex]) flags_ |= kHasDialog;
    if (entryPoints_[kind_.helpIndex]) flags_ |= kHasHelp;
    // A record adopted from the cache or left from an earlier load is dropped, so the newly
    // initialised DLL is asked again below.
    if (info_) FreeInfo();
  }
  if (!info_) {
    void* record = nullptr;
    if (GetPlugInInfo(&record, Mode::Internal) != 0 || !record) {
      AbandonLoad();
      return kGetInfoFailed;
    }
    CopyInfo(record);
    if (!info_) {
      AbandonLoad();
      return kGetInfoFailed;
    }
  }
  initialised_ = 1;
  return kLoaded;
}

void PlugIn::AbandonLoad() {
  ClearEntryPoints();
  // Load may have reused a library that still had callers inside; its release is then left to
  // LeaveCall.
  if (inFlight_ > 0)
    freePending_ = true;
  else
    module_.reset();
}

void PlugIn::BindEntryPoints() {
  for (int i = 0; i < kind_.nameCount; ++i)
    entryPoints_[i] = GetProcAddress(module_.get(), kind_.names[i]);
}

bool PlugIn::HasRequiredEntryPoints() const {
  for (int i = 0; i < kind_.nameCount; ++i)
    if ((kind_.requiredMask & (1u << i)) && !entryPoints_[i]) return false;
  return true;
}

void PlugIn::ClearEntryPoints() {
  for (FARPROC& p : entryPoints_) p = nullptr;
}

// Free has to come before UnloadSteps, which clears initialised_ and the entry points; after that,
// Call would load the DLL again.
void PlugIn::Unload() {
  // A plug-in whose Init never completed is not asked to free itself.
  if (module_ && initialised_) Free();
  UnloadSteps();
}

void PlugIn::UnloadSteps() {
  CriticalSectionLock hold(lock_);
  initialised_ = 0;
  // Calls already inside are not affected, since Call took its own copy of the function pointer
  // under the lock.
  ClearEntryPoints();
  if (!module_) return;
  if (inFlight_ > 0) {
    // Another thread is still inside the DLL; the last call out frees it.
    freePending_ = true;
    return;
  }
  DebugPrint("PIM: Unloading %s\n", FileName());
  module_.reset();
}

// The record and the strings it points to lie in the plug-in's memory: a bad
// pointer there must not bring the host down, so the copy runs guarded.
int32_t __stdcall PlugIn::CopyInfoGuarded(PlugIn* self, const void* source) {
  self->info_ = info_record::Copy(self->kind_, source);
  return 0;
}

// The old record goes first, so info_ is null after a refused copy as well as a faulting one, and
// LoadSteps treats both as a failed load.
void PlugIn::CopyInfo(const void* source) {
  FreeInfo();
  const uint32_t args[] = {Arg(this), Arg(source)};
  GuardedCallOutcome outcome =
      CallEntryPoint(reinterpret_cast<const void*>(&CopyInfoGuarded), args, 2, true);
  if (outcome.faulted) {
    DebugPrint("PIM: Bad info record in %s\n", FileName());
    info_ = nullptr;
  }
}

void PlugIn::FreeInfo() { FreeInfoNow(); }

void PlugIn::FreeInfoNow() {
  info_record::Free(kind_, info_);
  info_ = nullptr;
}

// The record must be in this kind's layout and fit for info_record::Free, which later releases it.
void PlugIn::AdoptInfo(void* info) {
  FreeInfoNow();
  info_ = info;
}

// --- wrappers ---------------------------------------------------------------

int32_t PlugIn::Call(int index, Mode mode, void* failureHandle, const uint32_t* args,
                     uint32_t count) {
  FARPROC fn = nullptr;
  if (mode == Mode::Normal) {
    // Checked and counted under the lock, so that failure handling on another
    // thread either refuses this call or waits for it before freeing the DLL.
    GuardedCallOutcome fault;
    {
      CriticalSectionLock hold(lock_);
      if (!IsEnabled()) return kind_.failureCode;
      // LoadLocked is used instead of Load so that a passed-on fault lands in the local outcome
      // and is raised below, once this block has released the lock.
      if (!initialised_ && LoadLocked(&fault) != kLoaded && !fault.faulted)
        return kind_.failureCode;
      if (!fault.faulted) {
        fn = entryPoints_[index];
        // An empty slot returns before the count goes up, so each counted call is matched by one
        // LeaveCall.
        if (!fn) return kind_.missingCode;
        ++inFlight_;
      }
    }
    if (fault.faulted) RaiseAgain(fault);
  } else {
    // Only Load calls in this mode, holding the lock.
    fn = entryPoints_[index];
    if (!fn) return kind_.missingCode;
  }
  bool handled = host_.HandleExceptions();
  // Guarded either way: with the switch off the fault passes on, but only
  // after this call is no longer counted.
  GuardedCallOutcome outcome = CallEntryPoint(reinterpret_cast<const void*>(fn), args, count, true);
  // Must precede the failure handling: an Unload from there would otherwise count this finished
  // call as still inside and put off freeing the DLL.
  if (mode == Mode::Normal) LeaveCall();
  if (!outcome.faulted) return outcome.result;
  if (!handled) {
    // Inside Load the fault waits until Load has let go of the lock.
    if (mode == Mode::Internal && passOn_) {
      *passOn_ = outcome;
      return kind_.failureCode;
    }
    RaiseAgain(outcome);
  }
  DebugPrint("PIM: Exception 0x%08lX in %s of %s\n",
             static_cast<unsigned long>(outcome.exceptionCode), kind_.names[index], FileName());
  HandleFailure(failureHandle);
  // The failure code of each kind is non-zero, so LoadSteps takes a fault caught in Init or
  // GetPlugInInfo as a failed load.
  return kind_.failureCode;
}

void PlugIn::LeaveCall() {
  CriticalSectionLock hold(lock_);
  // With two calls inside at unload time, the first return leaves the count at 1 and only the
  // second goes on to free the DLL.
  if (--inFlight_ > 0 || !freePending_) return;
  // Unloaded while this call was inside: the last call out frees the DLL.
  freePending_ = false;
  if (module_ && !initialised_) {
    DebugPrint("PIM: Unloading %s\n", FileName());
    module_.reset();
  }
}

int32_t PlugIn::Init(const void* initRecord, Mode mode) {
  const uint32_t args[] = {Arg(initRecord)};
  return Call(kind_.initIndex, mode, nullptr, args, 1);
}

int32_t PlugIn::Free() { return Call(kind_.freeIndex, Mode::Normal, nullptr, nullptr, 0); }

int32_t PlugIn::GetPlugInInfo(void** out, Mode mode) {
  const uint32_t args[] = {Arg(out)};
  return Call(kind_.getInfoIndex, mode, nullptr, args, 1);
}

int32_t PlugIn::ShowPlugInDialog(HWND parent) {
  const uint32_t args[] = {Arg(parent), 0xFFFFFFFFu};
  // Only dialogArgCount slots are passed: the parent alone, or for cameras also the second slot,
  // which is -1 as a signed value.
  return Call(kind_.dialogIndex, Mode::Normal, nullptr, args, uint32_t(kind_.dialogArgCount));
}

int32_t PlugIn::Help(HWND parent, int32_t topic, uint32_t extra) {
  const uint32_t args[] = {Arg(parent), uint32_t(topic), extra};
  return Call(kind_.helpIndex, Mode::Normal, nullptr, args, 3);
}

int32_t PlugIn::ShowDialog(HWND parent) {
  // The load result can be ignored because the wrapper checks again through Call and returns the
  // failure or missing code itself.
  if (!entryPoints_[kind_.dialogIndex]) Load();
  return ShowPlugInDialog(parent);
}

int32_t PlugIn::ShowHelp(HWND parent, int32_t topic, uint32_t extra) {
  if (!entryPoints_[kind_.helpIndex]) Load();
  return Help(parent, topic, extra);
}

// --- failure handling -----------------------------------------------------

void PlugIn::HandleFailure(void* image) {
  CriticalSectionLock hold(lock_);
  // When two threads fault together, the second waits for the lock and stops here if the first has
  // disabled the plug-in.
  if (!IsEnabled()) return;
  int32_t answer = AskErrorHandler();
  Quarantine* quarantine = host_.GetQuarantine();
  // A result of 1 drops the plug-in's whole answer, so neither a report nor a disable follows.
  if (quarantine && quarantine->OfferQuarantine(host_.ResourceModule(), image) == 1) answer = 0;
  if (answer & kAnswerReport) ReportFailure();
  if (answer & kAnswerDisableForNow) Disable(false);
  if (answer & kAnswerDisableForGood) Disable(true);
}

// Bypasses Call, since a fault in the handler would lead back into HandleFailure. A missing or
// faulting handler counts as a request to report.
int32_t PlugIn::AskErrorHandler() {
  FARPROC handler = entryPoints_[kind_.errorHandlerIndex];
  if (!handler) return kAnswerReport;
  PlugInErrorInfo info = {host_.Silent() ? 1u : 0u};
  const uint32_t args[] = {Arg(&info)};
  // Always guarded, whatever the exception switch says.
  GuardedCallOutcome outcome =
      CallEntryPoint(reinterpret_cast<const void*>(handler), args, 1, true);
  return outcome.faulted ? kAnswerReport : outcome.result;
}

void PlugIn::ReportFailure() {
  if (host_.Silent()) {
    char format[256] = "";
    char title[MAX_PATH] = "";
    char text[1024] = "";
    LoadStringA(host_.ResourceModule(), IDS_PIM_FAILURE_REPORT, format, sizeof format);
    GetFileTitleA(path_, title, sizeof title);
    // wsprintfA writes at most 1024 bytes, the size of text.
    wsprintfA(text, format, host_.InitRecord().productName, title);
    OutputDebugStringA(text);
    return;
  }
  FailureDialog(
      host_.ResourceModule(), host_.InitRecord().productName, path_, [this] { return GetIcon(1); },
      [this](bool persist) { Disable(persist); })
      .Show();
}

void PlugIn::Disable(bool persist) {
  {
    CriticalSectionLock hold(lock_);
    flags_ &= uint16_t(~kEnabled);
  }
  // The enabled bit is already clear, so Call refuses the Free inside Unload and the disabled
  // plug-in is not entered again.
  Unload();
  if (persist) host_.SaveInfoCaches(PlugInHost::kAllKinds);
}

// --- list view and icon ----------------------------------------------------

void PlugIn::GetText(NMLVDISPINFOA* request) {
  LVITEMA& item = request->item;
  if (!item.pszText || item.cchTextMax <= 0) return;
  switch (item.iSubItem) {
    case 0:
      // GetFileTitleA takes a 16-bit size; without the clamp, a buffer of 70000 would be passed as
      // 4464.
      GetFileTitleA(path_, item.pszText, WORD(item.cchTextMax > 0xFFFF ? 0xFFFF : item.cchTextMax));
      return;
    case 1:
      lstrcpynA(item.pszText, info_ ? DisplayName() : "", item.cchTextMax);
      return;
    case 2:
      if (kind_.listsFormats) FormatShortNames(item.pszText, item.cchTextMax);
      return;
    case 3:
      if (kind_.listsFormats) FolderOfPath(item.pszText, item.cchTextMax);
      return;
    default:
      return;
  }
}

void PlugIn::FormatShortNames(char* buffer, int size) const {
  buffer[0] = '\0';
  int room = size;
  uint32_t count = info_record::RecordCount(kind_, info_);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* record = info_record::RecordAt(kind_, info_, i);
    // Holds a space, eight characters and the terminator; the short name may fill its 8 bytes
    // without a NUL.
    char piece[10] = "";
    int length = 0;
    if (i > 0) piece[length++] = ' ';
    const char* shortName = reinterpret_cast<const char*>(record + 48);
    for (int c = 0; c < 8 && shortName[c]; ++c) piece[length++] = shortName[c];
    piece[length] = '\0';
    // Room includes the terminator. With size 10, "JPEG" leaves 6 and " TIFF" leaves 1, so nothing
    // more fits. A piece that is too long is skipped, and a later shorter one may still go in.
    if (length >= room) continue;
    lstrcatA(buffer, piece);
    room -= length;
  }
  CharUpperA(buffer);
}

void PlugIn::FolderOfPath(char* buffer, int size) const {
  const char* name = FileName();
  // Counts the trailing separator: "C:\Plug\a.dll" gives 8, cut to 7 for "C:\Plug", while
  // "C:\a.dll" stays at 3 for "C:\". A bare file name gives an empty folder.
  int length = int(name - path_);
  // Keep the backslash only right after a drive colon ("C:\").
  if (length > 0 && path_[length - 1] == '\\' && !(length >= 2 && path_[length - 2] == ':'))
    --length;
  if (length >= size) length = size - 1;
  std::memcpy(buffer, path_, size_t(length));
  buffer[length] = '\0';
}

// Needs only the info record and the file, so it works while the DLL is not loaded. The caller
// owns the icon and must release it with DestroyIcon.
HICON PlugIn::GetIcon(int large) {
  if (!info_) return nullptr;
  UINT index = info_record::U32At(info_, kind_.iconOffset);
  HICON icon = nullptr;
  UINT got = large ? ExtractIconExA(path_, int(index), &icon, nullptr, 1)
                   : ExtractIconExA(path_, int(index), nullptr, &icon, 1);
  return got ? icon : nullptr;
}
