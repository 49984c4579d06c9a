# Runs the program named on the command line inside a umockdev test bed whose
# device nodes answer through a Python handler.  The handler runs on GLib's
# main loop, so the program runs on a thread of its own meanwhile.
import os, subprocess, sys, threading
from gi.repository import GLib


def run_program_in(testbed):
    env = dict(os.environ, UMOCKDEV_DIR=testbed.get_root_dir())
    loop = GLib.MainLoop()
    result = {}

    def run():
        result['rc'] = subprocess.run(sys.argv[1:], env=env).returncode
        GLib.idle_add(loop.quit)

    threading.Thread(target=run).start()
    loop.run()
    sys.exit(result['rc'])
