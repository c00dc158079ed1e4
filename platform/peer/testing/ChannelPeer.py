#!/usr/bin/env python3
"""An inviting peer written from the README's handshake and frame layout alone.

Usage: ChannelPeer.py PORT NAME MODE, MODE one of
  data     after the answer, sends the frames "one" and "two"
  tamper   after the answer, sends "one" with one ciphertext byte flipped, then "two"
  replay   after the answer, sends "one" twice (the same counter), then "two"
Prints "code <six digits>" after the handshake, then "answer accept" or "answer decline"
(or "answer none" when the connection ends first), and "sent" once its frames are out.
"""
import hashlib
import socket
import struct
import sys

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey, X25519PublicKey
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

LABEL = b"orvane-peer 1"
KIND_INVITE, KIND_ACCEPT, KIND_DECLINE, KIND_DATA = 1, 2, 3, 16


def read_exact(sock, n):
    got = b""
    while len(got) < n:
        chunk = sock.recv(n - len(got))
        if not chunk:
            raise EOFError
        got += chunk
    return got


def handshake_frame(step, key):
    body = b"OVP1" + step + key
    return struct.pack(">I", len(body)) + body


def read_handshake(sock, step):
    length = struct.unpack(">I", read_exact(sock, 4))[0]
    body = read_exact(sock, length)
    assert length == 37 and body[:4] == b"OVP1" and body[4:5] == step
    return body[5:]


def hkdf(secret, salt, info):
    return HKDF(algorithm=hashes.SHA256(), length=32, salt=salt, info=info).derive(secret)


def seal(key, counter, kind, body):
    length = 8 + 1 + len(body) + 16
    header = struct.pack(">I", length)
    nonce = b"\0\0\0\0" + struct.pack(">Q", counter)
    return header + struct.pack(">Q", counter) + AESGCM(key).encrypt(nonce, bytes([kind]) + body, header)


def main():
    port, name, mode = int(sys.argv[1]), sys.argv[2].encode(), sys.argv[3]
    sock = socket.create_connection(("127.0.0.1", port))
    own = X25519PrivateKey.generate()
    own_public = own.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)
    sock.sendall(handshake_frame(b"C", hashlib.sha256(own_public).digest()))
    peer_public = read_handshake(sock, b"R")
    sock.sendall(handshake_frame(b"I", own_public))
    secret = own.exchange(X25519PublicKey.from_public_bytes(peer_public))
    transcript = hashlib.sha256(LABEL + own_public + peer_public).digest()
    send_key = hkdf(secret, transcript, b"orvane-peer 1 initiator to responder")
    receive_key = hkdf(secret, transcript, b"orvane-peer 1 responder to initiator")
    print("code %06d" % (struct.unpack(">I", transcript[:4])[0] % 1000000), flush=True)

    sock.sendall(seal(send_key, 0, KIND_INVITE, name))
    try:
        length = struct.unpack(">I", read_exact(sock, 4))[0]
        rest = read_exact(sock, length)
    except EOFError:
        print("answer none", flush=True)
        return
    counter = struct.unpack(">Q", rest[:8])[0]
    nonce = b"\0\0\0\0" + struct.pack(">Q", counter)
    plain = AESGCM(receive_key).decrypt(nonce, rest[8:], struct.pack(">I", length))
    if plain[0] != KIND_ACCEPT:
        print("answer decline", flush=True)
        return
    print("answer accept", flush=True)

    one = seal(send_key, 1, KIND_DATA, b"one")
    if mode == "tamper":
        one = one[:-20] + bytes([one[-20] ^ 1]) + one[-19:]
        two = seal(send_key, 2, KIND_DATA, b"two")
        frames = [one, two]
    elif mode == "replay":
        frames = [one, one, seal(send_key, 2, KIND_DATA, b"two")]
    else:
        frames = [one, seal(send_key, 2, KIND_DATA, b"two")]
    try:
        for frame in frames:
            sock.sendall(frame)
    except OSError:
        pass
    print("sent", flush=True)
    sock.settimeout(10)
    try:
        while sock.recv(4096):
            pass
    except OSError:
        pass


if __name__ == "__main__":
    main()
