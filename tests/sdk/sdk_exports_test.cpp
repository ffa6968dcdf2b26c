// The library's C interface as another program loads it: undecorated names, nothing else.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <TrelvanoBle_SDK.h>

// Loads the built library with dlopen and looks names up with dlsym, so the checks see the symbols
// the binary really offers and not what the header declares. Public names must resolve, internal
// ones must not, and one function is also called through its looked-up address. The C case needs
// no loading: it calls a function declared here with C linkage.
extern "C" int sdkHeaderCompilesAsC(void);

namespace {

TEST(SdkExports, EveryFunctionIsExportedUnderItsPlainName) {
    // RTLD_NOW resolves undefined functions at load, so a missing one fails here and not at a
    // later call.
    void* library = dlopen(TRELVANO_SDK_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* name :
         {"QRX_SDK_Init", "QRX_SDK_getVersion", "QRX_SDK_getHostControllerBleVersion", "QRX_SDK_ScanDevice",
          "QRX_SDK_getBleDevs", "QRX_SDK_resetCachedDevice", "QRX_SDK_ConnectDeviceByIndex",
          "QRX_SDK_ConnectDeviceByName", "QRX_SDK_DisconnectDeviceByIndex", "QRX_SDK_DisconnectDeviceByName",
          "QRX_SDK_registConnChangeListener", "QRX_SDK_registBleNotify",
          "QRX_SDK_registBleNotify_WithPointer", "QRX_SDK_registBleNotifyByName", "QRX_SDK_getBleWriteResult",
          "QRX_SDK_getBleWriteResultByName", "QRX_SDK_getBleReadResult", "QRX_SDK_processUserCmd"}) {
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    }
    // Internal functions stay inside the library.
    for (const char* name :
         {"findCachedDeviceByName", "startCommandServer", "FunNotifyReadDefault",
          "_ZN8trelvano3sdk22findCachedDeviceByNameEPKci", "_ZN8trelvano3sdk18startCommandServerEv"}) {
        // The names starting with _Z are mangled C++ forms, so a leak under either linkage is
        // caught.
        EXPECT_EQ(dlsym(library, name), nullptr) << name;
    }
    using GetVersion = int (*)();
    const auto getVersion = reinterpret_cast<GetVersion>(dlsym(library, "QRX_SDK_getVersion"));
    ASSERT_NE(getVersion, nullptr);
    EXPECT_EQ(getVersion(), 0x01010500);
    dlclose(library);
}

TEST(SdkExports, HeaderIsUsableFromC) { EXPECT_EQ(sdkHeaderCompilesAsC(), 1288); }

}  // namespace
