#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/.

Run once by hand when a target's input format changes; the files are kept
in the repository. Certificates and keys come from the openssl command line.
"""
import os
import struct
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PASSWORD = b"fuzz-password"  # the prepared key drive's password (fuzz_fixtures.h)


def write_corpus(target, seeds):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as seed:
            seed.write(data)


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, capture_output=True)


def make_certificate(cwd, name, subject, extra=()):
    """An EC P-256 key (unencrypted PKCS#8 PEM) and its self-signed certificate (PEM, DER)."""
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-utf8",
            "-keyout", name + ".key", "-out", name + ".crt", "-subj", subject, *extra, cwd=cwd)
    openssl("x509", "-in", name + ".crt", "-outform", "DER", "-out", name + ".der", cwd=cwd)
    read = lambda suffix: open(os.path.join(cwd, name + suffix), "rb").read()
    return read(".key"), read(".crt"), read(".der")


# The container plaintext format: counted strings, 32-bit counts, typed attributes.
def counted(data):
    return struct.pack("<i", len(data)) + data


def node(name, attributes=(), children=(), attribute_count=None, child_count=None):
    out = counted(name) + struct.pack("<i", len(attributes) if attribute_count is None else attribute_count)
    for attribute_name, type_byte, payload in attributes:
        out += counted(attribute_name) + bytes([type_byte]) + payload
    out += struct.pack("<i", len(children) if child_count is None else child_count)
    for child in children:
        out += child
    return out


def string_value(name, text):
    return (name, 1, counted(text))


def frame(text):
    return struct.pack("<I", len(text)) + text


def request(command, password=PASSWORD, data=b"", req_id=b"7"):
    return (b'{"command": "' + command + b'", "req_id": "' + req_id + b'", "password": "' + password +
            b'", "data": "' + data + b'"}')


# A storage device descriptor: the 36-byte fixed part with the serial offset
# at byte 24, then the strings it points at.
def descriptor(serial_offset, strings):
    return struct.pack("<II4BIIII", 1, 36 + len(strings), 0, 0, 1, 0, 0, 0, 0, serial_offset) + \
        struct.pack("<II", 7, 0) + strings


def main():
    with tempfile.TemporaryDirectory() as work:
        key, crt, der = make_certificate(work, "signer", "/CN=Fuzz Seed/O=drivesign", ["-days", "36500"])
        _, utf8_crt, utf8_der = make_certificate(
            work, "utf8", "/C=XX/CN=J\u00fcrgen \u00c4rger/OU=Unit", ["-days", "30", "-set_serial", "0x" + "A5" * 20])
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "rsa.key", "-outform", "DER",
                "-out", "rsa.der", "-subj", "/CN=Rsa", "-days", "1", cwd=work)
        rsa_der = open(os.path.join(work, "rsa.der"), "rb").read()

    key_tree = node(b"root", [string_value(b"crt", crt), string_value(b"key", key)])
    worked_example = node(b"root", [string_value(b"crt", b"AB"), (b"n", 6, struct.pack("<i", 5))], [node(b"c")])
    every_type = node(b"top", [string_value(b"s", b"text"), (b"b", 2, b"\x02"), (b"d", 5, struct.pack("<d", 1.5)),
                               (b"i", 6, struct.pack("<i", -1)), (b"none", 0, b""), (b"three", 3, b"")])
    negative_counts = node(b"neg", attribute_count=-1, child_count=-1)
    duplicates = node(b"dup", [string_value(b"crt", b"first"), (b"crt", 6, struct.pack("<i", 9))])
    nested = node(b"a", children=[node(b"b", children=[node(b"c", [string_value(b"k", b"v")])]), node(b"d")])

    write_corpus("exchange", {
        "version": frame(request(b"version")),
        "state": frame(request(b"state")),
        "info": frame(request(b"info")),
        "sign": frame(request(b"sign", data=b"to be signed")),
        "sign-wrong-password": frame(request(b"sign", password=b"wrong")),
        "length-zero": struct.pack("<I", 0),
        "length-1024": struct.pack("<I", 1024) + request(b"version").ljust(1024),
        "short-body": struct.pack("<I", 100) + request(b"version")[:50],
        "zero-byte-inside": frame(request(b"version") + b"\0{tail"),
        "extra-member": frame(b'{"command":"version","req_id":1,"password":"","data":"","x":null}'),
    })
    write_corpus("process_request", {
        "version": request(b"version"),
        "state": request(b"state"),
        "info": request(b"info"),
        "sign": request(b"sign", data=b"line\\nbreak"),
        "non-string-values": b'{"command":"sign","req_id":42,"password":"' + PASSWORD + b'","data":[1,2.5,true,{"a":null}]}',
        "extra-member": b'{"command":"version","req_id":"1","password":"","data":"","x":1}',
        "password-shapes": b'{"command":"sign","req_id":"7","password":["a",1.5],'
                           b'"password":{"k":"v","k":[2e3,"w"]},"data":"x"}',
        "not-an-object": b'[1, 2, 3]',
        "escapes": b'{"command":"version","req_id":"a\\/b\\u0001\\u00e9","password":"","data":""}',
    })
    write_corpus("read_node", {
        "key-tree": key_tree,
        "worked-example": worked_example,
        "every-type": every_type,
        "negative-counts": negative_counts,
        "duplicate-names": duplicates,
        "nested": nested + b"trailing bytes",
        "truncated": worked_example[:30],
    })

    def storage_seed(flags, plaintext, password=PASSWORD):
        return bytes([flags, len(password)]) + password + plaintext

    write_corpus("storage_load", {
        "load-password-only": storage_seed(0b0001, key_tree),
        "load-bound-to-drive": storage_seed(0b0011, key_tree),
        "certificate": storage_seed(0b0101, key_tree),
        "sign": storage_seed(0b1001, key_tree),
        "sign-bound-to-drive": storage_seed(0b1011, key_tree + b"trailing"),
        "sign-without-certificate": storage_seed(0b1001, node(b"root", [string_value(b"key", key)])),
        "raw-17-bytes": storage_seed(0b0000, bytes(range(17))),
        "raw-two-blocks": storage_seed(0b0100, bytes(range(32))),
    })
    write_corpus("cert_info", {
        "der": b"\x01" + der,
        "der-utf8-long-serial": b"\x01" + utf8_der,
        "der-rsa": b"\x01" + rsa_der,
        "pem": b"\x00" + crt,
        "pem-utf8": b"\x00" + utf8_crt,
        "not-pem": b"\x00hello",
    })
    write_corpus("cert_time", {
        "utc": b"\x17" + b"210831173351Z",
        "utc-1969-pivot": b"\x17" + b"690101000000Z",
        "generalized": b"\x18" + b"20500101000000Z",
        "generalized-fraction-offset": b"\x18" + b"20500101000000.123+0300",
        "utc-without-seconds": b"\x17" + b"2108311733Z",
        "other-type": b"\x0c" + b"210831173351Z",
    })
    write_corpus("device_descriptor", {
        "serial-after-vendor": descriptor(36 + 7, b"Vendor\0" + b"0123ABCD\0"),
        "no-serial": descriptor(0, b"Vendor\0"),
        "serial-to-the-end": descriptor(36, b"XYZ"),
        "offset-past-the-end": descriptor(0x7FFFFFFF, b"abc"),
        "cut-in-the-offset": descriptor(36, b"")[:26],
    })


if __name__ == "__main__":
    main()
