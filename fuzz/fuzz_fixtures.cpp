/*
 * Implements the shared fuzz fixtures: starting OpenSSL, a key drive built once in a temporary
 * folder on the first KeyDriveRoot call, and the reply-shape check. Broken is the one way any of
 * them, or any target, reports a failed property.
 */
#include "fuzz_fixtures.h"

#include <json-c/json.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/json_owned.h"
#include "key_container.h"
#include "crypto/openssl_init.h"
#include "temp_dir.h"
#include "test_pki.h"

namespace FuzzFixtures {

void StartOpenSsl() { Crypto::InitOpenSsl(); }

const std::string& KeyDriveRoot() {
    // Kept for the life of the process; its destructor removes the folder.
    static const TempDir drive;
    // The lambda runs only on the first call, so every later call returns the same folder without
    // writing the container again. The folder is the same one whether the first call comes from
    // LLVMFuzzerInitialize or from an input.
    static const std::string root = [] {
        EVP_PKEY* key = TestPki::SharedKey(TestPki::KeyType::EcP256);
        TestPki::CertificateOptions options;
        options.notAfter = TestPki::CertTime::FromNow(10LL * 365 * 24 * 3600);
        const std::string certificatePem = TestPki::CertificatePem(TestPki::MakeCertificate(key, options).get());
        const std::string keyPem = TestPki::PrivateKeyPem(key, TestPki::KeyProtection::HostPassphrase, kPassword);
        MakeDirectories(drive / "...");
        WriteFile(drive / ".../" + TestContainers::kPrimaryName,
                  TestContainers::EncryptedContainer(TestContainers::KeyNode(certificatePem, keyPem), kPassword));
        return drive.Path();
    }();
    return root;
}

void RequireReplyShape(const std::string& text) {
    const Tool::JsonOwned reply(json_tokener_parse(text.c_str()));
    // Broken aborts, so the member loop below only ever sees a parsed object.
    if (!reply || json_object_get_type(reply.get()) != json_type_object) Broken("the reply is not a JSON object");
    bool hasReqId = false;
    // Each member is checked in turn, and the first one that is not a string stops the run.
    json_object_object_foreach(reply.get(), key, value) {
        if (json_object_get_type(value) != json_type_string) Broken("a reply member is not a string");
        if (std::string(key) == "req_id") hasReqId = true;
    }
    if (!hasReqId) Broken("the reply has no req_id");
}

void Broken(const char* what) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

}  // namespace FuzzFixtures
