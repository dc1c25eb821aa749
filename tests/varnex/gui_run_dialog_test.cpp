// `tessela run --dialog`: the real program opens Varnex's main dialog on the
// image; a key pressed on the X server confirms or cancels it, as a person would.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/uiaction.h>

#include "owned_gui.h"
#include "user_folders.h"
#include "x_window.h"

// The toolkit's once-per-process memory the leak checker leaves out
// (third_party_leaks.cpp); the program started here is given the same list.
extern "C" const char* __lsan_default_suppressions();

namespace {

namespace fs = std::filesystem;

class RunDialog : public varnex_test::OwnedGuiTest {
 protected:
  void SetUp() override {
    OwnedGuiTest::SetUp();
    if (IsSkipped()) return;
    dir_ = fs::temp_directory_path() / ("tessela-run-dialog-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    input_ = dir_ / "input.png";
    wxInitAllImageHandlers();
    wxImage image(64, 48);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) image.SetRGB(x, y, x * 4, y * 5, (x * y) & 255);
    ASSERT_TRUE(image.SaveFile(input_.string(), wxBITMAP_TYPE_PNG));
    std::ofstream(dir_ / "leaks.supp") << __lsan_default_suppressions();
  }
  void TearDown() override {
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
    OwnedGuiTest::TearDown();
  }

  // Starts the program in the background with its own settings folder; prefix
  // goes before it on the shell line (environment changes).
  pid_t Start(const std::vector<std::string>& args, const std::string& prefix = "") {
    std::string command = prefix + " LSAN_OPTIONS='suppressions=" + (dir_ / "leaks.supp").string() + "' HOME='" +
                          dir_.string() + "' XDG_CONFIG_HOME='" + (dir_ / "config").string() +
                          "' '" + TESSELA_PLUGIN_DIR + "/tessela'";
    for (const std::string& a : args) command += " '" + a + "'";
    command += " 2>'" + (dir_ / "stderr.txt").string() + "'";
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return pid;
  }
  // The exit status, or -1 when the program did not end within the time.
  int Wait(pid_t pid, int seconds = 60) {
    for (int i = 0; i < seconds * 20; ++i) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
  }
  bool WaitForDialog(varnex_test::ScreenRect& rect) {
    for (int i = 0; i < 300; ++i) {
      if (varnex_test::FindShownWindow("Corvane Varnex", rect)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Presses key on the dialog: the pointer goes over it first, since without a
  // window manager the keyboard follows the pointer.
  void Press(const varnex_test::ScreenRect& rect, int key) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the dialog takes its first input
    wxUIActionSimulator input;
    input.MouseMove(rect.x + rect.width / 2, rect.y + 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    input.Char(key);
  }
  std::string Errors() const { return varnex_test::ReadFile(dir_ / "stderr.txt"); }

  const std::vector<std::string> effect_ = {"--module", "Tessela Core 2", "--effect-set", "Basic",
                                            "--effect", "Sharpen Light"};
  fs::path dir_, input_;
};

std::vector<std::string> Args(std::vector<std::string> front, const std::vector<std::string>& more) {
  front.insert(front.end(), more.begin(), more.end());
  return front;
}

TEST_F(RunDialog, ReturnAppliesThePreselectedEffectLikeTheRunWithoutTheDialog) {
  const fs::path plain = dir_ / "plain.png", chosen = dir_ / "chosen.png";
  ASSERT_EQ(Wait(Start(Args(Args({"run"}, effect_), {input_.string(), "-o", plain.string()})), 120), 0) << Errors();

  const pid_t pid = Start(Args(Args({"run", "--dialog"}, effect_), {input_.string(), "-o", chosen.string()}));
  varnex_test::ScreenRect rect;
  ASSERT_TRUE(WaitForDialog(rect)) << "the dialog did not open: " << Errors();
  Press(rect, WXK_RETURN);
  ASSERT_EQ(Wait(pid), 0) << Errors();
  ASSERT_TRUE(fs::exists(chosen));
  EXPECT_EQ(varnex_test::ReadFile(chosen), varnex_test::ReadFile(plain));
}

TEST_F(RunDialog, EscapeWritesNothingAndSaysCancelled) {
  const fs::path out = dir_ / "out.png";
  const pid_t pid = Start({"run", "--dialog", input_.string(), "-o", out.string()});
  varnex_test::ScreenRect rect;
  ASSERT_TRUE(WaitForDialog(rect)) << "the dialog did not open: " << Errors();
  Press(rect, WXK_ESCAPE);
  EXPECT_EQ(Wait(pid), 1);
  EXPECT_NE(Errors().find("cancelled"), std::string::npos) << Errors();
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(RunDialog, WithoutADisplayItFailsAtOnce) {
  const fs::path out = dir_ / "out.png";
  EXPECT_EQ(Wait(Start(Args(Args({"run", "--dialog"}, effect_), {input_.string(), "-o", out.string()}),
                       "env -u DISPLAY -u WAYLAND_DISPLAY"),
                 20),
            2);
  EXPECT_NE(Errors().find("--dialog needs a display"), std::string::npos) << Errors();
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
