// Starts OpenSSL the way the host does before any test runs, so keys under
// legacy PBE schemes open here exactly as they do in the host.

#include <gtest/gtest.h>

#include "sign/openssl_init.h"

namespace {

class OpenSslEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(Sign::InitOpenSsl(), 1); }
};

const auto* const kOpenSslEnvironment = ::testing::AddGlobalTestEnvironment(new OpenSslEnvironment);

}  // namespace
