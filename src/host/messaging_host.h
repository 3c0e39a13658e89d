#pragma once
// The request handler of the host: one request text in, one response text out.
// It parses and checks the request envelope, dispatches on the command, runs
// the command and serialises the reply.

#include <string>

#include "container/key_drive.h"
#include "host/json_owned.h"
#include "platform/drive_access.h"
#include "platform/secure_memory.h"

// The version text the "version" command reports in "p7s".
inline constexpr char kHostVersion[] = "1.01";

class MessagingHost {
public:
    // The host answers from the drives it is given; it starts with an empty response.
    explicit MessagingHost(Platform::DriveAccess& drives);
    ~MessagingHost();
    MessagingHost(const MessagingHost&) = delete;
    MessagingHost& operator=(const MessagingHost&) = delete;

    // Answers one request text (JSON up to its first zero byte) and returns
    // the serialised response. Every copy json-c makes of the text (its
    // parse buffer and each string value) is wiped before it is released,
    // and the password travels in self-wiping memory. Call once per host.
    std::string ProcessRequest(const char* requestText);

    // The reply to a request that could not be read at all:
    // { "p7s": "", "req_id": "0", "code": "err_no_struct" }.
    std::string ReplyUnreadable();

private:
    // Runs the command named by command for a valid envelope and fills the response.
    void Dispatch(const std::string& reqId, const Platform::SecureBytes& password, const std::string& data,
                  const std::string& command);

    // Adds "p7s", "req_id" and "code" to the response, in this order.
    void SetReply(const std::string& p7s, const std::string& reqId, const std::string& code);

    // Searches the drives for the key drive; records keyDriveLetter ("0" when
    // none) and, on success, containerKind. Returns whether one was found.
    bool FindKeyDrive();

    // Reports the certificate of the key drive's container.
    void CommandInfo(const Platform::SecureBytes& password, const std::string& reqId);

    // Signs data with the key of the key drive's container.
    void CommandSign(const Platform::SecureBytes& password, const std::string& data, const std::string& reqId);

    // Adds a string member at the end of the response; a member already
    // present under that key is replaced and moves to the end.
    void AddMember(const char* key, const std::string& value);
    std::string ResponseText() const;

    Platform::DriveAccess& drives_;
    JsonOwned response;
    char keyDriveLetter = '0';
    Container::ContainerName containerKind = Container::ContainerName::Primary;
};
