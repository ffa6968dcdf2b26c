/*
 * Hands out the process's one SDK mutex as a lock that frees it on destruction.
 */
#include "sdk_lock.h"

namespace trelvano::sdk {
namespace {

std::mutex g_sdkMutex;

}  // namespace

SdkLock lockSdk() { return SdkLock(g_sdkMutex); }

}  // namespace trelvano::sdk
