// drivesign install, uninstall and doctor in a temporary HOME.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>

#include <json-c/json.h>

#include "common/json_owned.h"
#include "tool_fixtures.h"

namespace {

// 32 letters, all from a to p, the shape install accepts. The rows in
// InstallRefusesWhatNoBrowserWouldAccept break this shape one way at a time.
const std::string kExtensionId = "abcdefghijklmnopabcdefghijklmnop";
const std::string kFirefoxId = "drivesign@example.org";
// The Chromium ID install uses when no --extension-id is given, as
// WithoutAnIdInstallAllowsExactlyTheDrivesignExtension checks.
const std::string kOurChromiumId = "opfdjakojceonmfocfiodkekelpkjcnh";

struct BrowserFolder {
    const char* browser;
    const char* folder;  // below HOME
    bool firefox;
};

// The per-user manifest folders, in the order install reports writing them. Later tests use index
// 1 for chromium and index 4 for firefox.
const BrowserFolder kUserFolders[] = {
    {"chrome", ".config/google-chrome/NativeMessagingHosts", false},
    {"chromium", ".config/chromium/NativeMessagingHosts", false},
    {"edge", ".config/microsoft-edge/NativeMessagingHosts", false},
    {"brave", ".config/BraveSoftware/Brave-Browser/NativeMessagingHosts", false},
    {"firefox", ".mozilla/native-messaging-hosts", true},
};

// Returns "<absent>" for a missing key, so a failed comparison prints a readable value instead of
// crashing on a null member.
std::string Member(json_object* object, const char* key) {
    json_object* member = nullptr;
    return json_object_object_get_ex(object, key, &member) ? json_object_get_string(member) : "<absent>";
}

// Gives an empty vector when the key is missing or is not an array, so the caller's comparison
// fails instead of crashing.
std::vector<std::string> ArrayMember(json_object* object, const char* key) {
    json_object* member = nullptr;
    std::vector<std::string> items;
    if (!json_object_object_get_ex(object, key, &member) || !json_object_is_type(member, json_type_array)) return items;
    for (std::size_t index = 0; index < json_object_array_length(member); ++index) {
        items.emplace_back(json_object_get_string(json_object_array_get_idx(member, index)));
    }
    return items;
}

// canonical resolves symlinks and relative parts, and throws if the binary is missing. Manifests
// must name this resolved path.
std::string HostPath() { return std::filesystem::canonical(DRIVESIGN_HOST_BINARY).string(); }

class Registration : public ::testing::Test {
protected:
    // Every run gets the fixture's temporary HOME, so the user's real browser folders are never
    // touched.
    ProgramRun Tool(const std::vector<std::string>& arguments) const { return RunToolWithHome(home.Path(), arguments); }

    std::string ManifestPath(const BrowserFolder& browser) const {
        return home.Path() + "/" + browser.folder + "/org.drivesign.host.json";
    }

    // gtest builds a new fixture for each test, so each test starts with an empty HOME.
    TempDir home;
};

TEST_F(Registration, InstallWritesAValidManifestForEveryBrowserAndUninstallRemovesThem) {
    const ProgramRun installed = Tool({"install", "--extension-id", kExtensionId, "--firefox-id", kFirefoxId});
    ASSERT_EQ(installed.exitStatus, 0) << installed.errors;
    std::string wroteLines;
    for (const BrowserFolder& browser : kUserFolders) wroteLines += "Wrote " + ManifestPath(browser) + "\n";
    // Compared whole, so install must write exactly these five manifests, in kUserFolders order,
    // and print nothing else.
    EXPECT_EQ(installed.output, wroteLines) << "neither browser needs a restart to read a new manifest";
    for (const BrowserFolder& browser : kUserFolders) {
        SCOPED_TRACE(browser.browser);
        const std::string path = ManifestPath(browser);
        EXPECT_NE(installed.output.find("Wrote " + path + "\n"), std::string::npos) << installed.output;
        const Tool::JsonOwned manifest(json_object_from_file(path.c_str()));
        ASSERT_TRUE(manifest) << "not JSON: " << ReadFile(path);
        // Exactly five members: name, description, path, type, and the one allowed list checked
        // below.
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
        // Only the permission bits are compared, so 0644 must be set exactly, whatever the umask.
        EXPECT_EQ(status.st_mode & 0777, 0644u) << "browsers run as the user and must read it";
    }
    // One entry, the manifest; a leftover temporary file would make it two.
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
    // A second uninstall still exits 0 and reports that there was nothing to remove.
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
        // Browser names in any case.
        {"named in capitals",
         {"--extension-id", kExtensionId, "--browser", "Edge", "--browser", "CHROMIUM"},
         {"chromium", "edge"}},
    };
    // install output is not compared here; only which manifest files exist.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> arguments = {"install"};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        const ProgramRun run = Tool(arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.errors;
        for (const BrowserFolder& browser : kUserFolders) {
            const bool expected = std::find(row.browsersWritten.begin(), row.browsersWritten.end(), browser.browser) !=
                                  row.browsersWritten.end();
            EXPECT_EQ(std::filesystem::exists(ManifestPath(browser)), expected) << browser.browser;
        }
        // Removing everything between rows makes each row start with no manifests, so an earlier
        // row's files cannot pass a later row.
        ASSERT_EQ(Tool({"uninstall"}).exitStatus, 0);
    }
}

// A package is built by running the drivesign staged in its root folder with
// --root: the system-wide manifests land below that folder and name the host
// where the package puts it.
TEST_F(Registration, InstallBelowARootNamesTheHostByItsInstalledPath) {
    TempDir root;
    MakeDirectories(root / "usr/bin");
    // Both programs are copied into root/usr/bin, since the staged drivesign must find its host
    // beside it.
    for (const std::string program : {DRIVESIGN_TOOL_BINARY, DRIVESIGN_HOST_BINARY}) {
        std::filesystem::copy_file(program, root / ("usr/bin/" + std::filesystem::path(program).filename().string()));
    }
    const std::string staged = root / "usr/bin/drivesign";
    const auto installBelow = [&](const std::string& program, const std::vector<std::string>& options) {
        std::vector<std::string> arguments = {program,      "install",      "--extension-id",
                                              kExtensionId, "--firefox-id", kFirefoxId};
        arguments.insert(arguments.end(), options.begin(), options.end());
        // An empty standard input and a HOME set to the fixture's folder.
        return RunProgram(arguments, "", {"HOME=" + home.Path()});
    };

    const struct {
        const char* name;
        std::string program;
        std::vector<std::string> options;
        int exitStatus;
        std::string reason;
    } refused[] = {
        {"a drivesign outside the root", DRIVESIGN_TOOL_BINARY, {"--system", "--root", root.Path()}, 1, "is not below"},
        {"per user", staged, {"--root", root.Path()}, 2, "--root needs --system"},
        {"no such root", staged, {"--system", "--root", root / "missing"}, 1, "cannot use " + root / "missing"},
    };
    // None of the refused runs may write anything under root/etc.
    for (const auto& row : refused) {
        SCOPED_TRACE(row.name);
        const ProgramRun run = installBelow(row.program, row.options);
        EXPECT_EQ(run.exitStatus, row.exitStatus);
        EXPECT_NE(run.errors.find(row.reason), std::string::npos) << run.errors;
    }
    EXPECT_FALSE(std::filesystem::exists(root / "etc")) << "nothing may be written";

    // The tool that runs here is the copy inside root, because the first refused row shows that a
    // tool outside root is turned down.
    const ProgramRun run = installBelow(staged, {"--system", "--root", root.Path()});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    const std::string chromeOrigin = "chrome-extension://" + kExtensionId + "/";
    const struct {
        const char* path;  // below the root
        const char* allowedKey;
        std::string allowed;
    } manifests[] = {
        {"etc/opt/chrome/native-messaging-hosts/org.drivesign.host.json", "allowed_origins", chromeOrigin},
        {"etc/chromium/native-messaging-hosts/org.drivesign.host.json", "allowed_origins", chromeOrigin},
        {"etc/opt/edge/native-messaging-hosts/org.drivesign.host.json", "allowed_origins", chromeOrigin},
        {"usr/lib/mozilla/native-messaging-hosts/org.drivesign.host.json", "allowed_extensions", kFirefoxId},
    };
    for (const auto& expected : manifests) {
        SCOPED_TRACE(expected.path);
        const Tool::JsonOwned manifest(json_object_from_file((root / expected.path).c_str()));
        ASSERT_TRUE(manifest) << run.output;
        // The root prefix is removed, so the path names where the host will live once the package
        // is installed.
        EXPECT_EQ(Member(manifest.get(), "path"), "/usr/bin/drivesign-host");
        EXPECT_EQ(ArrayMember(manifest.get(), expected.allowedKey), std::vector<std::string>{expected.allowed});
    }
    // Counts regular files at every depth below root: 2 programs + 4 manifests = 6.
    const auto files = std::count_if(
        std::filesystem::recursive_directory_iterator(root.Path()), std::filesystem::recursive_directory_iterator(),
        [](const std::filesystem::directory_entry& entry) { return entry.is_regular_file(); });
    EXPECT_EQ(files, 2 + std::size(manifests)) << "the two programs and the manifests, nothing else";
    EXPECT_FALSE(std::filesystem::exists(home / ".config")) << "nothing per user";
}

// Every user's browser runs a host registered for every user: whoever can
// change it, or a folder above it, could act as any of them. Each row loosens
// one more entry, from the top down, so that the first one met from the host
// upwards is the one named.
TEST_F(Registration, InstallForEveryUserRefusesAHostOthersThanRootCanChange) {
    // The rows change ownership and modes below; loosen returns 0 only if those calls succeed, and
    // the ASSERT stops the test otherwise.
    TempDir top;  // below /tmp, which every user may write to
    const std::string folder = top / "bin";
    MakeDirectories(folder);
    for (const std::string program : {DRIVESIGN_TOOL_BINARY, DRIVESIGN_HOST_BINARY}) {
        std::filesystem::copy_file(program, folder + "/" + std::filesystem::path(program).filename().string());
    }
    const std::string host = folder + "/drivesign-host";
    // 0755 on both folders leaves /tmp as the only entry above the host that others may write to
    // when the first row runs.
    ASSERT_EQ(::chmod(top.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    // These numeric IDs appear in the expected messages as "group 1000" and "user 1000".
    constexpr uid_t kUser = 1000;
    constexpr gid_t kGroup = 1000;

    // No row undoes its change, so each row adds to the last. The entry named is always the one
    // nearest the host: /tmp first, then the group-writable folder, then the host file itself.
    const struct {
        const char* name;
        std::function<int()> loosen;
        std::string reason;
    } cases[] = {
        {"a folder above that every user may write to", [] { return 0; }, "/tmp is writable by every user"},
        {"a folder its group may write to",
         [&] { return ::chown(folder.c_str(), 0, kGroup) | ::chmod(folder.c_str(), 0775); },
         folder + " is writable by the members of group 1000"},
        {"a host that belongs to a user", [&] { return ::chown(host.c_str(), kUser, 0); },
         host + " belongs to user 1000, not to root"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(row.loosen(), 0);
        // Runs the copied tool, so the host it would register is the copy in folder.
        const ProgramRun run = RunProgram({folder + "/drivesign", "install", "--system"}, "", {"HOME=" + home.Path()});
        EXPECT_EQ(run.exitStatus, 1);
        // Compared whole: one line naming the host and the reason, then advice on where to
        // install.
        EXPECT_EQ(run.errors, "drivesign install: every user's browser would run " + host + ", but " + row.reason +
                                  "; install drivesign where only root can change it (e.g. /usr/local/bin)\n");
        EXPECT_EQ(run.output, "");
    }
}

// Each row must exit with a status and an error prefixed "drivesign install: ", and write nothing
// under HOME/.config.
TEST_F(Registration, InstallRefusesWhatNoBrowserWouldAccept) {
    struct {
        const char* name;
        std::vector<std::string> arguments;
        int exitStatus;
        std::string reason;
    } cases[] = {
        {"profile folder with --system",
         {"install", "--system", "--user-data-dir", "/tmp/profile"},
         2,
         "does not go with --system"},
        {"ID too short", {"install", "--extension-id", "abcdefghijklmnop"}, 2, "is not a Chromium extension ID"},
        {"letter past p", {"install", "--extension-id", "abcdefghijklmnopabcdefghijklmnoq"}, 2, "is not a Chromium"},
        {"upper case", {"install", "--extension-id", "ABCDEFGHIJKLMNOPABCDEFGHIJKLMNOP"}, 2, "is not a Chromium"},
        {"firefox ID with a blank", {"install", "--firefox-id", "drive sign@example.org"}, 2, "is not a Firefox"},
        {"firefox without its ID",
         {"install", "--extension-id", kExtensionId, "--browser", "firefox"},
         2,
         "Firefox needs --firefox-id ID"},
        {"unknown browser",
         {"install", "--extension-id", kExtensionId, "--browser", "netscape"},
         2,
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

    // HOME is relative here, which is refused with status 1 rather than the usage status 2.
    const ProgramRun relativeHome = RunToolWithHome("relative/home", {"install", "--extension-id", kExtensionId});
    EXPECT_EQ(relativeHome.exitStatus, 1);
    EXPECT_EQ(relativeHome.errors, "drivesign install: HOME is not set to an absolute folder\n");
}

// With no IDs given, install still writes all five manifests, each allowing one fixed extension.
TEST_F(Registration, WithoutAnIdInstallAllowsExactlyTheDrivesignExtension) {
    const ProgramRun installed = Tool({"install"});
    ASSERT_EQ(installed.exitStatus, 0) << installed.errors;
    for (const BrowserFolder& browser : kUserFolders) {
        SCOPED_TRACE(browser.browser);
        const Tool::JsonOwned manifest(json_object_from_file(ManifestPath(browser).c_str()));
        ASSERT_TRUE(manifest);
        if (browser.firefox) {
            EXPECT_EQ(ArrayMember(manifest.get(), "allowed_extensions"),
                      std::vector<std::string>{"drivesign@drivesign.org"});
        } else {
            EXPECT_EQ(ArrayMember(manifest.get(), "allowed_origins"),
                      std::vector<std::string>{"chrome-extension://" + kOurChromiumId + "/"});
        }
    }
}

TEST_F(Registration, ChromiumFolderFollowsXdgConfigHomeAndProfileFolders) {
    TempDir config;
    // The third argument is the XDG_CONFIG_HOME value the run sees.
    const ProgramRun installed = RunToolWithHome(home.Path(), {"install"}, config.Path());
    ASSERT_EQ(installed.exitStatus, 0) << installed.errors;
    for (const BrowserFolder& browser : kUserFolders) {
        SCOPED_TRACE(browser.browser);
        std::string folder = browser.folder;
        // Strips the 8 characters of ".config/", so ".config/chromium/NativeMessagingHosts"
        // becomes "chromium/NativeMessagingHosts" below the config folder. Firefox keeps its
        // folder below HOME.
        if (!browser.firefox) folder.replace(0, std::string(".config/").size(), "");
        const std::string path =
            (browser.firefox ? home.Path() : config.Path()) + "/" + folder + "/org.drivesign.host.json";
        EXPECT_TRUE(std::filesystem::exists(path)) << installed.output;
    }
    EXPECT_FALSE(std::filesystem::exists(home / ".config")) << "Chromium looks below XDG_CONFIG_HOME only";

    // A relative XDG_CONFIG_HOME is not a valid setting and counts as unset.
    ASSERT_EQ(RunToolWithHome(home.Path(), {"install", "--browser", "chromium"}, "relative").exitStatus, 0);
    // With the relative value ignored, the chromium manifest lands in its default place below
    // HOME/.config.
    EXPECT_TRUE(std::filesystem::exists(ManifestPath(kUserFolders[1])));

    // A browser started with --user-data-dir=DIR reads DIR/NativeMessagingHosts;
    // the whole Chromium family shares that one file, however DIR is spelt.
    TempDir profile;
    const std::string profileManifest = profile / "NativeMessagingHosts/org.drivesign.host.json";
    const ProgramRun intoProfile =
        Tool({"install", "--user-data-dir", profile.Path() + "/./", "--browser", "chrome", "--browser", "chromium"});
    ASSERT_EQ(intoProfile.exitStatus, 0) << intoProfile.errors;
    EXPECT_EQ(intoProfile.output, "Wrote " + profileManifest + "\n");
    const Tool::JsonOwned manifest(json_object_from_file(profileManifest.c_str()));
    ASSERT_TRUE(manifest);
    EXPECT_EQ(Member(manifest.get(), "path"), HostPath());

    // The profile manifest was installed without an ID, so it allows kOurChromiumId. doctor
    // reports that as ok, and reports the asked-for kExtensionId as a problem.
    const ProgramRun checked = Tool({"doctor", "--user-data-dir", profile.Path(), "--extension-id", kExtensionId});
    EXPECT_NE(
        checked.output.find("ok:      Chromium family (profile " + profile.Path() + "): " + profileManifest +
                            " starts " + HostPath() + ", which answers \"version\"; allowed: " + kOurChromiumId + "\n"),
        std::string::npos)
        << checked.output;
    EXPECT_NE(checked.output.find("problem: Chromium family (profile " + profile.Path() + "): " + profileManifest +
                                  " does not allow " + kExtensionId),
              std::string::npos)
        << checked.output;

    // Removes only the profile's manifest; the one below HOME/.config must stay.
    const ProgramRun removed = Tool({"uninstall", "--user-data-dir", profile.Path(), "--browser", "chromium"});
    ASSERT_EQ(removed.exitStatus, 0) << removed.errors;
    EXPECT_EQ(removed.output, "Removed " + profileManifest + "\n");
    EXPECT_TRUE(std::filesystem::exists(ManifestPath(kUserFolders[1]))) << "the default profile's manifest stays";

    // The status is 1 once the profile's manifest is gone.
    const ProgramRun missing = Tool({"doctor", "--user-data-dir", profile.Path()});
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_NE(missing.output.find("problem: Chromium family (profile " + profile.Path() + "): " + profileManifest +
                                  " is missing"),
              std::string::npos)
        << missing.output;
}

TEST_F(Registration, DoctorNamesTheAllowedExtensionsAndChecksAGivenId) {
    // Chromium allows kExtensionId, while Firefox gets the default ID because no --firefox-id is
    // given.
    ASSERT_EQ(Tool({"install", "--extension-id", kExtensionId, "--browser", "chromium"}).exitStatus, 0);
    ASSERT_EQ(Tool({"install", "--browser", "firefox"}).exitStatus, 0);
    const std::string chromium = "Chromium (per user): " + ManifestPath(kUserFolders[1]);
    const std::string firefox = "Firefox (per user): " + ManifestPath(kUserFolders[4]);

    const ProgramRun plain = Tool({"doctor"});
    EXPECT_EQ(plain.exitStatus, 0) << plain.output;
    EXPECT_NE(plain.output.find(chromium + " starts " + HostPath() +
                                ", which answers \"version\"; allowed: " + kExtensionId + "\n"),
              std::string::npos)
        << plain.output;
    // The Firefox manifest lists the default Firefox ID.
    EXPECT_NE(plain.output.find("; allowed: drivesign@drivesign.org\n"), std::string::npos) << plain.output;

    const struct {
        const char* name;
        std::vector<std::string> ids;
        int exitStatus;
        std::vector<std::string> lines;
    } cases[] = {
        {"allowed ids",
         {kExtensionId, "drivesign@drivesign.org"},
         0,
         {"ok:      " + chromium + " allows " + kExtensionId + " to start the host",
          "ok:      " + firefox + " allows drivesign@drivesign.org to start the host"}},
        // The manifest of another extension looks healthy on its own; the
        // browser then reports the host as missing.
        {"another chromium id",
         {kOurChromiumId},
         1,
         {"problem: " + chromium + " does not allow " + kOurChromiumId,
          "fix: run drivesign install --extension-id " + kOurChromiumId + " (with --browser chromium"}},
        {"another firefox id",
         {kFirefoxId},
         1,
         {"problem: " + firefox + " does not allow " + kFirefoxId,
          "fix: run drivesign install --firefox-id " + kFirefoxId}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> arguments = {"doctor"};
        // Firefox IDs are passed through --extension-id as well; doctor checks each ID against the
        // browser family its shape fits.
        for (const std::string& id : row.ids) arguments.insert(arguments.end(), {"--extension-id", id});
        const ProgramRun run = Tool(arguments);
        EXPECT_EQ(run.exitStatus, row.exitStatus) << run.output;
        for (const std::string& line : row.lines) EXPECT_NE(run.output.find(line), std::string::npos) << run.output;
    }

    // With no Firefox manifest left, asking about a Firefox ID is a problem with status 1.
    ASSERT_EQ(Tool({"uninstall", "--browser", "firefox"}).exitStatus, 0);
    const ProgramRun noFirefox = Tool({"doctor", "--extension-id", "drivesign@drivesign.org"});
    EXPECT_EQ(noFirefox.exitStatus, 1);
    EXPECT_NE(noFirefox.output.find("problem: no Firefox manifest allows drivesign@drivesign.org"), std::string::npos)
        << noFirefox.output;

    // An ID of neither shape is a usage error, status 2, reported on standard error.
    const ProgramRun malformed = Tool({"doctor", "--extension-id", "not an id"});
    EXPECT_EQ(malformed.exitStatus, 2);
    EXPECT_NE(malformed.errors.find("'not an id' is neither a Chromium extension ID"), std::string::npos)
        << malformed.errors;
}

TEST_F(Registration, DoctorPassesAWorkingSetUpAndNamesWhatIsBroken) {
    const ProgramRun nothingInstalled = Tool({"doctor"});
    // With nothing installed, doctor fails with status 1.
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
    // Replaces the first occurrence of the host path in the valid manifest text, leaving the rest
    // as install wrote it.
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
        // A valid manifest but for one byte of Windows-1252, which no UTF-8 text holds.
        {"not UTF-8",
         R"({"name": "org.drivesign.host", "description": "J)"
         "\xE9"
         R"(s", "path": ")" +
             HostPath() + R"(", "type": "stdio", "allowed_origins": ["chrome-extension://)" + kExtensionId + R"(/"]})",
         "is not valid UTF-8, so browsers refuse it"},
        {"no origins",
         R"({"name": "org.drivesign.host", "path": ")" + HostPath() + R"(", "type": "stdio", "allowed_origins": []})",
         "\"allowed_origins\" is missing or empty"},
        {"another host name",
         R"({"name": "org.other", "path": ")" + HostPath() +
             R"(", "type": "stdio", "allowed_origins": ["chrome-extension://)" + kExtensionId + R"(/"]})",
         "\"name\" is not \"org.drivesign.host\""},
    };
    // Each row overwrites the whole manifest, so rows do not depend on one another. Every row must
    // yield status 1, a problem line naming the manifest and the reason, a fix line, and one
    // summary line on standard error.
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
