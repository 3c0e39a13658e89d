#pragma once
// Independent checks of detached PKCS#7 signatures: the openssl and certtool
// command lines verify them, and a DER walk reports their structure.

#include <string>
#include <vector>

#include <openssl/x509.h>

namespace TestPki {

// Bytes of an even-length hex text (either case); throws std::invalid_argument
// on odd length or a non-hex character.
std::vector<unsigned char> HexToBytes(const std::string& hex);

// One run of an outside tool: whether it exited with status 0, and what it
// printed (standard output and error together) for the failure message.
struct ToolRun {
    bool success = false;
    std::string output;
};

struct DetachedVerification {
    ToolRun openssl;   // openssl cms -verify -binary -noverify, certificate from the signature
    ToolRun certtool;  // certtool --p7-verify against the given certificate
};

// Verifies signatureHex (DER as hex) as a detached signature over exactly the
// bytes of data with both tools, through files in a temporary folder that is
// removed afterwards.
DetachedVerification VerifyDetachedSignature(const std::string& signatureHex, const std::string& data,
                                             const std::string& certificatePem);

// What a DER signature holds, read with OpenSSL's PKCS#7 parser.
struct SignedDataShape {
    bool parsed = false;          // one complete PKCS#7 structure, no bytes behind it
    bool signedData = false;      // of type signedData
    bool detached = false;        // without embedded content
    bool containsSigner = false;  // the expected signer certificate is among its certificates
    int signerCount = 0;
    std::string digestAlgorithm;                // the first signer's digest, e.g. "SHA256"
    std::vector<std::string> signedAttributes;  // short names, e.g. "contentType", "signingTime"
};

SignedDataShape InspectSignedData(const std::vector<unsigned char>& der, const X509* expectedSigner);

}  // namespace TestPki
