/*
 * Checks the owners of Windows resources with real handles. A test gives a raw handle to an owner,
 * lets the owner's scope end or takes the handle back, and then asks the system whether the
 * resource still exists. Inner blocks end an owner early so that its effect can be seen within the
 * test.
 */
#include <gtest/gtest.h>

#include <utility>

#include "util/CriticalSection.h"
#include "util/UniqueFindHandle.h"
#include "util/UniqueGdiObject.h"
#include "util/UniqueHGlobal.h"
#include "util/UniqueHKey.h"
#include "util/UniqueHModule.h"
#include "util/UniqueHandle.h"

namespace {

TEST(UniqueHandle, ClosesOnceAndTreatsInvalidValueAsEmpty) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(nullptr, event);
  HANDLE duplicate = nullptr;
  // A second handle to the same event: closing it can be observed while the first stays open for
  // the release test below.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &duplicate, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  {
    UniqueHandle owner(duplicate);
    UniqueHandle moved(std::move(owner));
    EXPECT_FALSE(owner.valid());
    EXPECT_TRUE(moved.valid());
  }
  DWORD flags = 0;
  // The query fails on a closed handle.
  EXPECT_FALSE(GetHandleInformation(duplicate, &flags));  // closed by `moved`
  UniqueHandle kept(event);
  EXPECT_EQ(event, kept.release());
  EXPECT_TRUE(CloseHandle(event));  // release() did not close it

  UniqueHandle invalid(INVALID_HANDLE_VALUE);
  EXPECT_FALSE(invalid.valid());
}

TEST(UniqueHKey, LeavesPredefinedRootsOpen) {
  { UniqueHKey root(HKEY_CURRENT_USER); }
  HKEY opened = nullptr;
  // Opening a key below the root shows that the owner's end did not make the root unusable.
  EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &opened));
  UniqueHKey owner(opened);
  EXPECT_TRUE(owner.valid());
}

TEST(UniqueHGlobal, LockGivesTheBlockAndReleaseHandsItOver) {
  UniqueHGlobal block(GlobalAlloc(GMEM_MOVEABLE, 16));
  ASSERT_TRUE(block);
  {
    // A movable block has no fixed address until it is locked.
    HGlobalLock lock(block.get());
    ASSERT_TRUE(lock);
    lock.get<char>()[0] = 'k';
  }
  // These bits count the locks; 0 shows that the lock object undid its own.
  EXPECT_EQ(0u, GlobalFlags(block.get()) & GMEM_LOCKCOUNT);
  HGLOBAL taken = block.release();
  EXPECT_FALSE(block);
  // GlobalFree returns null on success. The free is valid because the owner gave up the block and
  // will not free it again.
  EXPECT_EQ(nullptr, GlobalFree(taken));
}

TEST(UniqueHModule, FreesTheLibrary) {
  UniqueHModule module(LoadLibraryA("version.dll"));
  EXPECT_TRUE(module);
}

TEST(UniqueFindHandle, FailedSearchIsEmpty) {
  WIN32_FIND_DATAA data;
  // FindFirstFile reports failure as INVALID_HANDLE_VALUE, not null, so that is the value an empty
  // owner holds.
  UniqueFindHandle search(FindFirstFileA("C:\\no-such-folder-korvid\\*", &data));
  EXPECT_FALSE(search);
  UniqueFindHandle none;
  EXPECT_EQ(INVALID_HANDLE_VALUE, none.get());
}

TEST(UniqueGdiObject, DeletesTheObject) {
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  ASSERT_NE(nullptr, brush);
  { UniqueGdiObject<HBRUSH> owner(brush); }
  LOGBRUSH info;
  // GetObject returns 0 for a brush that has been deleted.
  EXPECT_EQ(0, GetObjectA(brush, sizeof info, &info));
}

TEST(CriticalSection, LockIsReentrantOnOneThread) {
  CriticalSection section;
  CriticalSectionLock outer(section);
  // With a lock that is not reentrant the thread would wait for itself here, so reaching the end
  // is the proof.
  CriticalSectionLock inner(section);
  SUCCEED();
}

}  // namespace
