// The process-wide registry of the host's plug-ins: folder scan, info cache,
// ordering, loading by file name and opening an image with the best decoder.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "interface/IdpInterface.h"
#include "pluginmgr/PlugInHost.h"
#include "util/STable.h"
#include "util/Table.h"

class AM_PlugIn;
class CX_PlugIn;
class DC_PlugIn;
class ID_PlugIn;
class IE_PlugIn;
class PX_PlugIn;
class PlugIn;
class Quarantine;
class RegistryKey;

#pragma pack(push, 1)
struct PlugInManagerInit {
  HMODULE resourceModule;
  const char* companyName;
  const char* productName;
  int32_t hostFlag;
  int32_t silent;  // low byte: report failures to the debug output, not dialogs
};
#pragma pack(pop)
static_assert(sizeof(PlugInManagerInit) == 20, "PlugInManagerInit layout");

class PlugInManager : public PlugInHost {
 public:
  static constexpr const char* kRootKeyName = "Software\\Velkor\\PlugIns";

  // quarantine may be null: nothing is then refused, tracked or offered.
  explicit PlugInManager(Quarantine* quarantine = nullptr);
  ~PlugInManager();
  PlugInManager(const PlugInManager&) = delete;
  PlugInManager& operator=(const PlugInManager&) = delete;

  void Init(const PlugInManagerInit& init);
  // Number of plug-in objects registered by this scan.
  int ScanFolder(int32_t mask);
  // 1 when at least one object was registered for the file.
  int AddPlugInFile(int32_t mask, const char* name);
  void RenumberPlugIns();
  // Destroys every registered plug-in object (freeing the loaded ones), so
  // that a new scan starts from empty tables. Only while no other thread
  // uses the manager.
  void ForgetPlugIns();
  // The plug-in folder Init would choose for module now, ending with '\';
  // false when a configured folder does not exist and the module's serves.
  bool ResolveFolder(HMODULE module, char (&folder)[MAX_PATH]) const;
  void SaveInfoCaches(int32_t mask) override;
  // The first plug-in of one of the kinds of the mask whose file name equals
  // name in any letter case, or null.
  PlugIn* FindPlugIn(const char* name, int32_t kindMask) const;
  // 0 when that plug-in is enabled and loads.
  int32_t LoadPlugInByFileName(const char* name, int32_t kindMask);
  // The decoder that opened the image, or null. With out null the image is
  // closed again at once.
  ID_PlugIn* OpenImageWithDecoders(const IdpOpenInfo* open, ID_PlugIn* preferred, IdpImage** out);

  const STable<AM_PlugIn>& Archives() const { return archives_; }
  const STable<CX_PlugIn>& Commands() const { return commands_; }
  const STable<DC_PlugIn>& Cameras() const { return cameras_; }
  const STable<ID_PlugIn>& Decoders() const { return decoders_; }
  const STable<IE_PlugIn>& Encoders() const { return encoders_; }
  const STable<PX_PlugIn>& Panes() const { return panes_; }
  const STable<PlugIn>& All() const { return all_; }

  const IdpInitInfo& InitRecord() const override { return initRecord_; }
  HMODULE ResourceModule() const override { return resourceModule_; }
  bool HandleExceptions() const override { return handleExceptions_ != 0; }
  bool Silent() const override { return silent_ != 0; }
  Quarantine* GetQuarantine() const override { return quarantine_; }
  const char* Folder() const { return folder_; }

 private:
  PlugIn* MakeKind(int slot);
  bool RegisterKind(int slot, PlugIn* object);
  void RecordVersion(const char* path);
  bool IsOwnModule(const char* path) const;

  STable<AM_PlugIn> archives_;
  STable<CX_PlugIn> commands_;
  STable<DC_PlugIn> cameras_;
  STable<ID_PlugIn> decoders_;
  STable<IE_PlugIn> encoders_;
  STable<PX_PlugIn> panes_;
  STable<PlugIn> all_;
  std::unique_ptr<RegistryKey> rootKey_;
  std::unique_ptr<RegistryKey>
      cacheKeys_[6];  // archives, commands, cameras, decoders, encoders, panes
  HMODULE resourceModule_ = nullptr;
  IdpInitInfo initRecord_ = {};
  uint8_t handleExceptions_ = 1;
  uint8_t silent_ = 0;
  char folder_[MAX_PATH] = {};
  Quarantine* quarantine_;
  bool destroying_ = false;
};
