#!/usr/bin/python3
# An emulated /dev/parport0 with a printer on it, for the ppdev backend's tests.
# The printer's state comes from the file named by LUMETRA_PARPORT_STATE (one
# of ready, busy, paperout, error; read on every status read), and every data
# and control write is appended to LUMETRA_PARPORT_LOG as "D xx" or "C xx".
# Usage: umockdev-wrapper /usr/bin/python3 parport_device.py PROGRAM [ARGS]
import errno, os
import gi
gi.require_version('UMockdev', '1.0')
from gi.repository import UMockdev
from testbed_run import run_program_in

PPCLAIM, PPRELEASE = 0x708b, 0x708c
PPRSTATUS, PPRDATA, PPRCONTROL = 0x80017081, 0x80017085, 0x80017083
PPWDATA, PPWCONTROL = 0x40017086, 0x40017084

# Status register as read: bit 7 not busy, bit 5 paper end, bit 3 no error,
# plus select (bit 4) and acknowledge (bit 6) idle high.
STATUS = {'ready': 0xD8, 'busy': 0x58, 'paperout': 0xF8, 'error': 0xD0}
state_file = os.environ['LUMETRA_PARPORT_STATE']
log = open(os.environ['LUMETRA_PARPORT_LOG'], 'a', buffering=1)
registers = {'data': 0, 'control': 0x0C}

def status():
    try:
        with open(state_file) as f:
            return STATUS.get(f.read().strip(), 0xFF)
    except OSError:
        return 0xFF

def handle(handler, client):
    req = client.get_request()
    if req in (PPCLAIM, PPRELEASE):
        client.complete(0, 0)
        return True
    if req in (PPRSTATUS, PPRDATA, PPRCONTROL):
        value = {PPRSTATUS: status(), PPRDATA: registers['data'], PPRCONTROL: registers['control']}[req]
        client.get_arg().resolve(0, 1).update(0, bytes([value]))
        client.complete(0, 0)
        return True
    if req in (PPWDATA, PPWCONTROL):
        value = client.get_arg().resolve(0, 1).retrieve()[0]
        registers['data' if req == PPWDATA else 'control'] = value
        log.write('%s %02X\n' % ('D' if req == PPWDATA else 'C', value))
        client.complete(0, 0)
        return True
    client.complete(-1, errno.ENOTTY)
    return True

testbed = UMockdev.Testbed.new()
testbed.add_from_string('P: /devices/platform/parport_pc/parport0\nN: parport0\nE: DEVNAME=/dev/parport0\n'
                        'E: SUBSYSTEM=ppdev\nE: MAJOR=99\nE: MINOR=0\n')
handler = UMockdev.IoctlBase()
handler.connect('handle-ioctl', handle)
testbed.attach_ioctl('/dev/parport0', handler)

run_program_in(testbed)
