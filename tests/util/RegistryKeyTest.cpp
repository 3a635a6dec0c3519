/*
 * Runs RegistryKey against real registry keys, with two subkeys of a per-process test path in
 * place of the user and machine hives. Values are planted and inspected with the plain registry
 * API, through Set and Get, so that a fault in RegistryKey's writing cannot hide one in its
 * reading. The cases follow the two read ranks and two write ranks: which one answers, what
 * happens when one cannot be opened or written, and how child keys inherit them. Keys deleted
 * while a handle is still open serve to provoke the failures.
 */
#include <gtest/gtest.h>

#include <shlwapi.h>

#include <string>
#include <vector>

#include "util/StringTable.h"
#include "util/RegistryKey.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Two keys under a test-only path stand for the user and the machine hive.
class RegistryKeyTest : public ::testing::Test {
 protected:
  // The process id keeps parallel runs apart. The tree is deleted first because an aborted run
  // that had the same id may have left values behind.
  void SetUp() override {
    base_ = "Software\\KorvidTests\\RegistryKey_" + std::to_string(GetCurrentProcessId());
    SHDeleteKeyA(HKEY_CURRENT_USER, base_.c_str());
    user_ = Create(base_ + "\\User");
    machine_ = Create(base_ + "\\Machine");
  }
  // The handles are closed before their keys are deleted. The shared parent goes only if it is
  // empty, so the keys of another running test process survive.
  void TearDown() override {
    user_.reset();
    machine_.reset();
    SHDeleteKeyA(HKEY_CURRENT_USER, base_.c_str());
    SHDeleteEmptyKeyA(HKEY_CURRENT_USER, "Software\\KorvidTests");
  }

  static UniqueHKey Create(const std::string& path) {
    UniqueHKey key;
    // EXPECT, not ASSERT: a fatal assertion returns without a value and does not compile in a
    // function that returns one.
    EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, key.put(), nullptr));
    return key;
  }
  // Creates "Sub" under the given root when it is not there yet, so a test can plant values before
  // any RegistryKey exists.
  static void Set(HKEY root, const char* name, DWORD type, const Bytes& bytes) {
    UniqueHKey key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(root, "Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             key.put(), nullptr));
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExA(key.get(), name, 0, type, bytes.data(), DWORD(bytes.size())));
  }
  static void SetString(HKEY root, const char* name, const std::string& text) {
    // The stored size includes the terminator, so "user" becomes 5 bytes.
    Set(root, name, REG_SZ, Bytes(text.c_str(), text.c_str() + text.size() + 1));
  }
  // ERROR_FILE_NOT_FOUND when absent.
  static LONG Get(HKEY root, const char* name, Bytes* bytes = nullptr, DWORD* type = nullptr) {
    UniqueHKey key;
    // Opens without creating, so a missing "Sub" gives the same ERROR_FILE_NOT_FOUND as a missing
    // value.
    LONG r = RegOpenKeyExA(root, "Sub", 0, KEY_READ, key.put());
    if (r != ERROR_SUCCESS) return r;
    DWORD size = 0;
    // The first query passes no buffer and fetches only size and type. Callers that just ask
    // whether the value exists stop after it.
    r = RegQueryValueExA(key.get(), name, nullptr, type, nullptr, &size);
    if (r != ERROR_SUCCESS || !bytes) return r;
    bytes->resize(size);
    return RegQueryValueExA(key.get(), name, nullptr, type, bytes->data(), &size);
  }
  // The plug-in manager's order: read user, write machine, read machine, write user.
  RegistryKey Open() const {
    return RegistryKey(user_.get(), machine_.get(), machine_.get(), user_.get(), "Sub");
  }
  // A key whose registry key is deleted under it: writes through it fail.
  UniqueHKey DeletedRoot() {
    // The handle stays open after the deletion, so later failures come from the registry refusing
    // a deleted key and not from a null root.
    UniqueHKey doomed = Create(base_ + "\\Doomed");
    EXPECT_EQ(ERROR_SUCCESS, SHDeleteKeyA(HKEY_CURRENT_USER, (base_ + "\\Doomed").c_str()));
    return doomed;
  }

  std::string base_;
  UniqueHKey user_, machine_;
};

Bytes Dword(DWORD v) {
  // Lowest byte first, as REG_DWORD is stored: 0x01020304 becomes 04 03 02 01.
  return Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

TEST_F(RegistryKeyTest, UserHiveIsReadBeforeMachineHive) {
  struct Case {
    const char* where;
    bool inUser, inMachine;
    DWORD expected;
  } cases[] = {
      {"user only", true, false, 1}, {"both", true, true, 1}, {"machine only", false, true, 2}};
  for (const Case& c : cases) {
    // Both subkeys are removed for each case, or a user value from the case before would answer
    // for "machine only".
    SHDeleteKeyA(user_.get(), "Sub");
    SHDeleteKeyA(machine_.get(), "Sub");
    Set(machine_.get(), "Other", REG_DWORD, Dword(0));  // the machine key exists in every case
    if (c.inUser) {
      Set(user_.get(), "D", REG_DWORD, Dword(1));
      SetString(user_.get(), "S", "user");
      // One string "u" with its terminator, then the empty string that ends the list.
      Set(user_.get(), "L", REG_BINARY, Bytes{'u', 0, 0});
    }
    if (c.inMachine) {
      Set(machine_.get(), "D", REG_DWORD, Dword(2));
      // The two texts differ in length on purpose: 5 bytes against 9 with the terminator, so the
      // binary size below also tells which hive answered.
      SetString(machine_.get(), "S", "machine!");
      Set(machine_.get(), "L", REG_BINARY, Bytes{'m', 0, 0});
    }
    RegistryKey key = Open();
    EXPECT_EQ(c.expected, key.ReadDword("D", 99)) << c.where;

    char text[32] = {};
    // The size goes in as the capacity and comes out as the length, so it has to be set again
    // before each query.
    DWORD size = sizeof text;
    EXPECT_EQ(ERROR_SUCCESS, key.QueryValue("S", text, &size)) << c.where;
    EXPECT_STREQ(c.expected == 1 ? "user" : "machine!", text) << c.where;

    DWORD binarySize = 0;
    // The value is a REG_SZ; ReadBinary hands out its bytes whatever the type, terminator
    // included.
    HeapPtr<uint8_t> binary = key.ReadBinary("S", &binarySize);
    ASSERT_TRUE(binary) << c.where;
    EXPECT_EQ(c.expected == 1 ? 5u : 9u, binarySize) << c.where;

    StringTable table;
    EXPECT_EQ(ERROR_SUCCESS, key.ReadStringList("L", table)) << c.where;
    ASSERT_EQ(1, table.Count()) << c.where;
    EXPECT_STREQ(c.expected == 1 ? "u" : "m", table.GetAt(0)) << c.where;
  }
}

TEST_F(RegistryKeyTest, SizeQueriesAndShortBuffers) {
  SetString(machine_.get(), "S", "12345678");
  RegistryKey key = Open();
  DWORD size = 0;
  // A null buffer asks for the size alone: 8 characters plus the terminator make 9.
  EXPECT_EQ(ERROR_SUCCESS, key.QueryValue("S", nullptr, &size));
  EXPECT_EQ(9u, size);
  char small[4];
  size = sizeof small;
  EXPECT_EQ(ERROR_MORE_DATA, key.QueryValue("S", small, &size));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, key.QueryValue("absent", nullptr, &size));
}

TEST_F(RegistryKeyTest, ReadDwordTakesExactlyFourBytes) {
  // A value of the wrong size must give the default, not its first four bytes, which would read as
  // 0x01010101.
  Set(user_.get(), "Eight", REG_BINARY, Bytes(8, 1));
  Set(user_.get(), "Four", REG_DWORD, Dword(0x01020304));
  RegistryKey key = Open();
  EXPECT_EQ(77u, key.ReadDword("Eight", 77));
  EXPECT_EQ(0x01020304u, key.ReadDword("Four", 77));
  EXPECT_EQ(77u, key.ReadDword("absent", 77));
}

TEST_F(RegistryKeyTest, WriteGoesToMachineAndRemovesTheUserCopy) {
  // Reads try the user key first, so a stale copy there would hide the fresh machine value. That
  // is why a successful write to the machine key must also delete the user's copy.
  SetString(user_.get(), "S", "stale");
  RegistryKey key = Open();
  EXPECT_EQ(ERROR_SUCCESS, key.WriteString("S", "fresh"));
  Bytes bytes;
  DWORD type = 0;
  ASSERT_EQ(ERROR_SUCCESS, Get(machine_.get(), "S", &bytes, &type));
  EXPECT_EQ(DWORD(REG_SZ), type);
  EXPECT_EQ(Bytes({'f', 'r', 'e', 's', 'h', 0}), bytes);
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, Get(user_.get(), "S"));
  // Reading back through the same object proves that the new value is the one its users see.
  char text[16] = {};
  DWORD size = sizeof text;
  EXPECT_EQ(ERROR_SUCCESS, key.QueryValue("S", text, &size));
  EXPECT_STREQ("fresh", text);
}

TEST_F(RegistryKeyTest, FailedMachineWriteFallsBackToTheUserKey) {
  UniqueHKey doomed = Create(base_ + "\\Doomed");
  RegistryKey key(user_.get(), doomed.get(), doomed.get(), user_.get(), "Sub");
  ASSERT_TRUE(key.WriteKey1());
  // The order matters: the key is opened first and deleted afterwards, so WriteKey1 is a non-null
  // handle whose writes fail. Deleting it earlier would test the case of a key that never opened.
  ASSERT_EQ(ERROR_SUCCESS, SHDeleteKeyA(HKEY_CURRENT_USER, (base_ + "\\Doomed").c_str()));
  EXPECT_EQ(ERROR_SUCCESS, key.WriteString("S", "user"));
  // The user key is both the fallback and the place where stale copies are removed, so the value
  // must still be there after the call.
  Bytes bytes;
  ASSERT_EQ(ERROR_SUCCESS, Get(user_.get(), "S", &bytes));
  EXPECT_EQ(Bytes({'u', 's', 'e', 'r', 0}), bytes);
}

TEST_F(RegistryKeyTest, MachineKeyNotCreatableWritesTheUserKey) {
  UniqueHKey doomed = DeletedRoot();
  RegistryKey key(user_.get(), doomed.get(), doomed.get(), user_.get(), "Sub");
  // The root was dead before the constructor ran, so the first write rank is null and the write
  // goes to the second.
  ASSERT_FALSE(key.WriteKey1());
  ASSERT_TRUE(key.WriteKey2());
  // The explicit length leaves out the NUL that the literal carries.
  EXPECT_EQ(ERROR_SUCCESS, key.WriteBinary("B", "\x01\x02", 2));
  Bytes bytes;
  DWORD type = 0;
  ASSERT_EQ(ERROR_SUCCESS, Get(user_.get(), "B", &bytes, &type));
  EXPECT_EQ(DWORD(REG_BINARY), type);
  EXPECT_EQ(Bytes({1, 2}), bytes);
}

TEST_F(RegistryKeyTest, KeyWithNothingOpenFailsEveryCall) {
  UniqueHKey doomed = DeletedRoot();
  RegistryKey key(doomed.get(), doomed.get(), doomed.get(), doomed.get(), "Sub");
  EXPECT_FALSE(key.ReadKey1() || key.ReadKey2() || key.WriteKey1() || key.WriteKey2());
  // With no key to write to, the error is a fixed ERROR_CANTWRITE. Reads promise only some
  // failure, the caller's default or an empty pointer.
  EXPECT_EQ(LONG(ERROR_CANTWRITE), key.WriteString("S", "x"));
  EXPECT_EQ(LONG(ERROR_CANTWRITE), key.WriteBinary("B", "x", 1));
  StringTable table;
  EXPECT_EQ(LONG(ERROR_CANTWRITE), key.WriteStringList("L", table));
  EXPECT_EQ(5u, key.ReadDword("D", 5));
  EXPECT_FALSE(key.ReadBinary("B"));
  DWORD size = 0;
  EXPECT_NE(ERROR_SUCCESS, key.QueryValue("S", nullptr, &size));
  EXPECT_NE(ERROR_SUCCESS, key.ReadStringList("L", table));
}

TEST_F(RegistryKeyTest, WriteStringListBytes) {
  struct Case {
    std::vector<const char*> strings;
    Bytes bytes;
  } cases[] = {{{"a", "bc"}, {'a', 0, 'b', 'c', 0, 0}}, {{}, {0}}, {{""}, {0, 0}}};
  // Each string is stored with its NUL and one more NUL closes the list: "a" and "bc" take 2 + 3 +
  // 1 = 6 bytes. An empty table is the closing NUL alone.
  for (const Case& c : cases) {
    StringTable table;
    for (const char* s : c.strings) table.AppendCopy(s);
    RegistryKey key = Open();
    EXPECT_EQ(ERROR_SUCCESS, key.WriteStringList("L", table));
    Bytes bytes;
    DWORD type = 0;
    ASSERT_EQ(ERROR_SUCCESS, Get(machine_.get(), "L", &bytes, &type));
    EXPECT_EQ(DWORD(REG_BINARY), type);
    EXPECT_EQ(c.bytes, bytes) << c.strings.size() << " strings";
  }
}

TEST_F(RegistryKeyTest, ReadStringListReplacesTheTable) {
  struct Case {
    Bytes value;
    std::vector<std::string> strings;
  } cases[] = {
      {{'a', 0, 'b', 'c', 0, 0}, {"a", "bc"}},
      {{0}, {}},
      {{}, {}},
      {{'a', 0, 0, 'z', 0, 0}, {"a"}},  // up to the first empty string
      {{'x', 'y'}, {"xy"}},             // no terminators at all
  };
  for (const Case& c : cases) {
    Set(machine_.get(), "L", REG_BINARY, c.value);
    RegistryKey key = Open();
    StringTable table;
    // The old entry must vanish in each case, also when the stored list is empty.
    table.AppendCopy("old");
    EXPECT_EQ(ERROR_SUCCESS, key.ReadStringList("L", table));
    std::vector<std::string> got;
    for (int i = 0; i < table.Count(); ++i) got.push_back(table.GetAt(i));
    EXPECT_EQ(c.strings, got) << c.value.size() << " bytes";
    // Owning its strings and back at 31 as last slot, the table is in the state of a newly built
    // one.
    EXPECT_TRUE(table.Owns());
    EXPECT_EQ(31, table.LastSlot());
  }
  RegistryKey key = Open();
  StringTable table;
  table.AppendCopy("old");
  // A missing value empties the table too, so a caller that ignores the error does not go on with
  // old strings.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, key.ReadStringList("absent", table));
  EXPECT_EQ(0, table.Count());
}

TEST_F(RegistryKeyTest, OneHiveReadsThroughItsWriteKey) {
  RegistryKey key(user_.get(), "Sub");
  ASSERT_TRUE(key.WriteKey1());
  // With a single root the read and write ranks share one handle, and the second ranks stay empty.
  EXPECT_EQ(key.WriteKey1(), key.ReadKey1());
  EXPECT_FALSE(key.ReadKey2() || key.WriteKey2());
  EXPECT_EQ(ERROR_SUCCESS, key.WriteString("S", "one"));
  char text[8] = {};
  DWORD size = sizeof text;
  EXPECT_EQ(ERROR_SUCCESS, key.QueryValue("S", text, &size));
  EXPECT_STREQ("one", text);
}

TEST_F(RegistryKeyTest, ChildKeysFollowTheirParentRankByRank) {
  RegistryKey parent(user_.get(), machine_.get(), machine_.get(), user_.get(), "Sub");
  RegistryKey child(parent, "Child");
  ASSERT_TRUE(child.WriteKey1() && child.WriteKey2());
  // The parent reads its first rank through a key of its own, so the child does too.
  EXPECT_NE(child.WriteKey1(), child.ReadKey1());
  EXPECT_EQ(ERROR_SUCCESS, child.WriteString("S", "m"));
  // Opened with the plain API to show that the child lies below the machine root, the parent's
  // first write rank.
  UniqueHKey machineChild;
  EXPECT_EQ(ERROR_SUCCESS,
            RegOpenKeyExA(machine_.get(), "Sub\\Child", 0, KEY_READ, machineChild.put()));
  EXPECT_EQ(5u, RegistryKey(parent, "Child").ReadDword("absent", 5));

  RegistryKey single(user_.get(), "Sub");
  RegistryKey singleChild(single, "Child");
  ASSERT_TRUE(singleChild.WriteKey1());
  // A parent that shares one handle for reading and writing passes that on to its child.
  EXPECT_EQ(singleChild.WriteKey1(), singleChild.ReadKey1());
  EXPECT_FALSE(singleChild.WriteKey2() || singleChild.ReadKey2());
}

TEST_F(RegistryKeyTest, RealHivesUnderATestPath) {
  std::string path = base_ + "\\Real";
  {
    // The inner block closes the handles before the machine tree is deleted below.
    RegistryKey key(HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER,
                    path.c_str());
    if (!key.WriteKey1()) GTEST_SKIP() << "the machine hive is not writable here";
    // Four raw bytes, lowest first, read back as 7: ReadDword goes by the size and does not insist
    // on REG_DWORD.
    EXPECT_EQ(ERROR_SUCCESS, key.WriteBinary("V", "\x07\x00\x00\x00", 4));
    EXPECT_EQ(7u, key.ReadDword("V", 0));
  }
  // TearDown clears only the current user's side, so the machine side is removed here.
  SHDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\KorvidTests");
}

}  // namespace
