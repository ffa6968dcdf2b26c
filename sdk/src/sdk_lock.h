// The SDK's one lock. Every export that reads or writes the tables holds it, and so does the
// command server for the whole of a command. It is never held while a user callback runs, and it
// is let go around the layer's calls that may wait for the layer's threads (closing a device,
// scanning), since the callbacks running there may call the SDK themselves.
#pragma once

#include <mutex>

namespace trelvano::sdk {

using SdkLock = std::unique_lock<std::mutex>;

SdkLock lockSdk();

}  // namespace trelvano::sdk
