// drivesign install, uninstall and doctor in a temporary HOME.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <json-c/json.h>

#include "json_owned.h"
#include "tool_fixtures.h"

namespace {

const std::string kExtensionId = "abcdefghijklmnopabcdefghijklmnop";
const std::string kFirefoxId = "drivesign@example.org";

struct BrowserFolder {
    const char* browser;
    const char* folder;  // below HOME
    bool firefox;
};

const BrowserFolder kUserFolders[] = {
    {"chrome", ".config/google-chrome/NativeMessagingHosts", false},
    {"chromium", ".config/chromium/NativeMessagingHosts", false},
    {"edge", ".config/microsoft-edge/NativeMessagingHosts", false},
    {"brave", ".config/BraveSoftware/Brave-Browser/NativeMessagingHosts", false},
    {"firefox", ".mozilla/native-messaging-hosts", true},
};

std::string Member(json_object* object, const char* key) {
    json_object* member = nullptr;
    return json_object_object_get_ex(object, key, &member) ? json_object_get_string(member) : "<absent>";
}

std::vector<std::string> ArrayMember(json_object* object, const char* key) {
    json_object* member = nullptr;
    std::vector<std::string> items;
    if (!json_object_object_get_ex(object, key, &member) || !json_object_is_type(member, json_type_array)) return items;
    for (std::size_t index = 0; index < json_object_array_length(member); ++index) {
        items.emplace_back(json_object_get_string(json_object_array_get_idx(member, index)));
    }
    return items;
}

std::string HostPath() { return std::filesystem::canonical(DRIVESIGN_HOST_BINARY).string(); }

class Registration : public ::testing::Test {
protected:
    ProgramRun Tool(const std::vector<std::string>& arguments) const {
        return RunToolWithHome(home.Path(), arguments);
    }

    std::string ManifestPath(const BrowserFolder& browser) const {
        return home.Path() + "/" + browser.folder + "/org.drivesign.host.json";
    }

    TempDir home;
};

TEST_F(Registration, InstallWritesAValidManifestForEveryBrowserAndUninstallRemovesThem) {
    const ProgramRun installed = Tool({"install", "--extension-id", kExtensionId, "--firefox-id", kFirefoxId});
    ASSERT_EQ(installed.exitStatus, 0) << installed.errors;
    for (const BrowserFolder& browser : kUserFolders) {
        SCOPED_TRACE(browser.browser);
        const std::string path = ManifestPath(browser);
        EXPECT_NE(installed.output.find("Wrote " + path + "\n"), std::string::npos) << installed.output;
        const JsonOwned manifest(json_object_from_file(path.c_str()));
        ASSERT_TRUE(manifest) << "not JSON: " << ReadFile(path);
        EXPECT_EQ(json_object_object_length(manifest.get()), 5);
        EXPECT_EQ(Member(manifest.get(), "name"), "org.drivesign.host");
        EXPECT_NE(Member(manifest.get(), "description"), "<absent>");
        EXPECT_EQ(Member(manifest.get(), "path"), HostPath());
        EXPECT_EQ(Member(manifest.get(), "type"), "stdio");
        if (browser.firefox) {
            EXPECT_EQ(ArrayMember(manifest.get(), "allowed_extensions"), std::vector<std::string>{kFirefoxId});
        } else {
            EXPECT_EQ(ArrayMember(manifest.get(), "allowed_origins"),
                      std::vector<std::string>{"chrome-extension://" + kExtensionId + "/"});
        }
        struct stat status {};
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0644u) << "browsers run as the user and must read it";
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.Path() + "/.mozilla/native-messaging-hosts"),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file may stay behind";

    const ProgramRun removed = Tool({"uninstall"});
    ASSERT_EQ(removed.exitStatus, 0) << removed.errors;
    for (const BrowserFolder& browser : kUserFolders) {
        SCOPED_TRACE(browser.browser);
        EXPECT_FALSE(std::filesystem::exists(ManifestPath(browser)));
        EXPECT_NE(removed.output.find("Removed " + ManifestPath(browser) + "\n"), std::string::npos);
    }
    const ProgramRun again = Tool({"uninstall"});
    EXPECT_EQ(again.exitStatus, 0);
    EXPECT_NE(again.output.find("nothing to remove"), std::string::npos) << again.output;
}

TEST_F(Registration, ChosenBrowsersOnlyAndOnlyThoseWithIds) {
    struct {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> browsersWritten;
    } cases[] = {
        // Only Chromium IDs: Firefox is left out.
        {"chromium family", {"--extension-id", kExtensionId}, {"chrome", "chromium", "edge", "brave"}},
        // Only a Firefox ID.
        {"firefox", {"--firefox-id", kFirefoxId}, {"firefox"}},
        // Named browsers only.
        {"named", {"--extension-id", kExtensionId, "--browser", "edge", "--browser", "chromium"}, {"chromium", "edge"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> arguments = {"install"};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        const ProgramRun run = Tool(arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
        for (const BrowserFolder& browser : kUserFolders) {
            const bool expected = std::find(row.browsersWritten.begin(), row.browsersWritten.end(),
                                            browser.browser) != row.browsersWritten.end();
            EXPECT_EQ(std::filesystem::exists(ManifestPath(browser)), expected) << browser.browser;
        }
        ASSERT_EQ(Tool({"uninstall"}).exitStatus, 0);
    }
}

TEST_F(Registration, InstallRefusesWhatNoBrowserWouldAccept) {
    struct {
        const char* name;
        std::vector<std::string> arguments;
        int exitStatus;
        std::string reason;
    } cases[] = {
        {"no ID", {"install"}, 2, "give the extension's ID"},
        {"ID too short", {"install", "--extension-id", "abcdefghijklmnop"}, 2, "is not a Chromium extension ID"},
        {"letter past p", {"install", "--extension-id", "abcdefghijklmnopabcdefghijklmnoq"}, 2, "is not a Chromium"},
        {"upper case", {"install", "--extension-id", "ABCDEFGHIJKLMNOPABCDEFGHIJKLMNOP"}, 2, "is not a Chromium"},
        {"firefox ID with a blank", {"install", "--firefox-id", "drive sign@example.org"}, 2, "is not a Firefox"},
        {"firefox without its ID", {"install", "--extension-id", kExtensionId, "--browser", "firefox"}, 2,
         "Firefox needs --firefox-id ID"},
        {"unknown browser", {"install", "--extension-id", kExtensionId, "--browser", "netscape"}, 2,
         "unknown browser 'netscape'"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const ProgramRun run = Tool(row.arguments);
        EXPECT_EQ(run.exitStatus, row.exitStatus);
        EXPECT_EQ(run.errors.rfind("drivesign install: ", 0), 0u) << run.errors;
        EXPECT_NE(run.errors.find(row.reason), std::string::npos) << run.errors;
        EXPECT_FALSE(std::filesystem::exists(home / ".config")) << "nothing may be written";
    }

    const ProgramRun relativeHome = RunToolWithHome("relative/home", {"install", "--extension-id", kExtensionId});
    EXPECT_EQ(relativeHome.exitStatus, 1);
    EXPECT_EQ(relativeHome.errors, "drivesign install: HOME is not set to an absolute folder\n");
}

TEST_F(Registration, DoctorPassesAWorkingSetUpAndNamesWhatIsBroken) {
    const ProgramRun nothingInstalled = Tool({"doctor"});
    EXPECT_EQ(nothingInstalled.exitStatus, 1);
    EXPECT_NE(nothingInstalled.output.find("problem: no browser knows the host"), std::string::npos)
        << nothingInstalled.output;

    ASSERT_EQ(Tool({"install", "--extension-id", kExtensionId, "--browser", "chromium"}).exitStatus, 0);
    const ProgramRun good = Tool({"doctor"});
    EXPECT_EQ(good.exitStatus, 0) << good.output << good.errors;
    EXPECT_NE(good.output.find("ok:      Chromium (per user): " + ManifestPath(kUserFolders[1]) + " starts " +
                               HostPath() + ", which answers \"version\""),
              std::string::npos)
        << good.output;

    const std::string manifest = ManifestPath(kUserFolders[1]);
    const std::string valid = ReadFile(manifest);
    const auto withPath = [&](const std::string& path) {
        std::string text = valid;
        text.replace(text.find(HostPath()), HostPath().size(), path);
        return text;
    };
    const struct {
        const char* name;
        std::string manifestText;
        std::string problem;
    } broken[] = {
        {"host missing", withPath("/nonexistent/drivesign-host"),
         "\"path\" names no program that can run: /nonexistent/drivesign-host"},
        {"relative path", withPath("drivesign-host"), "\"path\" is not an absolute path: drivesign-host"},
        {"another program", withPath("/bin/true"), "the host /bin/true is broken: it wrote no reply"},
        {"not JSON", "{ \"name\": ", "is not a JSON object"},
        {"no origins", R"({"name": "org.drivesign.host", "path": ")" + HostPath() +
                           R"(", "type": "stdio", "allowed_origins": []})",
         "\"allowed_origins\" is missing or empty"},
        {"another host name", R"({"name": "org.other", "path": ")" + HostPath() +
                                  R"(", "type": "stdio", "allowed_origins": ["chrome-extension://)" + kExtensionId +
                                  R"(/"]})",
         "\"name\" is not \"org.drivesign.host\""},
    };
    for (const auto& row : broken) {
        SCOPED_TRACE(row.name);
        WriteFile(manifest, row.manifestText);
        const ProgramRun run = Tool({"doctor"});
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_NE(run.output.find("problem: Chromium (per user): " + manifest), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(row.problem), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("fix: "), std::string::npos) << run.output;
        EXPECT_EQ(run.errors, "drivesign doctor: the set-up is broken; see the problems above\n");
    }
}

}  // namespace
