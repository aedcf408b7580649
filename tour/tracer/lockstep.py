"""The two native runs in lockstep (gdb_bytes.TwinRuns): the leader, the run that records, asks the
follower over two pipes for the bytes of the ranges it reads at the current stop, and at the end of
each stop lets it go on to the next one, both counting their stops alike. Plain Python (the follower is
handed its memory reader), so that the protocol can be tested without gdb:

    leader:   "R <address hex> <size> ...\\n"   follower: for each range, "+" and its bytes, or "-"
                                              where it cannot read them, in one reply
    leader:   "C <stops> <pc hex>\\n"           follower: goes on, if it is at the same stop and pc

A round trip between two processes on two CPUs costs far more than the bytes it carries (on a virtual
machine about a fifth of a millisecond: the other CPU is woken), so a stop asks for all it can at once,
and may ask before it needs the answer (ask, then answer): the leader works on while the follower reads.
Replies come in the order asked; one not taken when the leader goes on is read and left.
"""

import errno
import os
import time

OPEN_TIMEOUT = 60


class PeerGone(Exception):
    pass


def open_for_writing(path, timeout):
    """A pipe opened for writing once its reader has opened it; PeerGone if none does in time."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            fd = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
            break
        except OSError as error:
            if error.errno != errno.ENXIO or time.monotonic() > deadline:
                raise PeerGone("the second run never began: %s" % error)
            time.sleep(0.005)
    os.set_blocking(fd, True)
    return fd


class Lockstep:
    """The two ends of the pipes between the runs. The leader asks; the
    follower, stopped at the same stop, answers, until told to go on."""

    def __init__(self, requests, replies, leads, timeout=OPEN_TIMEOUT):
        self.leads = leads
        if leads:   # both open the request pipe first; the leader waits a minute at most for the other
            self.out = open_for_writing(requests, timeout)
            self.into = os.open(replies, os.O_RDONLY)
        else:
            self.requests = open(requests, "rb")
            self.out = os.open(replies, os.O_WRONLY)
        self.stops = 0
        self.pending = b""   # what the leader has read of a reply and not yet taken
        self.asked = []      # the ranges of each request whose reply the leader has not yet taken

    def read(self, ranges):
        """The follower's bytes of each (address, size) at this stop, or None where it cannot read
        them: one round trip."""
        self.ask(ranges)
        return self.answer()

    def ask(self, ranges):
        """Asks for the bytes of each (address, size) at this stop, without waiting for them."""
        self.send(b"R" + b"".join(b" %x %d" % (address, size) for address, size in ranges) + b"\n")
        self.asked.append(ranges)

    def answer(self):
        """The reply to the earliest request not yet taken, as read() gives it."""
        return [self.receive(size) if self.receive(1) == b"+" else None for _address, size in self.asked.pop(0)]

    def go_on(self, pc):
        """The leader is done with this stop: the follower runs to its next."""
        while self.asked:
            self.answer()
        self.send(b"C %d %x\n" % (self.stops, pc))

    def serve(self, pc, read_memory):
        """The follower at a stop: answers reads (read_memory(address, size): bytes, or None) until the
        leader goes on from the same stop; PeerGone where it is at another."""
        while True:
            line = self.requests.readline()
            if not line:
                raise PeerGone("the recording run ended")
            kind, *fields = line.split()
            if kind == b"C":
                stops, at = fields
                if int(stops) != self.stops or int(at, 16) != pc:
                    raise PeerGone("the runs went apart at stop %d (at 0x%x and 0x%s)" % (self.stops, pc, at.decode()))
                return
            reply = []
            for address, size in zip(fields[::2], fields[1::2]):
                data = read_memory(int(address, 16), int(size))
                reply.append(b"-" if data is None else b"+" + data)
            os.write(self.out, b"".join(reply))

    def send(self, data):
        try:
            os.write(self.out, data)
        except OSError as error:
            raise PeerGone("the second run is gone: %s" % error)

    def receive(self, size):
        """The reply's next size bytes, read from the pipe in as few reads as it comes in."""
        while len(self.pending) < size:
            part = os.read(self.into, 1 << 16)
            if not part:
                raise PeerGone("the second run is gone")
            self.pending += part
        data, self.pending = self.pending[:size], self.pending[size:]
        return data
