/* The device SDK: Bluetooth LE controller checks, scanning, a table of up to 128 devices,
 * connecting with service and characteristic discovery, reads, writes and notifications, and a
 * UDP text command server on 127.0.0.1.
 *
 * Every record below crosses the library boundary: it is packed (no padding anywhere) and its
 * sizes and offsets are pinned. Integers are little-endian.
 *
 * Every function may be called from any thread; the SDK serialises them with one lock. Callbacks
 * run on the BLE layer's threads, never while the SDK holds that lock, and may call the SDK
 * themselves. When the library is unloaded or the process ends, the command server stops and
 * every open device is closed. */
#ifndef TRELVANOBLE_SDK_H
#define TRELVANOBLE_SDK_H

#include <stddef.h>
#include <stdint.h>

#if defined(TRELVANO_SDK_BUILD)
#define TRELVANO_SDK_EXPORT __attribute__((visibility("default")))
#else
#define TRELVANO_SDK_EXPORT
#endif

#ifdef __cplusplus
#define TRELVANO_SDK_STATIC_ASSERT(condition, message) static_assert(condition, message)
extern "C" {
#else
#define TRELVANO_SDK_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#endif

#define QRX_SDK_MAX_DEVICES 128
#define QRX_SDK_MAX_SERVICES 16
#define QRX_SDK_MAX_CHARACTERISTICS 8
#define QRX_SDK_TEXT_FIELD_SIZE 260
#define QRX_SDK_NOTIFY_CONTEXT_COUNT 260

#pragma pack(push, 1)

/* One device seen by a scan (524 bytes). */
typedef struct {
    char name[QRX_SDK_TEXT_FIELD_SIZE];     /* advertised name, UTF-8, NUL-terminated; may be empty */
    char deviceId[QRX_SDK_TEXT_FIELD_SIZE]; /* "<adapter>-<address>", UTF-8, NUL-terminated */
    int32_t rssi;                           /* dBm */
} BLEScanDevice_TypeDef;

/* The operations one characteristic supports: 1 when supported, else 0 (3 bytes). */
typedef struct {
    uint8_t read;
    uint8_t write;  /* with or without response */
    uint8_t notify; /* notify or indicate */
} BLECharProps_TypeDef;

/* One service of a device (44 bytes). */
typedef struct {
    uint16_t charUuids[QRX_SDK_MAX_CHARACTERISTICS]; /* 16-bit UUIDs in the device's order */
    int32_t charCount;                               /* valid entries of charUuids and charProps */
    BLECharProps_TypeDef charProps[QRX_SDK_MAX_CHARACTERISTICS];
} BLEService_TypeDef;

/* One entry of the device table (1288 bytes). */
typedef struct {
    int32_t valid; /* 1 = the entry describes a cached device */
    char name[QRX_SDK_TEXT_FIELD_SIZE];
    char deviceId[QRX_SDK_TEXT_FIELD_SIZE];
    int32_t rssi;             /* dBm from the scan that first cached the device */
    int32_t mtu;              /* maximum PDU size read after connecting */
    int32_t connected;        /* 1 after a connect, 0 after a disconnect */
    int32_t notifyRegistered; /* 1 after a notification registration, 0 after a disconnect */
    void* devHandle;          /* NULL while the device is not open */
    uint16_t serviceUuids[QRX_SDK_MAX_SERVICES];
    int32_t serviceCount; /* valid entries of serviceUuids and services */
    BLEService_TypeDef services[QRX_SDK_MAX_SERVICES];
} BLEDevices_TypeDef;

/* The per-device context handed to every notification callback (280 bytes). */
typedef struct {
    void* devHandle;      /* the device handle at registration */
    uint16_t charUuid;    /* the subscribed characteristic */
    uint16_t serviceUuid; /* its service */
    char name[QRX_SDK_TEXT_FIELD_SIZE];
    void* userPointer; /* the pointer given to QRX_SDK_registBleNotify_WithPointer, else NULL */
} BLENotifyContext_TypeDef;

#pragma pack(pop)

TRELVANO_SDK_STATIC_ASSERT(sizeof(BLEScanDevice_TypeDef) == 524, "BLEScanDevice_TypeDef is 524 bytes");
TRELVANO_SDK_STATIC_ASSERT(offsetof(BLEScanDevice_TypeDef, name) == 0, "name at 0");
TRELVANO_SDK_STATIC_ASSERT(offsetof(BLEScanDevice_TypeDef, deviceId) == 260, "deviceId at 260");
TRELVANO_SDK_STATIC_ASSERT(offsetof(BLEScanDevice_TypeDef, rssi) == 520, "rssi at 520");

TRELVANO_SDK_STATIC_ASSERT(sizeof(BLECharProps_TypeDef) == 3, "BLECharProps_TypeDef is 3 bytes");
TRELVANO_SDK_STATIC_ASSERT(offsetof(BLECharProps_TypeDef, read) == 0, "read at 0");
TRELVANO_SDK_STATIC_ASSERT(offsetof(BLECharProps_TypeDef, write) == 1, "write at 1");
TRELVANO_SDK_STATIC_ASSERT(offsetof(BLECharProps_TypeDef, notify) == 2, "notify at 2");

TRELVANO_SDK_STATIC_ASSERT(sizeof(BLEService_TypeDef) == 44, "BLEService_TypeDef is 44 bytes");
TRELVANO_SDK_STATIC_ASSERT(offsetof(BLEService_TypeDef, charUuids) == 0, "charUuids at 0");
TRELVANO_SDK_STATIC_ASSERT(offsetof(BLEService_TypeDef, charCount) == 16, "charCount at 16");
TRELVANO_SDK_STATIC_ASSERT(offsetof(BLEService_TypeDef, charProps) == 20, "charProps at 20");

TRELVANO_SDK_STATIC_ASSERT(sizeof(BLEDevices_TypeDef) == 1288, "BLEDevices_TypeDef is 1288 bytes");
TRELVANO_SDK_STATIC_ASSERT(offsetof(BLEDevices_TypeDef, valid) == 0, "valid at 0");
TRELVANO_SDK_STATIC_ASSERT(offsetof(BLEDevices_TypeDef, name) == 4, "name at 4");
TRELVANO_SDK_STATIC_ASSERT(offsetof(BLEDevices_TypeDef, deviceId) == 264, "deviceId at 264");
TRELVANO_SDK_STATIC_ASSERT(offsetof(BLEDevices_TypeDef, rssi) == 524, "rssi at 524");
TRELVANO_SDK_STATIC_ASSERT(offsetof(BLEDevices_TypeDef, mtu) == 528, "mtu at 528");
TRELVANO_SDK_STATIC_ASSERT(offsetof(BLEDevices_TypeDef, connected) == 532, "connected at 532");
TRELVANO_SDK_STATIC_ASSERT(offsetof(BLEDevices_TypeDef, notifyRegistered) == 536, "notifyRegistered at 536");
TRELVANO_SDK_STATIC_ASSERT(offsetof(BLEDevices_TypeDef, devHandle) == 540, "devHandle at 540");
TRELVANO_SDK_STATIC_ASSERT(sizeof(void*) == 8, "devHandle is 8 bytes");
TRELVANO_SDK_STATIC_ASSERT(offsetof(BLEDevices_TypeDef, serviceUuids) == 548, "serviceUuids at 548");
TRELVANO_SDK_STATIC_ASSERT(offsetof(BLEDevices_TypeDef, serviceCount) == 580, "serviceCount at 580");
TRELVANO_SDK_STATIC_ASSERT(offsetof(BLEDevices_TypeDef, services) == 584, "services at 584");
TRELVANO_SDK_STATIC_ASSERT(offsetof(BLEDevices_TypeDef, services) + offsetof(BLEService_TypeDef, charCount) ==
                               600,
                           "first service's charCount at 600");

TRELVANO_SDK_STATIC_ASSERT(sizeof(BLENotifyContext_TypeDef) == 280, "BLENotifyContext_TypeDef is 280 bytes");
TRELVANO_SDK_STATIC_ASSERT(offsetof(BLENotifyContext_TypeDef, devHandle) == 0, "devHandle at 0");
TRELVANO_SDK_STATIC_ASSERT(offsetof(BLENotifyContext_TypeDef, charUuid) == 8, "charUuid at 8");
TRELVANO_SDK_STATIC_ASSERT(offsetof(BLENotifyContext_TypeDef, serviceUuid) == 10, "serviceUuid at 10");
TRELVANO_SDK_STATIC_ASSERT(offsetof(BLENotifyContext_TypeDef, name) == 12, "name at 12");
TRELVANO_SDK_STATIC_ASSERT(offsetof(BLENotifyContext_TypeDef, userPointer) == 272, "userPointer at 272");

/* Called once per notification or indication on one of the BLE layer's threads; context is the
 * device's entry of the SDK's context table, data is valid only during the call. */
typedef void (*BLENotifyCallback_TypeDef)(BLENotifyContext_TypeDef* context, const uint8_t* data,
                                          uint32_t length);
/* Called on one of the BLE layer's threads when a device's connection changes: status 0 =
 * disconnected, 1 = connected. */
typedef void (*BLEConnChangeCallback_TypeDef)(void* devHandle, uint8_t status);

/* Sets up the command server, checks the controller (5.0 or newer), LE support and radio, and when
 * they pass closes every open device and empties the device cache and table; then starts the
 * command server's receive thread (once per process): 0 when the checks pass, else -1. */
TRELVANO_SDK_EXPORT int QRX_SDK_Init(void);
/* 0x01010500: version 1.1.5. */
TRELVANO_SDK_EXPORT int QRX_SDK_getVersion(void);
/* Queries the controller; the version code 1 to 12 (1.0 to 5.2) of the last controller
 * recognised, 0 when none was. */
TRELVANO_SDK_EXPORT int QRX_SDK_getHostControllerBleVersion(void);
/* Scans for scanMs and adds the new devices to the cache and the device table: 0, or -1 when
 * refused (scanMs of 0 or less or above 60000, radio off). */
TRELVANO_SDK_EXPORT int QRX_SDK_ScanDevice(int scanMs);
/* The device table: 128 entries, valid for the life of the process. Call it after a command's
 * reply or an SDK call to read what they wrote; the entries may change whenever another thread or
 * a command works on the SDK. */
TRELVANO_SDK_EXPORT BLEDevices_TypeDef* QRX_SDK_getBleDevs(void);
/* Closes every open device, then forgets every cached device: 0. */
TRELVANO_SDK_EXPORT int QRX_SDK_resetCachedDevice(void);

/* Opens device bleIndex and discovers its services, characteristics and MTU; cb NULL selects the
 * default printing callback: 0 connected, -1 failed. An entry that is open already answers 0 and
 * keeps its one connection and callback; one whose link was lost is opened anew. While a
 * disconnect of the entry is still running, the connect fails. */
TRELVANO_SDK_EXPORT int QRX_SDK_ConnectDeviceByIndex(int bleIndex, BLEConnChangeCallback_TypeDef cb);
/* The by-name functions take the first cached device whose name begins with the nameLen bytes of
 * name: -1 when none does, 0 when the operation succeeded, else the device's index (-1 again
 * when the operation failed on the device at index 0). */
TRELVANO_SDK_EXPORT int QRX_SDK_ConnectDeviceByName(const char* name, int nameLen,
                                                    BLEConnChangeCallback_TypeDef cb);
/* 0 closed, -1 when the device is not open. Once it returns, no callback of the device runs any
 * more, so the caller may free the user pointer it registered. */
TRELVANO_SDK_EXPORT int QRX_SDK_DisconnectDeviceByIndex(int bleIndex);
TRELVANO_SDK_EXPORT int QRX_SDK_DisconnectDeviceByName(const char* name, int nameLen);
/* Sets the one listener that hears the connection changes of every device the SDK opens, whoever
 * asked for the connect (the command server's connects included), after the connection's own
 * callback: status 1 once a connect has finished and the device table shows it, status 0 once
 * the link has ended (a disconnect's end included; a lost link keeps its entry open until it is
 * disconnected). NULL removes it; a call that began before may still be running. */
TRELVANO_SDK_EXPORT void QRX_SDK_registConnChangeListener(BLEConnChangeCallback_TypeDef cb);
/* Subscribes to characteristic featureIdx of service uuidIdx; cb NULL selects the default
 * printing callback. A subscribed device keeps its first registration. 0 subscribed, else the
 * BLE layer's status (0xFF for refused arguments). */
TRELVANO_SDK_EXPORT uint8_t QRX_SDK_registBleNotify(int bleIndex, int uuidIdx, int featureIdx,
                                                    BLENotifyCallback_TypeDef cb);
TRELVANO_SDK_EXPORT uint8_t QRX_SDK_registBleNotify_WithPointer(int bleIndex, int uuidIdx, int featureIdx,
                                                                BLENotifyCallback_TypeDef cb,
                                                                void* userPointer);
/* Service index 2, characteristic index 1 of the named device. */
TRELVANO_SDK_EXPORT int QRX_SDK_registBleNotifyByName(const char* name, int nameLen,
                                                      BLENotifyCallback_TypeDef cb);
/* Writes without response: 0 written, non-zero when the write failed or was refused. */
TRELVANO_SDK_EXPORT int QRX_SDK_getBleWriteResult(int bleIndex, int uuidIdx, int featureIdx,
                                                  const uint8_t* data, int length);
/* Service index 2, characteristic index 0 of the named device: -1 when no name matches, else
 * the result of QRX_SDK_getBleWriteResult. */
TRELVANO_SDK_EXPORT int QRX_SDK_getBleWriteResultByName(const char* name, int nameLen, const uint8_t* data,
                                                        int length);
/* Reads a characteristic into out (512 bytes) and sets *outLen; on failure both stay as they
 * were. */
TRELVANO_SDK_EXPORT void QRX_SDK_getBleReadResult(int bleIndex, int uuidIdx, int featureIdx, uint8_t* out,
                                                  int* outLen);
/* Runs one command of the command language ("scan", "connect", "disconnect", "notify", "send");
 * the text ends at its NUL, len is not used. */
TRELVANO_SDK_EXPORT int QRX_SDK_processUserCmd(const char* cmd, int len);

#ifdef __cplusplus
}
#endif

#endif /* TRELVANOBLE_SDK_H */
