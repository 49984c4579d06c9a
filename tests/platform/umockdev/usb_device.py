#!/usr/bin/python3
# An emulated USB bus for the libusb API-mode backend's tests (usb_bus.umockdev),
# all vendor 1234, in sockets 1-1 to 1-5:
#   1-1 mass storage (08/06/50, bulk IN and OUT), held by usb-storage   /dev/bus/usb/001/002
#   1-2 vendor-specific printer 1234:5678 (FF, bulk IN and OUT), no driver,
#       no strings in sysfs                                            /dev/bus/usb/001/003
#   1-3 printer-class printer 1234:2001 (07/01/02), held by usblp       /dev/bus/usb/001/004
#   1-4 keyboard (03/01/01, interrupt IN), held by usbhid              /dev/bus/usb/001/005
#   1-5 vendor-specific serial adapter 1234:1003, held by ftdi_sio     /dev/bus/usb/001/006
# Both printers answer STX "k" with "Y", "BIG" with 1500 numbered bytes,
# take only half of a transfer that starts with "SHORT", and echo anything
# else.  While the file named by LUMETRA_USB_GONE exists, every transfer to
# them fails as on a device that was unplugged.  Every opening of a node and
# every request the test bed gets is logged, one line each, to the file named
# by LUMETRA_USB_LOG ("open 004", "ioctl 002 0x...", "detach 004 0", ...).
# Usage: umockdev-wrapper /usr/bin/python3 usb_device.py PROGRAM [ARGS]  (run from this folder)
import errno, os, struct
import gi
gi.require_version('UMockdev', '1.0')
from gi.repository import UMockdev
from testbed_run import run_program_in

SUBMITURB, REAPURB, REAPURBNDELAY = 0x8038550a, 0x4008550c, 0x4008550d
CLAIM, RELEASE, SETINTERFACE, CLEAR_HALT = 0x8004550f, 0x80045510, 0x80085504, 0x80045515
GETDRIVER, USBFS_IOCTL, DISCONNECT, CONNECT = 0x41045508, 0xc0105512, 0x5516, 0x5517
DEVICE_FILE = 'usb_bus.umockdev'
LOG = os.environ.get('LUMETRA_USB_LOG')
GONE = os.environ.get('LUMETRA_USB_GONE', '')
STRINGS = {0: b'\x04\x03\x09\x04', 1: 'Fake Corp', 2: 'Fake Printer', 3: 'SN0001'}


def log(line):
    if LOG:
        with open(LOG, 'a') as f:
            f.write(line + '\n')


def descriptors(devnum):
    text = open(DEVICE_FILE).read()
    return bytes.fromhex(text.split('N: bus/usb/001/%03d=' % devnum)[1].split()[0])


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


class Printer:
    def __init__(self, devnum, driver):
        self.name = '%03d' % devnum
        self.dev = descriptors(devnum)
        self.driver = driver  # bound to interface 0 while not detached
        self.bound = driver is not None
        self.done = []
        self.pending_in = bytearray()

    def submit(self, client):
        urb = client.get_arg().resolve(0, 56)
        raw = urb.retrieve()
        kind, endpoint = raw[0], raw[1]
        if GONE and os.path.exists(GONE):
            client.complete(-1, errno.ENODEV)
            return
        length = struct.unpack_from('i', raw, 24)[0]
        buf = urb.resolve(16, length)
        data = buf.retrieve()
        if kind == 2:  # control: descriptors only
            _, request, value, _, wanted = struct.unpack_from('<BBHHH', data, 0)
            reply = b''
            if request == 6:
                kind_, index = value >> 8, value & 0xff
                reply = {1: self.dev[:18], 2: self.dev[18:]}.get(kind_) if kind_ != 3 else string_descriptor(index)
                reply = (reply or b'')[:wanted]
            buf.update(8, reply)
            actual = len(reply)
        elif kind == 3 and not endpoint & 0x80:
            taken, reply = reply_to(bytes(data))
            self.pending_in += reply
            actual = len(taken)
        else:
            reply = bytes(self.pending_in[:length])
            del self.pending_in[:len(reply)]
            buf.update(0, reply)
            actual = len(reply)
        urb.update(28, struct.pack('i', actual))
        urb.update(4, struct.pack('i', 0))
        self.done.append(urb)
        client.complete(0, 0)

    def usbfs_ioctl(self, client):
        arg = client.get_arg().resolve(0, 16)
        interface, code = struct.unpack_from('ii', arg.retrieve(), 0)
        if code == DISCONNECT and self.bound:
            self.bound = False
            log('detach %s %d' % (self.name, interface))
            client.complete(0, 0)
        elif code == CONNECT and not self.bound and self.driver:
            self.bound = True
            log('attach %s %d' % (self.name, interface))
            client.complete(0, 0)
        else:
            client.complete(-1, errno.ENODATA)

    def handle(self, handler, client):
        req = client.get_request()
        if req == SUBMITURB:
            self.submit(client)
        elif req in (REAPURB, REAPURBNDELAY):
            if not self.done:
                client.complete(-1, errno.EAGAIN)
            else:
                client.get_arg().resolve(0, 8).set_ptr(0, self.done.pop(0))
                client.complete(0, 0)
        elif req == GETDRIVER:
            if self.bound:
                client.get_arg().resolve(0, 260).update(4, self.driver.encode() + b'\0')
                client.complete(0, 0)
            else:
                client.complete(-1, errno.ENODATA)
        elif req == USBFS_IOCTL:
            self.usbfs_ioctl(client)
        elif req in (CLAIM, RELEASE):
            log('%s %s' % ('claim' if req == CLAIM else 'release', self.name))
            client.complete(0, 0)
        elif req in (SETINTERFACE, CLEAR_HALT):
            client.complete(0, 0)
        else:
            client.complete(-1, errno.ENOTTY)
        return True


def untouchable(name):
    # Devices the program must leave alone: any request is logged and refused.
    def handle(handler, client):
        log('ioctl %s 0x%x' % (name, client.get_request()))
        client.complete(-1, errno.EIO)
        return True
    return handle


testbed = UMockdev.Testbed.new()
testbed.add_from_file(DEVICE_FILE)
handlers = []
for devnum, serve in [(2, untouchable('002')), (3, Printer(3, None).handle), (4, Printer(4, 'usblp').handle),
                      (5, untouchable('005')), (6, untouchable('006'))]:
    handler = UMockdev.IoctlBase()
    handler.connect('handle-ioctl', serve)
    handler.connect('client-connected', lambda h, c, n='%03d' % devnum: log('open ' + n))
    testbed.attach_ioctl('/dev/bus/usb/001/%03d' % devnum, handler)
    handlers.append(handler)

run_program_in(testbed)
