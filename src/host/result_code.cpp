/*
 * Spells each result code for the wire and derives the code of a signing outcome: SignCode visits
 * the outcome, and the CodeOf overload for the alternative it holds (a signature or one failure
 * type) picks the code.
 */
#include "host/result_code.h"

namespace Host {
namespace {

ResultCode CodeOf(const std::string& /*signature*/) { return ResultCode::Ok; }

ResultCode CodeOf(Container::ContainerFailure failure) {
    switch (failure) {
        case Container::ContainerFailure::NotOpened:
        // A container that decrypts to no tree and a key that will not open are both answered as a
        // wrong password.
        case Container::ContainerFailure::NoKey: return ResultCode::NoPass;
        case Container::ContainerFailure::NoCertificate: return ResultCode::NoCertificate;
    }
    return ResultCode::NoPass;
}

ResultCode CodeOf(Crypto::SignFailure failure) {
    switch (failure) {
        case Crypto::SignFailure::CertificateUnreadable: return ResultCode::LoadCertificate;
        case Crypto::SignFailure::CertificateExpired: return ResultCode::CertificateExpired;
        case Crypto::SignFailure::KeyLocked: return ResultCode::NoPass;
        case Crypto::SignFailure::NotSigned: return ResultCode::NoSign;
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return ResultCode::NoSign;
}

}  // namespace

const char* WireText(ResultCode code) {
    switch (code) {
        case ResultCode::Ok: return "ok";
        case ResultCode::NoStruct: return "err_no_struct";
        case ResultCode::NoStorage: return "err_no_storage";
        case ResultCode::NoPass: return "err_no_pass";
        case ResultCode::NoCertificate: return "err_no_crt";
        case ResultCode::CertificateExpired: return "err_no_after_crt";
        case ResultCode::NoSign: return "err_no_sign";
        case ResultCode::LoadCertificate: return "Error load certificate";
    }
    // The same holds here: such a value goes out as err_no_struct.
    return "err_no_struct";
}

ResultCode SignCode(const Container::SignOutcome& outcome) {
    return std::visit([](const auto& value) { return CodeOf(value); }, outcome);
}

}  // namespace Host
