// The removal of dead workspaces against live claims, in a root of the
// test's own.
#include "core/WorkspaceClaim.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class ScratchRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH + 1] = {};
    GetTempPathA(MAX_PATH, temp);
    root_ = std::string(temp) + "korvid-claims-" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryA(root_.c_str(), nullptr));
  }
  void TearDown() override {
    RemoveDeadWorkspaces(root_.c_str());
    EXPECT_TRUE(RemoveDirectoryA(root_.c_str())) << "left in " << root_;
  }
  std::string Workspace(int n) const { return root_ + "\\Temp_Korvid_76543_" + std::to_string(n); }
  std::string MakeWorkspace(int n) {
    std::string folder = Workspace(n);
    EXPECT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    std::ofstream(folder + "\\Crw_9999.crw") << "staged\n";
    return folder;
  }

  std::string root_;
};

TEST_F(ScratchRoot, LeftoverGoesWithEverythingInIt) {
  std::string folder = MakeWorkspace(3);
  std::ofstream(folder + "\\Preview.bmp") << "preview\n";
  SetFileAttributesA((folder + "\\Preview.bmp").c_str(), FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(CreateDirectoryA((folder + "\\inner").c_str(), nullptr));
  std::ofstream(folder + "\\inner\\more.txt") << "more\n";
  EXPECT_EQ(1, RemoveDeadWorkspaces(root_.c_str()));
  EXPECT_FALSE(Exists(folder));
}

TEST_F(ScratchRoot, ClaimedWorkspaceKeepsItsStagedFile) {
  std::string held = MakeWorkspace(0);
  std::string dead = MakeWorkspace(1);
  {
    WorkspaceClaim claim;
    ASSERT_TRUE(claim.Claim(held.c_str()));
    EXPECT_EQ(1, RemoveDeadWorkspaces(root_.c_str()));
    EXPECT_TRUE(Exists(held + "\\Crw_9999.crw"));
    EXPECT_FALSE(Exists(dead));
  }
  EXPECT_EQ(1, RemoveDeadWorkspaces(root_.c_str()));
  EXPECT_FALSE(Exists(held));
}

// A clean-up holds the folder from its check to the removal: a claim in
// that time must fail, so that the claimer moves to another name.
TEST_F(ScratchRoot, NoClaimWhileAnotherRemovalHoldsTheFolder) {
  std::string folder = MakeWorkspace(2);
  HANDLE removal = CreateFileA(folder.c_str(), DELETE | FILE_LIST_DIRECTORY, FILE_SHARE_READ,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, removal);
  WorkspaceClaim claim;
  EXPECT_FALSE(claim.Claim(folder.c_str()));
  EXPECT_EQ(0, RemoveDeadWorkspaces(root_.c_str())) << "two removals held one folder";
  CloseHandle(removal);
  EXPECT_TRUE(Exists(folder + "\\Crw_9999.crw"));
}

// A workspace made and held in one call: the name is then taken, no removal
// of dead workspaces touches it, and its own removal takes it away.
TEST_F(ScratchRoot, CreatedWorkspaceIsHeldUntilRemoved) {
  const std::string folder = Workspace(4);
  WorkspaceClaim claim;
  bool parentMissing = true;
  ASSERT_TRUE(claim.Create(folder.c_str(), &parentMissing));
  EXPECT_FALSE(parentMissing);
  EXPECT_TRUE(claim.Held());
  std::ofstream(folder + "\\Crw_9999.crw") << "staged\n";
  WorkspaceClaim second;
  EXPECT_FALSE(second.Create(folder.c_str(), &parentMissing)) << "the name is taken";
  EXPECT_FALSE(parentMissing);
  EXPECT_EQ(0, RemoveDeadWorkspaces(root_.c_str()));
  EXPECT_TRUE(Exists(folder + "\\Crw_9999.crw"));
  // The folder can still be listed while it is held.
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  EXPECT_NE(INVALID_HANDLE_VALUE, search);
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
  ASSERT_TRUE(DeleteFileA((folder + "\\Crw_9999.crw").c_str()));
  claim.Remove(folder.c_str());
  EXPECT_FALSE(claim.Held());
  EXPECT_FALSE(Exists(folder));
}

TEST_F(ScratchRoot, CreateUnderAMissingFolderSaysSo) {
  const std::string folder = root_ + "\\missing\\Temp_Korvid_76543_0";
  WorkspaceClaim claim;
  bool parentMissing = false;
  EXPECT_FALSE(claim.Create(folder.c_str(), &parentMissing));
  EXPECT_TRUE(parentMissing);
  EXPECT_FALSE(claim.Held());
  EXPECT_FALSE(Exists(root_ + "\\missing"));
}

}  // namespace
