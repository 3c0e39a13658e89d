// Starts OpenSSL the way the host does before any test runs, so keys under
// legacy PBE schemes open here exactly as they do in the host and the blocks
// OpenSSL frees are wiped as they are there. Compiled into each test program
// that needs it (a static library would drop it).

#include <gtest/gtest.h>

#include "crypto/openssl_init.h"

namespace {

class OpenSslEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(Crypto::InitOpenSsl()); }
};

const auto* const kOpenSslEnvironment = ::testing::AddGlobalTestEnvironment(new OpenSslEnvironment);

}  // namespace
