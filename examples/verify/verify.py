#!/usr/bin/python3
"""Verifies a drivesign signature on a Python server with Debian's own
packages (python3-m2crypto, which calls OpenSSL's PKCS7_verify): over exactly
the bytes that were signed, with the signer's certificate issued by a
certification authority you trust. A self-made certificate under the
signer's name is refused.

    python3 verify.py TEXT_FILE SIGNATURE.p7s CA.pem

prints the signer and exits 0 when the signature is valid, prints the reason
on standard error and exits 1 when it is not. OpenSSL checks the
certificates' validity now, at verification: verify each signature when it
arrives (and timestamp it then, if its time matters later)."""
import sys

from M2Crypto import BIO, SMIME, X509, m2

# Names as UTF-8 text in the certificate's order, "CN=Zoë Tester, O=ACME",
# as `openssl x509 -nameopt utf8` prints them.
NAME_FLAGS = (m2.ASN1_STRFLGS_RFC2253 & ~m2.ASN1_STRFLGS_ESC_MSB) | m2.XN_FLAG_SEP_CPLUS_SPC


def verify_signature(data: bytes, signature: bytes, ca_path: str) -> dict:
    """Verifies signature (DER) over data against the CA certificates in the
    PEM file ca_path. Returns {"valid": True, "subject", "issuer", "serial"}
    or {"valid": False, "reason"}."""
    store = X509.X509_Store()
    store.load_info(ca_path)
    smime = SMIME.SMIME()
    smime.set_x509_store(store)
    # No certificates beside those in the signature and the store.
    smime.set_x509_stack(X509.X509_Stack())
    try:
        pkcs7 = SMIME.load_pkcs7_bio_der(BIO.MemoryBuffer(signature))
        # BINARY: the bytes as they are, no line-end translation.
        smime.verify(pkcs7, BIO.MemoryBuffer(data), flags=SMIME.PKCS7_DETACHED | SMIME.PKCS7_BINARY)
    except (SMIME.PKCS7_Error, SMIME.SMIME_Error) as error:
        return {"valid": False, "reason": str(error)}
    signer = pkcs7.get0_signers(X509.X509_Stack())[0]
    return {
        "valid": True,
        "subject": signer.get_subject().as_text(flags=NAME_FLAGS),
        "issuer": signer.get_issuer().as_text(flags=NAME_FLAGS),
        "serial": format(signer.get_serial_number(), "X"),
    }


def main() -> int:
    if len(sys.argv) != 4:
        print("usage: verify.py TEXT_FILE SIGNATURE.p7s CA.pem", file=sys.stderr)
        return 2
    text_path, signature_path, ca_path = sys.argv[1:]
    with open(text_path, "rb") as text, open(signature_path, "rb") as signature:
        result = verify_signature(text.read(), signature.read(), ca_path)
    if not result["valid"]:
        print("not valid: " + result["reason"], file=sys.stderr)
        return 1
    print("valid: signed by {subject}, issued by {issuer}, serial {serial}".format(**result))
    return 0


if __name__ == "__main__":
    sys.exit(main())
