// IDP_Help through the HTML Help control that the plug-in finds by its
// registered class: here a stand-in control that records its calls.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/common/KorvidModule.h"
#include "tests/host/fullsize/FakeHtmlHelp.h"
#include "tests/host/fullsize/TestWindows.h"

namespace {

// The default value of this key is the path of the DLL that COM loads for the class, so rewriting
// it redirects the control for this user or machine until it is put back.
const char kServerKey[] = "CLSID\\{ADB880A6-D8FF-11CF-9377-00AA003B7A11}\\InprocServer32";

// Points the control's class at the stand-in for the suite, and back afterwards.
class Help : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CLASSES_ROOT, kServerKey, 0, nullptr, 0,
                                             KEY_READ | KEY_WRITE, nullptr, &key, nullptr));
    char old[MAX_PATH] = {};
    // One byte is held back from the zero-filled buffer, so the text stays terminated even if the
    // registry value was stored without its final zero.
    DWORD size = sizeof old - 1;
    hadValue_ = RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(old),
                                 &size) == ERROR_SUCCESS;
    oldValue_ = old;
    std::string fake = std::string(KORVID_FAKE_HELP_DIR) + "/FakeHtmlHelp.dll";
    fake = WindowsPath(fake);
    // The size counts the terminating zero, which a REG_SZ value is expected to include.
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(fake.c_str()),
                   DWORD(fake.size() + 1));
    RegCloseKey(key);
  }
  static void TearDownTestSuite() {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, kServerKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS) return;
    // A missing value is not the same as an empty one: if the key had no default value before the
    // suite, it is deleted again rather than written back as an empty string.
    if (hadValue_)
      RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(oldValue_.c_str()),
                     DWORD(oldValue_.size() + 1));
    else
      RegDeleteValueA(key, nullptr);
    RegCloseKey(key);
  }
  void SetUp() override {
    ASSERT_TRUE(korvid_.Loaded());
    korvid_.InitHost();
  }

  // Calls IDP_Help and closes the message box that reports the failure.
  int32_t CallHelp(HWND parent, int32_t topic) {
    // Cleared here so that the count covers this call alone. The title, text and owner keep their
    // earlier values if no box appears, so they mean something only when boxes_ is not 0.
    boxes_ = 0;
    // The message box is modal, so Help cannot return until something answers it; the callback
    // records what the box shows and then presses OK.
    ModalDriver driver([this](HWND box) {
      ++boxes_;
      boxTitle_ = WindowText(box);
      boxOwner_ = GetWindow(box, GW_OWNER);
      char text[512] = {};
      GetDlgItemTextA(box, 0xFFFF, text, sizeof text);  // the message box's text control
      boxText_ = text;
      // Posted, not sent, so the box closes from its own message loop after this callback has
      // finished with its window.
      PostMessageA(box, WM_COMMAND, IDOK, 0);
      return true;
    });
    return korvid_.Help(parent, topic, 0);
  }
  // Null until the control has been loaded. GetModuleHandleA takes no reference, so asking does
  // not itself keep the DLL in memory, and the unload test can rely on the answer.
  HMODULE Fake() const { return GetModuleHandleA("FakeHtmlHelp.dll"); }
  // The export is looked up at each call because the DLL is loaded by the plug-in, not linked
  // here. A missing export counts as 0 calls, which lets a test check for silence before the
  // control was ever loaded.
  int CallCount() const {
    auto count = reinterpret_cast<int (*)()>(
        reinterpret_cast<void*>(GetProcAddress(Fake(), "FakeHelpCallCount")));
    return count ? count() : 0;
  }
  // May be null, so a test asserts CallCount() before it indexes the records.
  const FakeHelpCall* Calls() const {
    auto calls = reinterpret_cast<const FakeHelpCall* (*)()>(
        reinterpret_cast<void*>(GetProcAddress(Fake(), "FakeHelpCalls")));
    return calls ? calls() : nullptr;
  }
  // The records live in the DLL, which can outlast a test and its fixture. Tests that cause calls
  // therefore clear them before ending, or the next count would start too high.
  void Reset() {
    auto reset = reinterpret_cast<void (*)()>(
        reinterpret_cast<void*>(GetProcAddress(Fake(), "FakeHelpReset")));
    if (reset) reset();
  }

  KorvidModule korvid_;
  int boxes_ = 0;
  std::string boxTitle_, boxText_;
  HWND boxOwner_ = nullptr;
  // Static because the suite-wide set-up and tear-down run without a fixture object.
  static bool hadValue_;
  static std::string oldValue_;
};

bool Help::hadValue_ = false;
std::string Help::oldValue_;

}  // namespace

TEST_F(Help, TopicsOneAndTwoAskForContextsThirtyAndThirtyOne) {
  TestHostWindow host("Oculix", 400, 300);
  std::string helpFile = PluginFolder() + "\\Korvid.chm";
  for (int topic : {1, 2}) {
    SCOPED_TRACE(topic);
    // The result is 0 although no help window opened: the failure is reported through the message
    // box, not through the return value.
    EXPECT_EQ(0, CallHelp(host.get(), topic));
    ASSERT_NE(nullptr, Fake()) << "the control came from its registered class";
    // The first call asks for the topic, the second for the last error. The Reset at the end of
    // each pass makes the count 2 again for the second topic.
    ASSERT_EQ(2, CallCount());
    const FakeHelpCall* calls = Calls();
    EXPECT_EQ(GetDesktopWindow(), calls[0].owner);
    EXPECT_EQ(helpFile, calls[0].file);
    EXPECT_EQ(0x000Fu, calls[0].command);
    EXPECT_EQ(DWORD_PTR(topic == 1 ? 30 : 31), calls[0].data);
    // No window came back: the last error, asked with the parent as owner, is shown.
    EXPECT_EQ(host.get(), calls[1].owner);
    EXPECT_EQ(0x0014u, calls[1].command);
    EXPECT_EQ(1, boxes_);
    EXPECT_EQ(helpFile, boxTitle_);
    EXPECT_EQ("Fichier d'aide introuvable \xE9", boxText_);
    EXPECT_EQ(host.get(), boxOwner_);
    Reset();
  }
}

TEST_F(Help, HelpWindowLeavesTheTopmostBand) {
  CallHelp(nullptr, 1);  // binds the stand-in
  Reset();
  auto show = reinterpret_cast<void (*)(int)>(
      reinterpret_cast<void*>(GetProcAddress(Fake(), "FakeHelpShowWindow")));
  auto window = reinterpret_cast<HWND (*)()>(
      reinterpret_cast<void*>(GetProcAddress(Fake(), "FakeHelpWindow")));
  ASSERT_TRUE(show && window);
  show(1);
  EXPECT_EQ(0, CallHelp(nullptr, 2));
  // Switched back before the assertion below, which could otherwise leave the test early with the
  // setting still on for later tests.
  show(0);
  ASSERT_NE(nullptr, window());
  EXPECT_EQ(0, GetWindowLongA(window(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(1, CallCount()) << "no last-error request when a window came back";
  EXPECT_EQ(0, boxes_);
  Reset();
}

// A help window may still be open when the plug-in goes: the control stays.
TEST_F(Help, ControlStaysLoadedAfterThePlugInUnloads) {
  TestHostWindow host("Oculix", 400, 300);
  CallHelp(host.get(), 1);
  ASSERT_NE(nullptr, Fake());
  Reset();
  korvid_.Unload();
  EXPECT_NE(nullptr, Fake()) << "unloading the plug-in freed the HTML Help control";
}

TEST_F(Help, OtherTopicsOpenNothing) {
  // These values lie just below and just above the accepted 1 and 2, plus a negative one. They
  // give -1 and no message box, unlike an accepted topic whose window fails to open.
  for (int topic : {0, 3, -1}) {
    EXPECT_EQ(-1, CallHelp(nullptr, topic)) << "topic " << topic;
    EXPECT_EQ(0, CallCount()) << "topic " << topic;
    EXPECT_EQ(0, boxes_);
  }
}
