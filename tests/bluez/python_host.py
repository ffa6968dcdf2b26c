"""A host of the SDK written in Python (ctypes), as host writers are told to write one: it scans,
connects two sensors, subscribes to both with a callback that takes its time, has both stream,
drops the first one's link while the callback sleeps, and ends with sys.exit(0) while
notifications of the second one still wait in the library's queue. Its own exit handler
disconnects both devices first, so that no callback runs while Python tears itself down.

A callback after that handler ends the process with status 4; the other statuses above 0 say
which step failed. Usage: python_host.py <SDK library> <scan ms> <first sensor> <second sensor>
"""
import atexit
import ctypes
import os
import sys
import threading
import time

RECORD_SIZE = 1288  # BLEDevices_TypeDef
NAME_OFFSET = 4
CONTEXT_NAME_OFFSET = 12  # BLENotifyContext_TypeDef
SENSOR_SERVICE, NOTIFY_CHAR, COMMAND_CHAR = 2, 1, 0
STREAM, DROP = 0xB0, 0xDD
WAIT_S = 10

NOTIFY = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.POINTER(ctypes.c_uint8), ctypes.c_uint32)
CONNECTION = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_uint8)

lock = threading.Lock()
state = {"ended": False, "slept": False, "heard": set()}


def fail(status):
    sys.stdout.flush()
    os._exit(status)


def on_notification(context, data, length):
    if state["ended"]:
        fail(4)
    name = ctypes.string_at(context + CONTEXT_NAME_OFFSET).decode()
    with lock:
        state["heard"].add(name)
        sleep = name == sys.argv[3] and not state["slept"]
        state["slept"] = state["slept"] or sleep
    # The first notification of the first sensor takes 50 ms, each of the second sensor a
    # little time: most of the second sensor's stream waits in the library's queue when the
    # host ends.
    if sleep or name == sys.argv[4]:
        time.sleep(0.05 if sleep else 0.0002)


def on_connection(handle, status):
    if state["ended"]:
        fail(4)


def wait_for(condition, status):
    deadline = time.monotonic() + WAIT_S
    while not condition():
        if time.monotonic() > deadline:
            fail(status)
        time.sleep(0.001)


# Module level: the library calls them until the devices are disconnected, after main() has gone.
notify, connection = NOTIFY(on_notification), CONNECTION(on_connection)


def main():
    sdk = ctypes.CDLL(sys.argv[1])
    sdk.QRX_SDK_getBleDevs.restype = ctypes.c_void_p
    sdk.QRX_SDK_getBleWriteResult.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                              ctypes.POINTER(ctypes.c_uint8), ctypes.c_int]
    if sdk.QRX_SDK_ScanDevice(int(sys.argv[2])) != 0:
        fail(3)
    table = sdk.QRX_SDK_getBleDevs()
    names = [ctypes.string_at(table + i * RECORD_SIZE + NAME_OFFSET).decode() for i in range(128)]
    sensors = sys.argv[3:5]
    if any(name not in names for name in sensors):
        fail(9)
    indexes = [names.index(name) for name in sensors]

    def disconnect_all():
        for index in indexes:
            sdk.QRX_SDK_DisconnectDeviceByIndex(index)
        state["ended"] = True

    # Runs before Python tears itself down, unlike the C library's own exit handlers.
    atexit.register(disconnect_all)

    def write(index, byte):
        value = (ctypes.c_uint8 * 1)(byte)
        return sdk.QRX_SDK_getBleWriteResult(index, SENSOR_SERVICE, COMMAND_CHAR, value, 1)

    for index in indexes:
        if sdk.QRX_SDK_ConnectDeviceByIndex(index, connection) != 0:
            fail(5)
        if sdk.QRX_SDK_registBleNotify(index, SENSOR_SERVICE, NOTIFY_CHAR, notify) != 0:
            fail(6)
    for index in indexes:
        if write(index, STREAM) != 0:
            fail(7)
    wait_for(lambda: state["slept"] and len(state["heard"]) == 2, 8)
    if write(indexes[0], DROP) != 0:
        fail(7)
    sys.exit(0)


main()
