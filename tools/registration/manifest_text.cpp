/*
 * Builds the native messaging manifest text for one browser with json-c. It sets a fixed name,
 * description, host path and stdio type, and adds an allowed list whose key and entry form depend
 * on whether the browser is Firefox.
 */
#include "registration/manifest_text.h"

#include <json-c/json.h>

#include "common/json_owned.h"

namespace Tool {
namespace {

constexpr char kDescription[] = "drivesign: signs with the key on a USB key drive";

}  // namespace

const char* OurExtensionId(const Browser& browser) {
    return browser.IsFirefox() ? kOurFirefoxExtensionId : kOurChromiumExtensionId;
}

std::string ManifestText(const Browser& browser, const std::string& hostPath, const std::vector<std::string>& ids) {
    JsonOwned manifest(json_object_new_object());
    json_object_object_add(manifest.get(), "name", json_object_new_string(kHostName));
    json_object_object_add(manifest.get(), "description", json_object_new_string(kDescription));
    json_object_object_add(manifest.get(), "path", json_object_new_string(hostPath.c_str()));
    json_object_object_add(manifest.get(), "type", json_object_new_string("stdio"));
    json_object* allowed = json_object_new_array();
    for (const std::string& id : ids) {
        const std::string entry = browser.IsFirefox() ? id : kChromeOriginPrefix + id + "/";
        json_object_array_add(allowed, json_object_new_string(entry.c_str()));
    }
    json_object_object_add(manifest.get(), browser.IsFirefox() ? "allowed_extensions" : "allowed_origins", allowed);
    // Slashes are left unescaped, so host paths keep their plain form, and a trailing newline ends
    // the file.
    return std::string(json_object_to_json_string_ext(
               manifest.get(), JSON_C_TO_STRING_PRETTY | JSON_C_TO_STRING_SPACED | JSON_C_TO_STRING_NOSLASHESCAPE)) +
           "\n";
}

}  // namespace Tool
