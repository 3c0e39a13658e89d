// Key material never reaches freed memory: the password (json-c's copies of
// the request included), the private key taken from the container, the
// device serial, the container key digests of both attempts and the private
// key's pass phrase are wiped before their memory goes back to the allocator.
// free() of this test program is replaced by one that looks into every block
// it releases while a scan is running.

#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "keydrive/node.h"
#include "keydrive/object.h"
#include "host/exchange.h"
#include "fake_sysfs.h"
#include "host_process.h"
#include "key_container.h"
#include "key_drive_fixture.h"
#include "platform/mounted_drives.h"
#include "sanitizer_build.h"
#include "temp_dir.h"

#if !defined(DRIVESIGN_ADDRESS_SANITIZER)
namespace {

// The texts looked for, and which of them were found. Set up before a scan
// starts, so free() itself never allocates.
struct FreedMemoryScan {
    const std::vector<std::string>* secrets = nullptr;
    std::vector<char> found;
    bool insideFree = false;
};
FreedMemoryScan* activeScan = nullptr;

}  // namespace

extern "C" void __libc_free(void* block);

// Every released block is cleared after the scan has looked at it, so a block
// handed out again never carries stale bytes of an earlier owner (the test's
// own set-up writes the serial, for one) into a later scan.
extern "C" void free(void* block) {
    if (block == nullptr) return;
    const std::size_t size = malloc_usable_size(block);
    FreedMemoryScan* scan = activeScan;
    if (scan != nullptr && !scan->insideFree) {
        scan->insideFree = true;
        for (std::size_t index = 0; index < scan->secrets->size(); ++index) {
            const std::string& secret = (*scan->secrets)[index];
            if (::memmem(block, size, secret.data(), secret.size()) != nullptr) scan->found[index] = 1;
        }
        scan->insideFree = false;
    }
    std::memset(block, 0, size);
    __libc_free(block);
}

namespace Hardening {
namespace {

// The private key itself: the EC key's secret scalar, 32 bytes.
std::string PrivateScalar(const EVP_PKEY* key) {
    BIGNUM* scalar = nullptr;
    EXPECT_EQ(EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_PRIV_KEY, &scalar), 1);
    std::string bytes(32, '\0');
    EXPECT_EQ(BN_bn2binpad(scalar, reinterpret_cast<unsigned char*>(bytes.data()), 32), 32);
    BN_clear_free(scalar);
    return bytes;
}

std::string Sha256(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr), 1);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

// Runs work with every released block searched for the secrets; returns the
// names of the secrets found.
std::vector<std::string> NamesFoundInFreedMemory(const std::vector<std::pair<std::string, std::string>>& namedSecrets,
                                                 const std::function<void()>& work) {
    std::vector<std::string> secrets;
    for (const auto& named : namedSecrets) secrets.push_back(named.second);
    FreedMemoryScan scan{&secrets, std::vector<char>(secrets.size(), 0)};
    activeScan = &scan;
    work();
    activeScan = nullptr;
    std::vector<std::string> found;
    for (std::size_t index = 0; index < secrets.size(); ++index) {
        if (scan.found[index] != 0) found.push_back(namedSecrets[index].first);
    }
    return found;
}

// Runs one exchange of request over drives with every released block
// searched for the secrets; returns the reply and the names of the secrets found.
std::pair<std::string, std::vector<std::string>> ExchangeScanningFreedMemory(
    const std::string& request, Platform::DriveAccess& drives,
    const std::vector<std::pair<std::string, std::string>>& namedSecrets) {
    const std::string input = Frame(request);
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    EXPECT_EQ(::write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(fds[1]);
    std::FILE* in = ::fdopen(fds[0], "rb");
    char* output = nullptr;
    std::size_t outputSize = 0;
    std::FILE* out = ::open_memstream(&output, &outputSize);

    const std::vector<std::string> found =
        NamesFoundInFreedMemory(namedSecrets, [&] { Host::ExchangeOnce(in, out, drives); });
    std::fclose(in);
    std::fclose(out);
    const std::string reply = Unframe(std::string(output, outputSize));
    std::free(output);
    return {reply, found};
}

TEST(FreedMemory, KeyMaterialIsWipedBeforeRelease) {
    const TempDir work;
    const std::string driveRoot = work / "drive";
    MakeDirectories(driveRoot + "/...");
    FakeSysfs sysfs(work / "sys");
    const std::string disk = sysfs.AddDisk("sdh", true, kSerial + "\n");
    const std::string certificatePem = MakeSigner().certificatePem;
    Platform::MountedDrives drives(std::vector<Platform::MountedDrive>{{'D', driveRoot, disk, sysfs.DevicesRoot()}});

    // A password short enough for a string's inline buffer, and one that is not.
    const std::string shortPassword = "Sh0rt!pw";
    const std::string longPassword = "a long pass phrase that no inline string buffer holds, " + kPassword;
    const struct {
        const char* what;
        std::string command;
        std::string containerPassword;  // the password the container and its key were made with
        std::string password;           // the password of the request
        std::string code;               // "" for the "info" reply that reports the certificate
        // The "password" member(s) as sent when not password as a JSON string,
        // password then being the text the commands see, and the strings sent
        // in them, searched for as well.
        std::string passwordMembers = "";
        std::vector<std::string> sentStrings = {};
    } cases[] = {
        {"version, short password", "version", shortPassword, shortPassword, "ok"},
        {"version, long password", "version", longPassword, longPassword, "ok"},
        {"info, short password", "info", shortPassword, shortPassword, ""},
        {"info, long password", "info", longPassword, longPassword, ""},
        {"sign, short password", "sign", shortPassword, shortPassword, "ok"},
        {"sign, long password", "sign", longPassword, longPassword, "ok"},
        {"sign, wrong password", "sign", kPassword, "wrong password of some length", "err_no_pass"},
        {"sign, password in an array",
         "sign",
         R"([ "array secret one", "array secret two" ])",
         R"([ "array secret one", "array secret two" ])",
         "ok",
         R"("password": ["array secret one", "array secret two"])",
         {"array secret one", "array secret two"}},
        {"sign, password in an object",
         "sign",
         R"({ "first": "object secret one", "second": "object secret two" })",
         R"({ "first": "object secret one", "second": "object secret two" })",
         "ok",
         R"("password": {"first": "object secret one", "second": "object secret two"})",
         {"object secret one", "object secret two"}},
        // json-c keeps the later member and frees the earlier value while it parses.
        {"sign, password member given twice",
         "sign",
         "the later secret that counts",
         "the later secret that counts",
         "ok",
         R"("password": "an earlier secret of the same member", "password": "the later secret that counts")",
         {"an earlier secret of the same member"}},
        // json-c keeps a fractional number's source text beside its value.
        {"sign, password as a number",
         "sign",
         "31415926.535898",
         "31415926.535898",
         "ok",
         R"("password": 31415926.535897932)",
         {"31415926.535897932"}},
        {"sign, password given twice in nested shapes",
         "sign",
         R"({ "list": [ "mixed secret one", 1.414214, 1234567890123456789 ], "inner": { "deep": "mixed secret three" } })",
         R"({ "list": [ "mixed secret one", 1.414214, 1234567890123456789 ], "inner": { "deep": "mixed secret three" } })",
         "ok",
         R"("password": ["an earlier array", 2.718281828459045], )"
         R"("password": {"list": ["mixed secret one", 1.4142135623730951, 1234567890123456789],)"
         R"( "inner": {"deep": "mixed secret two", "deep": "mixed secret three"}})",
         {"an earlier array", "2.718281828459045", "mixed secret one", "1.4142135623730951", "1234567890123456789",
          "mixed secret two", "mixed secret three"}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        EVP_PKEY* const key = TestPki::SharedKey(TestPki::KeyType::EcP256);
        const std::string keyPem =
            TestPki::PrivateKeyPem(key, TestPki::KeyProtection::HostPassphrase, testCase.containerPassword);
        WriteFile(driveRoot + "/.../" + TestContainers::kPrimaryName,
                  TestContainers::EncryptedContainer(TestContainers::KeyNode(certificatePem, keyPem),
                                                     kSerial + testCase.containerPassword));
        const std::string request = testCase.passwordMembers.empty()
                                        ? RequestJson(testCase.command, "7", testCase.password, "data")
                                        : "{\"command\": \"" + testCase.command + "\", \"req_id\": \"7\", " +
                                              testCase.passwordMembers + ", \"data\": \"data\"}";
        std::vector<std::pair<std::string, std::string>> secrets = {
            {"private key PEM", keyPem.substr(64, 48)},
            {"private key", PrivateScalar(key)},
            {"device serial", kSerial},
            {"password", testCase.password},
            {"container key of serial and password", Sha256(kSerial + testCase.password).substr(0, 16)},
            {"container key of the password alone", Sha256(testCase.password).substr(0, 16)},
            {"SHA-256 of the password, the pass phrase of the private key", Sha256(testCase.password)}};
        for (const std::string& sent : testCase.sentStrings)
            secrets.emplace_back("sent in the password: " + sent, sent);
        const auto [reply, found] = ExchangeScanningFreedMemory(request, drives, secrets);
        EXPECT_EQ(ReplyCode(reply), testCase.code) << reply;
        EXPECT_EQ(found, std::vector<std::string>{});
    }
}

// A container's string values include its private key in PEM form: whatever
// takes the place of a key value, or copies one out, releases no block that
// still holds the key text.
TEST(FreedMemory, ContainerKeyValueIsWipedWhenReplaced) {
    const std::string keyPem = MakeSigner().keyPem;
    // Longer than the key text, so that no assignment can reuse its storage.
    const std::string longer(4 * keyPem.size(), 'x');
    const auto keyValue = [&keyPem] {
        Container::Object value;
        value.SetString(keyPem);
        return value;
    };
    const struct {
        const char* what;
        std::function<void()> work;
    } cases[] = {
        {"a longer string set over the key", [&] { keyValue().SetString(longer); }},
        {"an integer set over the key", [&] { keyValue().SetInteger(7); }},
        {"a longer value copied over the key",
         [&] {
             Container::Object value = keyValue();
             Container::Object other;
             other.SetString(longer);
             value = other;
         }},
        {"a value moved over the key",
         [&] {
             Container::Object value = keyValue();
             Container::Object other;
             other.SetString(longer);
             value = std::move(other);
         }},
        {"a longer value read into a text that held the key",
         [&] {
             Container::Object::Text out;
             keyValue().GetString(out);
             Container::Object other;
             other.SetString(longer);
             other.GetString(out);
         }},
        {"a node copied over one holding the key",
         [&] {
             Container::Node top("root");
             top.InsertAttribute("key", keyValue());
             const Container::Node empty("root");
             top = empty;
         }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        EXPECT_EQ(NamesFoundInFreedMemory({{"private key PEM", keyPem.substr(64, 48)}}, testCase.work),
                  std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace Hardening

#else

TEST(FreedMemory, KeyMaterialIsWipedBeforeRelease) { GTEST_SKIP() << "AddressSanitizer owns free() in this build"; }
TEST(FreedMemory, ContainerKeyValueIsWipedWhenReplaced) {
    GTEST_SKIP() << "AddressSanitizer owns free() in this build";
}

#endif
