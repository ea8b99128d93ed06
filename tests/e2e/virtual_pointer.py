#!/usr/bin/python3
"""A pointer for a wlroots compositor, through its virtual-pointer protocol.

    virtual_pointer.py WIDTH HEIGHT    (the size of the compositor's output layout)

Speaks Wayland's wire protocol itself on $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY. Says "ready" once
the compositor has the pointer, then reads one command a line and says "done" when the
compositor has taken it:

    to X Y      the pointer to layout point X, Y
    press       the left button down
    release     the left button up

Ends at the end of its input, the button released.
"""

import os
import socket
import struct
import sys
import time

BTN_LEFT = 0x110
DISPLAY_ID = 1


class Connection:
    def __init__(self):
        path = os.path.join(os.environ["XDG_RUNTIME_DIR"], os.environ["WAYLAND_DISPLAY"])
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.next_id = 2
        self.buffer = b""
        self.globals = {}
        self.synced = set()

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def send(self, obj, opcode, payload=b""):
        self.sock.sendall(struct.pack("<II", obj, (8 + len(payload)) << 16 | opcode) + payload)

    def events(self):
        while len(self.buffer) < 8 or len(self.buffer) < struct.unpack_from("<II", self.buffer)[1] >> 16:
            data = self.sock.recv(65536)
            if not data:
                sys.exit("the compositor closed the connection")
            self.buffer += data
        obj, word = struct.unpack_from("<II", self.buffer)
        size = word >> 16
        body, self.buffer = self.buffer[8:size], self.buffer[size:]
        return obj, word & 0xFFFF, body

    def roundtrip(self, registry=None):
        callback = self.new_id()
        self.send(DISPLAY_ID, 0, struct.pack("<I", callback))  # wl_display.sync
        while True:
            obj, opcode, body = self.events()
            if obj == DISPLAY_ID and opcode == 0:  # wl_display.error
                _, code = struct.unpack_from("<II", body)
                sys.exit("protocol error %d: %s" % (code, read_string(body, 8)[0]))
            if obj == registry and opcode == 0:  # wl_registry.global
                name = struct.unpack_from("<I", body)[0]
                interface, at = read_string(body, 4)
                self.globals[interface] = (name, struct.unpack_from("<I", body, at)[0])
            if obj == callback:
                return


def string(text):
    raw = text.encode() + b"\0"
    return struct.pack("<I", len(raw)) + raw + b"\0" * (-len(raw) % 4)


def read_string(body, at):
    length = struct.unpack_from("<I", body, at)[0]
    text = body[at + 4 : at + 4 + length - 1].decode()
    return text, at + 4 + length + (-length % 4)


def main():
    width, height = int(sys.argv[1]), int(sys.argv[2])
    c = Connection()
    registry = c.new_id()
    c.send(DISPLAY_ID, 1, struct.pack("<I", registry))  # wl_display.get_registry
    c.roundtrip(registry)
    manager_name = "zwlr_virtual_pointer_manager_v1"
    if manager_name not in c.globals:
        sys.exit("the compositor offers no virtual pointer")
    manager = c.new_id()
    name, _ = c.globals[manager_name]
    c.send(registry, 0, struct.pack("<I", name) + string(manager_name) + struct.pack("<II", 1, manager))
    pointer = c.new_id()
    c.send(manager, 0, struct.pack("<II", 0, pointer))  # create_virtual_pointer, the default seat
    c.roundtrip()
    print("ready", flush=True)

    def stamp():
        return int(time.monotonic() * 1000) & 0xFFFFFFFF

    def button(state):
        c.send(pointer, 2, struct.pack("<III", stamp(), BTN_LEFT, state))

    held = False
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "to":
            x, y = int(words[1]), int(words[2])
            c.send(pointer, 1, struct.pack("<IIIII", stamp(), x, y, width, height))  # motion_absolute
        elif words[0] in ("press", "release"):
            held = words[0] == "press"
            button(1 if held else 0)
        else:
            sys.exit("unknown command: " + line.strip())
        c.send(pointer, 4)  # frame
        c.roundtrip()
        print("done", flush=True)
    if held:
        button(0)
        c.send(pointer, 4)
    c.send(pointer, 8)  # destroy
    c.roundtrip()


main()
