// The real drivesign-host, driven as the browser drives it: framed bytes in on
// standard input, framed reply out, exit status 1, nothing on standard error.

#include <gtest/gtest.h>

#include <string>

#include "host/exchange.h"
#include "host_process.h"

namespace {

// The reply to any frame whose request cannot be read: empty p7s and req_id "0" whatever the frame
// held, 53 bytes in all, as a later test checks on the length prefix.
const std::string kUnreadableReply = R"({ "p7s": "", "req_id": "0", "code": "err_no_struct" })";
// A well-formed version request; the trailing blanks PaddedTo adds leave it valid JSON, which the
// padded cases below rely on.
const std::string kVersionRequest = R"({"command": "version", "req_id": "7", "password": "", "data": ""})";
// The host's answer to kVersionRequest, echoing its req_id "7".
const std::string kVersionReply = R"({ "p7s": "1.01", "req_id": "7", "code": "ok" })";

// Pads with spaces up to size, or cuts the text when it is longer; the cases here only pad, since
// kVersionRequest is far shorter than 1023.
std::string PaddedTo(std::string text, std::size_t size) {
    text.resize(size, ' ');
    return text;
}

struct FramingCase {
    const char* what;
    std::string input;
    std::string expectedReply;  // empty: no output at all
};

// Pins the framing rules: input ending before four length bytes gets no reply at all, a length of
// 0 or 0xFFFFFFFF is refused, and a body of 1023 bytes is read while one of 1024 is refused even
// when its JSON is valid.
TEST(HostFraming, AnswersEachFrameExactly) {
    // A body shorter than its announced length is refused even though req_id "7" lies within its
    // 50 bytes, so the reply still carries "0"; after a zero byte the rest of the body is ignored,
    // so the request ends at its closing brace.
    const FramingCase cases[] = {
        {"empty input", "", ""},
        {"two length bytes only", std::string("\x05\x00", 2), ""},
        {"length 0", FrameWithLength(0, kVersionRequest), kUnreadableReply},
        {"length 1023 with a valid request", Frame(PaddedTo(kVersionRequest, 1023)), kVersionReply},
        {"length 1024 with a valid request", Frame(PaddedTo(kVersionRequest, 1024)), kUnreadableReply},
        {"length with all bits set", FrameWithLength(0xFFFFFFFFu, kVersionRequest), kUnreadableReply},
        {"body shorter than announced, req_id inside", FrameWithLength(100, kVersionRequest.substr(0, 50)),
         kUnreadableReply},
        {"zero byte after a complete request", Frame(kVersionRequest + std::string("\0{garbage", 9)), kVersionReply},
        {"a frame that is not JSON", Frame("hello"), kUnreadableReply},
    };
    for (const FramingCase& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        // Each case runs a fresh host process, so no state passes from one case to the next.
        const ProgramRun run = RunHost(testCase.input);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.errors, "");
        // An empty expectation means the host exits without writing even a length prefix.
        if (testCase.expectedReply.empty()) {
            EXPECT_EQ(run.output, "");
        } else {
            // Frame puts the four-byte length in front, so only the body text is written in the
            // cases.
            EXPECT_EQ(run.output, Frame(testCase.expectedReply));
        }
    }
}

// Where standard streams have a text mode, an untranslated stream is what
// keeps these intact: a reply length whose low byte is 0x0A (LF), and a
// request whose text holds CR LF.
TEST(HostFraming, PassesBytesUntranslated) {
    // 221 characters make the reply exactly 266 bytes: 28 before the req_id value, 221 for it and
    // 17 after; 266 is 0x10A, so the first byte of its length prefix is 0x0A.
    const std::string reqId(221, 'r');
    const std::string reply = R"({ "p7s": "1.01", "req_id": ")" + reqId + R"(", "code": "ok" })";
    // Guards the arithmetic above: if the reply layout changes, the LF byte in the length is no
    // longer exercised.
    ASSERT_EQ(reply.size(), 0x10Au);
    // The host must echo the 221-character req_id unchanged in the longer reply.
    const ProgramRun longReply = RunHost(Frame(RequestJson("version", reqId, "", "")));
    EXPECT_EQ(longReply.output, Frame(reply));
    EXPECT_EQ(longReply.errors, "");

    // The fields are separated by CR LF, and a CR LF follows the closing brace; JSON takes both as
    // whitespace, so the reply matches the plain request unless the stream alters those bytes.
    const ProgramRun crLf = RunHost(
        Frame("{\"command\": \"version\",\r\n\"req_id\": \"7\",\r\n\"password\": \"\",\r\n\"data\": \"\"}\r\n"));
    EXPECT_EQ(crLf.output, Frame(kVersionReply));
    EXPECT_EQ(crLf.errors, "");
}

// 53 is 0x35, and the prefix "\x35\x00\x00\x00" shows the length is four bytes, least significant
// byte first.
TEST(HostFraming, UnreadableReplyIs53BytesWithItsLengthFirst) {
    // A zero length with no body is enough to get the unreadable reply.
    const ProgramRun run = RunHost(FrameWithLength(0, ""));
    ASSERT_EQ(run.output.size(), 4u + 53u);
    EXPECT_EQ(run.output.substr(0, 4), std::string("\x35\x00\x00\x00", 4));
}

// With no one reading its output, the host's reply cannot be taken; it must still exit with status
// 1, both for a request it answers normally and for one it refuses.
TEST(HostFraming, ReaderThatWentAwayStillGivesExitStatus1) {
    for (const std::string& input : {Frame(kVersionRequest), FrameWithLength(0, "")}) {
        const ProgramRun run = RunHostWithoutReader(input);
        EXPECT_EQ(run.exitStatus, 1) << "killed by a signal instead";
        EXPECT_EQ(run.errors, "");
    }
}

// A refused body is read to its announced end (or to end of input, or to the
// bound) before the reply; nothing after it is read.
struct RefusedBodyCase {
    const char* what;
    std::uint32_t announced;
    std::size_t bodyBytes;     // bytes that follow the length
    std::size_t expectedRead;  // bytes the host reads, the 4 length bytes included
};

// consumed, filled by RunHostOnFile, is where the host stopped reading its input file: 4 for
// length 0 with 100 bytes left, 1028 when ten bytes follow a 1024-byte body, 104 when input ends
// early, and 4 plus kMaxDiscardedBytes when the length has all bits set, leaving 4096 bytes
// unread.
TEST(HostFraming, RefusedBodyIsReadToItsEndBeforeTheReply) {
    const RefusedBodyCase cases[] = {
        {"length 0: nothing to read", 0, 100, 4},
        {"length 1024", 1024, 1024 + 10, 4 + 1024},
        {"length 2000, then more bytes", 2000, 2000 + 10, 4 + 2000},
        {"length 5000, input ends after 100", 5000, 100, 4 + 100},
        {"all bits set: stops at the bound", 0xFFFFFFFFu, Host::kMaxDiscardedBytes + 4096,
         4 + Host::kMaxDiscardedBytes},
    };
    for (const RefusedBodyCase& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        std::size_t consumed = 0;
        const ProgramRun run =
            RunHostOnFile(FrameWithLength(testCase.announced, std::string(testCase.bodyBytes, 'x')), consumed);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.errors, "");
        // Every refused body gets the same unreadable reply, however much of it was discarded.
        EXPECT_EQ(run.output, Frame(kUnreadableReply));
        EXPECT_EQ(consumed, testCase.expectedRead);
    }
}

TEST(HostFraming, WriterOfARefusedBodyLargerThanAPipeIsNotCutOff) {
    // A pipe holds 64 KiB: a writer of more than that relies on the host reading.
    const std::string body(256 * 1024, 'x');
    const ProgramRun run = RunHost(FrameWithLength(static_cast<std::uint32_t>(body.size()), body));
    EXPECT_EQ(run.output, Frame(kUnreadableReply));
    // inputWritten counts the bytes RunHost managed to write; equal to 4 + 262144, it shows
    // nothing was cut off.
    EXPECT_EQ(run.inputWritten, 4 + body.size());
}

struct EnvelopeCase {
    const char* what;
    std::string request;
    std::string expectedReply;
};

TEST(HostEnvelope, AnswersEachRequestByteForByte) {
    // The envelope needs command, req_id, password and data; a missing or null field, a wrong
    // command, or any further member with a non-null value gives err_no_struct with req_id echoed,
    // while a further member whose value is null is accepted. Keys and commands are
    // case-sensitive, and a duplicate key takes its later value.
    const EnvelopeCase cases[] = {
        {"valid version request", R"({"command":"version","req_id":"1","password":"","data":""})",
         R"({ "p7s": "1.01", "req_id": "1", "code": "ok" })"},
        {"data missing", R"({"command":"version","req_id":"1","password":""})",
         R"({ "p7s": "", "req_id": "1", "code": "err_no_struct" })"},
        {"password null", R"({"command":"version","req_id":"1","password":null,"data":""})",
         R"({ "p7s": "", "req_id": "1", "code": "err_no_struct" })"},
        {"extra member with a value", R"({"command":"version","req_id":"1","password":"","data":"","x":1})",
         R"({ "p7s": "", "req_id": "1", "code": "err_no_struct" })"},
        {"extra member with null", R"({"command":"version","req_id":"1","password":"","data":"","x":null})",
         R"({ "p7s": "1.01", "req_id": "1", "code": "ok" })"},
        {"extra member, then a null one",
         R"({"x":1,"command":"version","req_id":"1","password":"","data":"","y":null})",
         R"({ "p7s": "", "req_id": "1", "code": "err_no_struct" })"},
        {"req_id null", R"({"command":"version","req_id":null,"password":"","data":""})", kUnreadableReply},
        {"req_id missing", R"({"command":"version","password":"","data":""})", kUnreadableReply},
        {"req_id a number", R"({"command":"version","req_id":42,"password":"","data":""})",
         R"({ "p7s": "1.01", "req_id": "42", "code": "ok" })"},
        {"req_id with a slash", R"({"command":"version","req_id":"a/b","password":"","data":""})",
         R"({ "p7s": "1.01", "req_id": "a\/b", "code": "ok" })"},
        {"req_id 2.50 written with %lf", R"({"command":"version","req_id":2.50,"password":"","data":""})",
         R"({ "p7s": "1.01", "req_id": "2.500000", "code": "ok" })"},
        {"req_id 1e2 written with %lf", R"({"command":"version","req_id":1e2,"password":"","data":""})",
         R"({ "p7s": "1.01", "req_id": "100.000000", "code": "ok" })"},
        {"req_id -0.0 keeps its sign", R"({"command":"version","req_id":-0.0,"password":"","data":""})",
         R"({ "p7s": "1.01", "req_id": "-0.000000", "code": "ok" })"},
        {"req_id true", R"({"command":"version","req_id":true,"password":"","data":""})",
         R"({ "p7s": "1.01", "req_id": "true", "code": "ok" })"},
        {"req_id an array, serialised then escaped",
         R"({"command":"version","req_id":[1,"a",[]],"password":"","data":""})",
         R"({ "p7s": "1.01", "req_id": "[ 1, \"a\", [ ] ]", "code": "ok" })"},
        {"req_id an object with a form feed",
         R"({"command":"version","req_id":{"k":"\f","e":{}},"password":"","data":""})",
         R"({ "p7s": "1.01", "req_id": "{ \"k\": \"\\u000c\", \"e\": { } }", "code": "ok" })"},
        {"req_id with escapes and UTF-8",
         "{\"command\":\"version\",\"req_id\":\"q\\\"b\\\\t\\t\\n\\u0001\xc3\xa9\",\"password\":\"\",\"data\":\"\"}",
         "{ \"p7s\": \"1.01\", \"req_id\": \"q\\\"b\\\\t\\t\\n\\u0001\xc3\xa9\", \"code\": \"ok\" }"},
        {"two req_id members: the later one",
         R"({"req_id":"1","command":"version","req_id":"2","password":"","data":""})",
         R"({ "p7s": "1.01", "req_id": "2", "code": "ok" })"},
        {"command in capitals", R"({"command":"VERSION","req_id":"1","password":"","data":""})",
         R"({ "p7s": "", "req_id": "1", "code": "err_no_struct" })"},
        {"a key in capitals is a further member", R"({"Command":"version","req_id":"1","password":"","data":""})",
         R"({ "p7s": "", "req_id": "1", "code": "err_no_struct" })"},
        {"unknown command", R"({"command":"erase","req_id":"1","password":"","data":""})",
         R"({ "p7s": "", "req_id": "1", "code": "err_no_struct" })"},
        {"password a number", R"({"command":"version","req_id":"1","password":1234,"data":""})",
         R"({ "p7s": "1.01", "req_id": "1", "code": "ok" })"},
        {"a JSON array", R"(["command","version"])", kUnreadableReply},
        {"a bare number", "42", kUnreadableReply},
        {"not JSON", "{command: version", kUnreadableReply},
    };
    // A missing or null req_id gives the unreadable reply; one that is not a string is written as
    // text, doubles with six decimals, containers in serialised form, and then escaped as a JSON
    // string.
    for (const EnvelopeCase& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        // AskHost frames the request and runs the host; its result is compared with the unframed
        // reply text.
        EXPECT_EQ(AskHost(testCase.request), testCase.expectedReply);
    }
}

}  // namespace
