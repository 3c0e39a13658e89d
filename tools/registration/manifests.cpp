/*
 * Reads, checks and locates native messaging manifests. ReadManifest loads a size-limited file,
 * ParseManifest turns it into a JSON object, and the member checks and ReadAllowedList gather each
 * problem as text in a ManifestReading instead of stopping at the first. Browser selection, ID
 * patterns and manifest paths are also used by the registration code to decide where each manifest
 * goes.
 */
#include "registration/manifests.h"

#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <regex>

#include <json-c/json.h>

#include "common/json_owned.h"
#include "platform/child_process.h"
#include "platform/module_directory.h"
#include "platform/regular_file.h"
#include "common/tool_error.h"

namespace Tool {
namespace {

// A manifest is a few hundred bytes; a much larger file is not ours.
constexpr std::size_t kMaxManifestBytes = std::size_t{64} * 1024;

// Lets unique_ptr free the tokener on every return path of ParseManifest.
struct TokenerFree {
    void operator()(json_tokener* tokener) const { json_tokener_free(tokener); }
};

// The manifest text parsed as UTF-8 JSON, as browsers read it: null, with
// the reason in problems, when it is not.
JsonOwned ParseManifest(const std::string& text, std::vector<std::string>& problems) {
    const std::unique_ptr<json_tokener, TokenerFree> tokener(json_tokener_new());
    if (!tokener) throw std::bad_alloc();
    // Without this flag json-c accepts bytes that are not UTF-8, which browsers would reject.
    json_tokener_set_flags(tokener.get(), JSON_TOKENER_VALIDATE_UTF8);
    // A length of -1 makes json-c read up to the terminating NUL of text.
    JsonOwned manifest(json_tokener_parse_ex(tokener.get(), text.c_str(), -1));
    // The UTF-8 error is tested first so it gets its own message rather than the generic one.
    if (json_tokener_get_error(tokener.get()) == json_tokener_error_parse_utf8_string) {
        problems.emplace_back("is not valid UTF-8, so browsers refuse it");
        return nullptr;
    }
    // A parse that stops early, a null result, or valid JSON of another type such as an array all
    // count as not an object.
    if (json_tokener_get_error(tokener.get()) != json_tokener_success || !manifest ||
        !json_object_is_type(manifest.get(), json_type_object)) {
        problems.emplace_back("is not a JSON object");
        return nullptr;
    }
    return manifest;
}

// The extension IDs of the allowed list into reading, and its problems.
void ReadAllowedList(json_object* manifest, const Browser& browser, ManifestReading& reading) {
    const char* key = browser.IsFirefox() ? "allowed_extensions" : "allowed_origins";
    json_object* list = nullptr;
    if (!json_object_object_get_ex(manifest, key, &list) || !json_object_is_type(list, json_type_array) ||
        json_object_array_length(list) == 0) {
        reading.problems.push_back(std::string("\"") + key + "\" is missing or empty: no extension may start the host");
        return;
    }
    for (std::size_t index = 0; index < json_object_array_length(list); ++index) {
        json_object* entry = json_object_array_get_idx(list, index);
        // A non-string entry becomes empty text, so it is reported as malformed with nothing after
        // the colon.
        const std::string text = json_object_is_type(entry, json_type_string) ? json_object_get_string(entry) : "";
        const std::string prefix = kChromeOriginPrefix;
        // A Chromium entry must be the 19-character prefix, 32 ID letters and '/', which is 19 +
        // 33 = 52 characters in all.
        const bool valid = browser.IsFirefox()
                               ? IsFirefoxExtensionId(text)
                               : text.size() == prefix.size() + 33 && text.rfind(prefix, 0) == 0 &&
                                     text.back() == '/' && IsChromiumExtensionId(text.substr(prefix.size(), 32));
        // Bad entries are reported one by one and skipped, while the good ones still reach
        // allowedIds.
        if (!valid) {
            reading.problems.push_back(std::string("\"") + key + "\" holds a malformed entry: " + text);
        } else {
            reading.allowedIds.push_back(browser.IsFirefox() ? text : text.substr(prefix.size(), 32));
        }
    }
}

}  // namespace

const std::vector<Browser>& KnownBrowsers() {
    static const std::vector<Browser> browsers(std::begin(Platform::kBrowsers), std::end(Platform::kBrowsers));
    return browsers;
}

std::string BrowserNames(const std::string& lastSeparator) {
    std::string names;
    const std::vector<Browser>& browsers = KnownBrowsers();
    for (std::size_t index = 0; index < browsers.size(); ++index) {
        // For browsers a, b, c and " or ", index 1 adds ", " and index 2 adds " or ", giving "a, b
        // or c".
        if (index > 0) names += index + 1 == browsers.size() ? lastSeparator : ", ";
        names += browsers[index].name;
    }
    return names;
}

std::vector<Browser> SelectBrowsers(const std::vector<std::string>& names) {
    if (names.empty()) return KnownBrowsers();
    std::vector<Browser> selected;
    for (const std::string& name : names) {
        const Browser* browser = Platform::FindBrowser(name);
        // The first unknown name stops selection, and a name given twice is selected twice.
        if (browser == nullptr) throw UsageError("unknown browser '" + name + "' (known: " + BrowserNames(", ") + ")");
        selected.push_back(*browser);
    }
    return selected;
}

std::string ManifestPath(const Browser& browser, const ManifestPaths& paths) {
    const auto path = paths.find(browser.name);
    return path == paths.end() ? "" : path->second;
}

std::string ProfileManifestPath(const std::string& userDataDir) {
    if (!Platform::ProfileFoldersHoldManifests()) {
        throw UsageError(
            "--user-data-dir: here browsers find the host through the registry only, whatever the profile");
    }
    // absolute resolves a relative folder against the current directory, and lexically_normal
    // drops . and .. without touching the disk.
    std::filesystem::path folder = std::filesystem::absolute(userDataDir).lexically_normal();
    if (!folder.has_filename()) folder = folder.parent_path();  // "DIR/" names DIR
    return (folder / "NativeMessagingHosts" / kManifestFileName).string();
}

bool IsChromiumExtensionId(const std::string& id) {
    // regex_match must cover the whole ID, and the static pattern is compiled only once.
    static const std::regex pattern("[a-p]{32}");
    return std::regex_match(id, pattern);
}

bool IsFirefoxExtensionId(const std::string& id) {
    static const std::regex pattern(
        R"(\{[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\}|[A-Za-z0-9._+-]+@[A-Za-z0-9.-]+)");
    return std::regex_match(id, pattern);
}

std::string HostBesideThisProgram() {
    const std::optional<std::string> program = Platform::ProgramPath();
    if (!program) throw Failure("cannot find where this program is installed");
    return Platform::ProgramBeside(*program, kHostProgramName);
}

ManifestReading ReadManifest(const std::string& path, const Browser& browser) {
    ManifestReading reading;
    const std::optional<Base::SecureBytes> bytes = Platform::ReadRegularFile(path, kMaxManifestBytes);
    if (!bytes) {
        reading.problems.emplace_back("cannot be read");
        return reading;
    }
    const JsonOwned manifest = ParseManifest(std::string(bytes->begin(), bytes->end()), reading.problems);
    if (!manifest) return reading;

    std::vector<std::string>& problems = reading.problems;
    // Each remaining check adds a problem and goes on, so one reading lists every fault together.
    if (StringMember(manifest.get(), "name") != kHostName) {
        problems.push_back(std::string("\"name\" is not \"") + kHostName + "\"");
    }
    if (StringMember(manifest.get(), "type") != "stdio") problems.emplace_back("\"type\" is not \"stdio\"");
    const std::string pathMember = StringMember(manifest.get(), "path");
    // When ManifestHostPath gives no path, the raw member is still kept in hostPath so callers can
    // show it.
    const std::optional<std::string> hostPath = Platform::ManifestHostPath(path, pathMember);
    reading.hostPath = hostPath.value_or(pathMember);
    if (!hostPath) {
        problems.push_back("\"path\" is not an absolute path: " + pathMember);
    } else if (!Platform::IsRunnableProgram(reading.hostPath)) {
        problems.push_back("\"path\" names no program that can run: " + reading.hostPath);
    }
    // The allowed list is read even when earlier checks failed.
    ReadAllowedList(manifest.get(), browser, reading);
    return reading;
}

}  // namespace Tool
