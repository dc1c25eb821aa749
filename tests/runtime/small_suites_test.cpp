// The basic suite, handles, host strings and the display service.
#include <cstring>

#include "suite_fixture.h"

namespace tessela::hostapp::testing {
namespace {

// Calls the smaller host suites through their function tables, as a plug-in would, and checks both
// results and refusals. The empty fixture classes only group tests by suite; SuiteTest gives each
// test a new host, so lock states, failures set on purpose and suite counts do not carry over.
// Many checks preload an output variable with a value the call must overwrite. Others pass stale
// or foreign pointers, which the suites have to recognise and refuse.
class BasicSuiteTest : public SuiteTest {};

TEST_F(BasicSuiteTest, AcquireAndReleaseAreCountedAndChecked) {
  // Non-null on purpose: the failed acquire must clear the output, not just leave it alone.
  const void* p = reinterpret_cast<const void*>(this);
  EXPECT_EQ(basic_->AcquireSuite("No Such Suite", 1, &p), kSuiteNotFound);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(basic_->AcquireSuite(kPSActionDescriptorSuite, 99, &p), kSuiteNotFound);
  EXPECT_EQ(basic_->AcquireSuite(nullptr, 1, &p), kBadParameter);
  EXPECT_EQ(basic_->AcquireSuite(kPSHandleSuite, kPSHandleSuiteVersion, nullptr), kBadParameter);

  const int outstanding = host_->OutstandingSuites();
  // Gives back the one acquire made by the fixture's SetUp, so the second release has nothing to
  // match and is refused.
  EXPECT_EQ(basic_->ReleaseSuite(kPSHandleSuite, kPSHandleSuiteVersion), 0);
  EXPECT_EQ(host_->OutstandingSuites(), outstanding - 1);
  EXPECT_EQ(basic_->ReleaseSuite(kPSHandleSuite, kPSHandleSuiteVersion), kBadParameter);
  EXPECT_EQ(basic_->ReleaseSuite("No Such Suite", 1), kBadParameter);

  host_->FailSuite(kPSHandleSuite, kMemFullErr);
  EXPECT_EQ(basic_->AcquireSuite(kPSHandleSuite, kPSHandleSuiteVersion, &p), kMemFullErr);
  // An error code of 0 lifts the forced failure, and acquiring works again.
  host_->FailSuite(kPSHandleSuite, 0);
  EXPECT_EQ(basic_->AcquireSuite(kPSHandleSuite, kPSHandleSuiteVersion, &p), 0);
}

TEST_F(BasicSuiteTest, IsEqualAndBlocks) {
  EXPECT_EQ(basic_->IsEqual("Do It", "Do It"), 1);
  EXPECT_EQ(basic_->IsEqual("Do It", "Do it"), 0);
  EXPECT_EQ(basic_->IsEqual(nullptr, "Do It"), 0);
  void* block = nullptr;
  ASSERT_EQ(basic_->AllocateBlock(16, &block), 0);
  void* bigger = nullptr;
  // From here on only the new pointer is valid; the old one must not be used or freed.
  ASSERT_EQ(basic_->ReallocateBlock(block, 64, &bigger), 0);
  int local = 0;
  // A stack address was never handed out by AllocateBlock, so it has to be refused and not passed
  // on to the allocator. The second free of the same block below is refused likewise.
  EXPECT_EQ(basic_->FreeBlock(&local), kBadParameter);
  EXPECT_EQ(basic_->FreeBlock(bigger), 0);
  EXPECT_EQ(basic_->FreeBlock(bigger), kBadParameter);
  EXPECT_EQ(basic_->Undefined(), kNotImplemented);
}

TEST_F(BasicSuiteTest, UnlistedPositionsAnswerNotImplemented) {
  // Reserved slots hold callable functions, not null, so a plug-in that calls one gets an error
  // code instead of a crash.
  EXPECT_EQ(d_->reserved36(), kNotImplemented);
  EXPECT_EQ(l_->reserved31(), kNotImplemented);
  EXPECT_EQ(control_->reserved4(), kNotImplemented);
  EXPECT_EQ(ui_->reserved0(), kNotImplemented);
  EXPECT_EQ(z_->reserved[3](), kNotImplemented);
}

class HandleTest : public SuiteTest {};

TEST_F(HandleTest, HandlesLockResizeAndRefuseForeignPointers) {
  Handle h = handles_->New(8);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(handles_->GetSize(h), 8);
  void* address = nullptr;
  // Preset to -1 so that the 0 read below is known to be the previous lock state written by
  // SetLock.
  int32_t old = -1;
  handles_->SetLock(h, 1, &address, &old);
  ASSERT_NE(address, nullptr);
  EXPECT_EQ(old, 0);
  std::memcpy(address, "abcdefgh", 8);
  EXPECT_EQ(handles_->SetSize(h, 100), kBadParameter);  // locked: its address is in use
  handles_->SetLock(h, 0, &address, &old);
  EXPECT_EQ(old, 1);
  EXPECT_EQ(handles_->SetSize(h, 100), 0);
  EXPECT_EQ(handles_->GetSize(h), 100);
  // The old-state output is optional and may be null. Locking again fetches the address anew,
  // because growing the handle may have moved its bytes.
  handles_->SetLock(h, 1, &address, nullptr);
  EXPECT_EQ(std::memcmp(address, "abcdefgh", 8), 0);
  handles_->SetLock(h, 0, &address, nullptr);
  // The handle is unlocked by now, so the negative size alone is the reason for refusal.
  EXPECT_EQ(handles_->SetSize(h, -1), kBadParameter);
  handles_->Dispose(h);

  EXPECT_EQ(handles_->New(-5), nullptr);
  // Ordinary memory posing as a handle. Size queries answer 0 for it, just as they do for the
  // disposed handle.
  int storage[4] = {};
  Handle foreign = reinterpret_cast<Handle>(storage);
  EXPECT_EQ(handles_->GetSize(foreign), 0);
  EXPECT_EQ(handles_->GetSize(h), 0);  // disposed
  // Set to a real address first, so that null shows the refused lock cleared it.
  address = storage;
  handles_->SetLock(foreign, 1, &address, &old);
  EXPECT_EQ(address, nullptr);
  handles_->Dispose(foreign);  // ignored
  handles_->Dispose(nullptr);
}

TEST_F(HandleTest, HostSideHandlesAreThePlugInsHandles) {
  // Four bytes: the three letters and the terminator.
  Handle h = host_->NewHandle("abc", 4);
  EXPECT_EQ(handles_->GetSize(h), 4);
  void* p = nullptr;
  handles_->SetLock(h, 1, &p, nullptr);
  static_cast<char*>(p)[0] = 'x';
  handles_->SetLock(h, 0, &p, nullptr);
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(host_->HandleBytes(h, bytes));
  // The explicit length of 4 is needed because a string built from the literal alone would stop at
  // the zero byte.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("xbc\0", 4));
  handles_->Dispose(h);
  // Disposing through the suite ends the handle for the host side as well, as both work on the
  // same handles.
  EXPECT_FALSE(host_->HandleBytes(h, bytes));
  host_->DisposeHandle(h);  // already gone: nothing happens
}

class ZStringTest : public SuiteTest {};

TEST_F(ZStringTest, StringsKeepTheirTextAndAreReleasedOnce) {
  ASZString s = nullptr;
  // The length limits how much is taken: 6 of the 10 characters, giving "Varnex".
  ASSERT_EQ(z_->MakeFromCString("Varnex run", 6, &s), 0);
  size_t length = 0;
  EXPECT_EQ(z_->LengthAsCString(s, &length), 0);
  EXPECT_EQ(length, 7u);  // "Varnex" and its terminator
  // Room for three characters and the terminator, so the copy is cut to "Var" and the call still
  // returns 0.
  char text[4];
  EXPECT_EQ(z_->AsCString(s, text, sizeof text), 0);
  EXPECT_STREQ(text, "Var");
  EXPECT_EQ(z_->Release(s), 0);
  EXPECT_EQ(z_->Release(s), kBadParameter);
  EXPECT_EQ(z_->AsCString(s, text, sizeof text), kBadParameter);

  // A length of 0 means the whole text up to its terminator, not an empty string.
  ASSERT_EQ(z_->MakeFromCString("whole text", 0, &s), 0);
  char whole[32];
  EXPECT_EQ(z_->AsCString(s, whole, sizeof whole), 0);
  EXPECT_STREQ(whole, "whole text");
  z_->Release(s);
  EXPECT_EQ(z_->MakeFromCString(nullptr, 3, &s), kBadParameter);
}

class DisplayTest : public SuiteTest {
 protected:
  // An RGB target of three bytes per pixel, filled with 7 so that untouched pixels can be told
  // from drawn ones. The device context points into the vector, so the vector must not be resized,
  // and a copied Canvas would still refer to the pixels of the first.
  struct Canvas {
    int width, height;
    std::vector<uint8_t> pixels;
    TsDeviceContext dc;
    Canvas(int w, int h) : width(w), height(h), pixels(size_t(w) * h * 3, 7) {
      dc = {pixels.data(), w, h, w * 3};
    }
    const uint8_t* at(int x, int y) const { return &pixels[(size_t(y) * width + x) * 3]; }
  };
};

TEST_F(DisplayTest, RGBMapIsCopiedAndMaskedPixelsCompositeOverWhite) {
  // 2 x 2 interleaved RGBA, the alpha as a mask of the map.
  uint8_t rgba[2 * 2 * 4] = {255, 0, 0, 255,   0, 255, 0, 0,
                             0, 0, 255, 128,   10, 20, 30, 255};
  // The mask reads the same buffer from byte 3 on, with the map's steps of 8 bytes per row and 4
  // per pixel, so it lands on the alpha values.
  PSPixelMask mask{nullptr, rgba + 3, 8, 4, 0};
  PSPixelMap map{};
  map.version = 1;
  map.bounds = {0, 0, 2, 2};
  map.imageMode = 3;
  map.rowBytes = 8;
  map.colBytes = 4;
  map.planeBytes = 1;
  map.baseAddr = rgba;
  map.masks = &mask;
  Canvas canvas(3, 3);
  // The map's origin goes to canvas (1, 1), so map pixel (x, y) is found at (x + 1, y + 1).
  ASSERT_EQ(ui_->DisplayPixels(&map, &map.bounds, 1, 1, &canvas.dc), 0);
  EXPECT_EQ(canvas.at(0, 0)[0], 7);  // outside the drawn rectangle
  const uint8_t* red = canvas.at(1, 1);
  EXPECT_EQ(red[0], 255);
  EXPECT_EQ(red[1], 0);
  const uint8_t* clear = canvas.at(2, 1);  // alpha 0: white
  EXPECT_EQ(clear[0], 255);
  EXPECT_EQ(clear[1], 255);
  EXPECT_EQ(clear[2], 255);
  const uint8_t* half = canvas.at(1, 2);  // blue at alpha 128 over white
  // Red is 0 in the source, so only white's share is left: 255 * (255 - 128) / 255 = 127. Blue is
  // 255 in both and stays 255.
  EXPECT_EQ(half[0], 127);
  EXPECT_EQ(half[2], 255);
  EXPECT_EQ(canvas.at(2, 2)[1], 20);
}

TEST_F(DisplayTest, GrayMapsClipToTheCanvasAndBadArgumentsAreRefused) {
  uint8_t gray[4 * 4];
  // Pixel (x, y) holds (y * 4 + x) * 10, so a value tells where it came from: (1, 1) is 50 and (2,
  // 2) is 100.
  for (int i = 0; i < 16; ++i) gray[i] = static_cast<uint8_t>(i * 10);
  PSPixelMap map{};
  map.version = 1;
  map.bounds = {0, 0, 4, 4};
  map.imageMode = 1;
  map.rowBytes = 4;
  map.colBytes = 1;
  map.planeBytes = 1;
  map.baseAddr = gray;
  Canvas canvas(2, 2);
  VRect part = {1, 1, 10, 10};  // clipped to the map's bounds
  ASSERT_EQ(ui_->DisplayPixels(&map, &part, 0, 0, &canvas.dc), 0);
  EXPECT_EQ(canvas.at(0, 0)[0], 50);  // pixel (1, 1)
  EXPECT_EQ(canvas.at(1, 1)[2], 100);  // pixel (2, 2)
  // A null rectangle stands for the whole map. Drawn at (-1, -1), its first row and column fall
  // off the canvas and pixel (1, 1) lands on (0, 0).
  ASSERT_EQ(ui_->DisplayPixels(&map, nullptr, -1, -1, &canvas.dc), 0);
  EXPECT_EQ(canvas.at(0, 0)[1], 50);

  EXPECT_EQ(ui_->DisplayPixels(nullptr, nullptr, 0, 0, &canvas.dc), kBadParameter);
  EXPECT_EQ(ui_->DisplayPixels(&map, nullptr, 0, 0, nullptr), kBadParameter);
  // Two RGB pixels need 6 bytes, so a row of 5 is too short and is refused.
  TsDeviceContext narrow = {canvas.pixels.data(), 2, 2, 5};
  EXPECT_EQ(ui_->DisplayPixels(&map, nullptr, 0, 0, &narrow), kBadParameter);
  // An image mode that is not handled has its own answer, distinct from that for malformed
  // arguments.
  map.imageMode = 4;
  EXPECT_EQ(ui_->DisplayPixels(&map, nullptr, 0, 0, &canvas.dc), kNotImplemented);
}

TEST_F(DisplayTest, MainWindowAndNamesOfUnknownPlugIns) {
  EXPECT_EQ(ui_->MainAppWindow(), 0);
  host_->SetMainWindow(1234);
  EXPECT_EQ(ui_->MainAppWindow(), 1234);
  ASZString name = nullptr;
  // The reference is just some address, which must be refused as unknown, with the name left null.
  EXPECT_EQ(ui_->GetPluginName(reinterpret_cast<SPPluginRef>(this), &name), kBadParameter);
  EXPECT_EQ(ui_->GetPluginName(nullptr, &name), kBadParameter);
  EXPECT_EQ(name, nullptr);
}

}  // namespace
}  // namespace tessela::hostapp::testing
