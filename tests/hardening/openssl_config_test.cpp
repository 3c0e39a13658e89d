// An OpenSSL configuration file named by OPENSSL_CONF in the host's
// environment (the browser's environment reaches the host) changes nothing:
// the host reads none, so neither switched default properties nor a provider
// module it names can alter a reply or run code inside the host.

#include <gtest/gtest.h>

#include "key_container.h"
#include "key_drive_fixture.h"
#include "signature_check.h"
#include "temp_dir.h"

namespace Hardening {
namespace {

struct HostileConfig {
    const char* description;
    const char* text;  // "@MODULE@" stands for the hostile provider module's path
};

const HostileConfig kHostileConfigs[] = {
    {"default properties that no loaded provider meets",
     "openssl_conf = openssl_init\n"
     "[openssl_init]\n"
     "alg_section = evp_properties\n"
     "[evp_properties]\n"
     "default_properties = fips=yes\n"},
    {"a provider module to load and activate",
     "openssl_conf = openssl_init\n"
     "[openssl_init]\n"
     "providers = provider_sect\n"
     "[provider_sect]\n"
     "hostile = hostile_sect\n"
     "[hostile_sect]\n"
     "module = @MODULE@\n"
     "activate = 1\n"},
};

std::string WithModulePath(std::string text) {
    const std::string placeholder = "@MODULE@";
    const std::size_t at = text.find(placeholder);
    if (at != std::string::npos) text.replace(at, placeholder.size(), HOSTILE_PROVIDER_MODULE);
    return text;
}

class OpenSslConfigTest : public KeyDriveTest {};

TEST_F(OpenSslConfigTest, HostileConfigurationChangesNoReply) {
    const Signer signer = MakeSigner();
    PutContainer(TestContainers::kPrimaryName, BoundContainer(signer.certificatePem, signer.keyPem));
    const std::string infoWithout = Ask("info");
    ASSERT_EQ(ReplyCode(Ask("sign")), "ok");

    TempDir work;
    for (const HostileConfig& config : kHostileConfigs) {
        SCOPED_TRACE(config.description);
        const std::string configPath = work / "openssl.cnf";
        const std::string markPath = work / "provider-loaded";
        WriteFile(configPath, WithModulePath(config.text));
        const std::vector<std::string> environment = {"OPENSSL_CONF=" + configPath,
                                                      "HOSTILE_PROVIDER_MARK=" + markPath};

        EXPECT_EQ(AskHost(RequestJson("info", "7", kPassword, ""), environment), infoWithout);
        const std::string signReply = AskHost(RequestJson("sign", "7", kPassword, "42"), environment);
        EXPECT_EQ(ReplyCode(signReply), "ok") << signReply;
        if (ReplyCode(signReply) == "ok") {
            const std::string p7s = "\"p7s\": \"";
            const std::size_t start = signReply.find(p7s) + p7s.size();
            const TestPki::DetachedVerification verification = TestPki::VerifyDetachedSignature(
                signReply.substr(start, signReply.find('"', start) - start), "42", signer.certificatePem);
            EXPECT_TRUE(verification.openssl.success) << verification.openssl.output;
        }
        EXPECT_EQ(ReadFile(markPath), "") << "the host loaded the provider module the configuration names";
    }
}

}  // namespace
}  // namespace Hardening
