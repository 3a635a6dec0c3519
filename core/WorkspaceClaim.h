// A workspace folder held open by the process that uses it, without delete
// sharing: while the owner lives, no other process can delete the folder,
// and the system lets go of it when the owner ends, even by a crash. So
// whether a workspace is still in use is decided by the system itself.
#pragma once

#include "util/UniqueHandle.h"

class WorkspaceClaim {
 public:
  WorkspaceClaim() = default;
  ~WorkspaceClaim() { Release(); }
  WorkspaceClaim(const WorkspaceClaim&) = delete;
  WorkspaceClaim& operator=(const WorkspaceClaim&) = delete;

  // False when the folder is gone or someone else is deleting it.
  bool Claim(const char* folder);
  // Makes the folder and holds it in one call, so that no one can take it
  // in between. False when the name exists or the folder cannot be made;
  // *parentMissing then tells whether the folder above it is missing.
  bool Create(const char* folder, bool* parentMissing);
  // Lets go of the folder, before it is removed.
  void Release();
  // Removes the folder (empty by then) and lets go of it.
  void Remove(const char* folder);
  bool Held() const { return folder_.valid(); }

  // Unload: lets go of the workspaces of images the host never closed, so
  // that they count as unused.
  static void ReleaseAll();

 private:
  void Link();
  void Unlink();

  UniqueHandle folder_;
  WorkspaceClaim* previous_ = nullptr;
  WorkspaceClaim* next_ = nullptr;
};

// Removes the workspace folders under root that no live process holds (a
// viewer that crashed or never closed its images left them), with what is
// in them; the number removed.
int RemoveDeadWorkspaces(const char* root);
