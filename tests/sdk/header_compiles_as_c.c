/* The exported header is plain C: this file only has to compile (its static asserts included). */
#include <TrelvanoBle_SDK.h>

int sdkHeaderCompilesAsC(void) { return (int)sizeof(BLEDevices_TypeDef); }
