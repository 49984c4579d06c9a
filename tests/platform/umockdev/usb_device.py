#!/usr/bin/python3
# An emulated USB printer with one bulk OUT and one bulk IN endpoint, for the
# libusb API-mode backend's tests.  It answers STX "k" with "Y", "BIG" with
# 1500 numbered bytes, takes only half of a transfer that starts with "SHORT",
# and echoes anything else.  Replies wait in a buffer; each IN transfer takes
# what fits and leaves the rest.
# Usage: umockdev-wrapper /usr/bin/python3 usb_device.py PROGRAM [ARGS]  (run from this folder)
import errno, struct
import gi
gi.require_version('UMockdev', '1.0')
from gi.repository import UMockdev
from testbed_run import run_program_in

SUBMITURB, REAPURB, REAPURBNDELAY = 0x8038550a, 0x4008550c, 0x4008550d
CLAIM, RELEASE, SETINTERFACE, CLEAR_HALT = 0x8004550f, 0x80045510, 0x80085504, 0x80045515
DEVICE_FILE = 'usb_bulk_device.umockdev'
NODE = '/dev/bus/usb/001/002'
DEV = bytes.fromhex(open(DEVICE_FILE).read().split('H: descriptors=')[1].split()[0])
STRINGS = {0: b'\x04\x03\x09\x04', 1: 'Fake Corp', 2: 'Fake Bulk Device', 3: 'SN0001'}
done = []
pending_in = bytearray()

def string_descriptor(i):
    s = STRINGS.get(i)
    if isinstance(s, bytes):
        return s
    b = s.encode('utf-16-le')
    return bytes([len(b) + 2, 3]) + b

def reply_to(data):
    if data == b'\x02k':
        return data, b'Y'
    if data == b'BIG':
        return data, bytes(i % 251 for i in range(1500))
    if data.startswith(b'SHORT'):
        return data[:len(data) // 2], b''
    return data, data

def handle(handler, client):
    global pending_in
    req = client.get_request()
    if req == SUBMITURB:
        urb = client.get_arg().resolve(0, 56)
        raw = urb.retrieve()
        kind, endpoint = raw[0], raw[1]
        length = struct.unpack_from('i', raw, 24)[0]
        buf = urb.resolve(16, length)
        data = buf.retrieve()
        if kind == 2:  # control: descriptors only
            _, request, value, _, wanted = struct.unpack_from('<BBHHH', data, 0)
            reply = b''
            if request == 6:
                kind_, index = value >> 8, value & 0xff
                reply = {1: DEV[:18], 2: DEV[18:]}.get(kind_) if kind_ != 3 else string_descriptor(index)
                reply = (reply or b'')[:wanted]
            buf.update(8, reply)
            actual = len(reply)
        elif kind == 3 and not endpoint & 0x80:
            taken, reply = reply_to(bytes(data))
            pending_in += reply
            actual = len(taken)
        else:
            reply = bytes(pending_in[:length])
            del pending_in[:len(reply)]
            buf.update(0, reply)
            actual = len(reply)
        urb.update(28, struct.pack('i', actual))
        urb.update(4, struct.pack('i', 0))
        done.append(urb)
        client.complete(0, 0)
        return True
    if req in (REAPURB, REAPURBNDELAY):
        if not done:
            client.complete(-1, errno.EAGAIN)
            return True
        client.get_arg().resolve(0, 8).set_ptr(0, done.pop(0))
        client.complete(0, 0)
        return True
    if req in (CLAIM, RELEASE, SETINTERFACE, CLEAR_HALT):
        client.complete(0, 0)
        return True
    client.complete(-1, errno.ENOTTY)
    return True

testbed = UMockdev.Testbed.new()
testbed.add_from_file(DEVICE_FILE)
handler = UMockdev.IoctlBase()
handler.connect('handle-ioctl', handle)
testbed.attach_ioctl(NODE, handler)

run_program_in(testbed)
