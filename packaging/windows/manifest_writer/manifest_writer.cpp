// Writes what the Windows packages install for the browsers into FOLDER:
// each browser's native messaging manifest, as drivesign install writes it
// beside the host, and manifests.wxi, the WiX include whose components
// install those files (found beside the package source) beside the host and
// name them in each browser's registry key under the root $(var.RegistryRoot),
// and installer_key.wxi, which defines the key where the package keeps what
// drivesign reads of it (InstallerKey, InstallFolderValue).
//
// The manifests name the host by its file name alone: on Windows browsers
// take a relative "path" from the manifest's folder, so one static file
// serves every folder the package is installed to.
//
//   manifest_writer FOLDER

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/browsers.h"
#include "registration/manifest_text.h"

namespace {

// The file name drivesign install gives browser's manifest on Windows.
std::string ManifestFileName(const Platform::Browser& browser) {
    return std::string(Tool::kHostName) + "." + browser.name + ".json";
}

std::string ComponentText(const Platform::Browser& browser) {
    const std::string id = std::string("Manifest_") + browser.name;
    const std::string file = ManifestFileName(browser);
    // Laid out as the XML it writes.
    // clang-format off
    return "    <Component Id=\"" + id + "\" Guid=\"*\" Win64=\"yes\">\n"
           "      <File Id=\"" + id + "\" Name=\"" + file + "\" Source=\"" + file + "\" KeyPath=\"yes\"/>\n"
           "      <RegistryValue Root=\"$(var.RegistryRoot)\" Key=\"" + browser.windowsKey + "\\" + Tool::kHostName +
           "\" Type=\"string\" Value=\"[#" + id + "]\"/>\n"
           "    </Component>\n";
    // clang-format on
}

bool WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    file.close();
    if (file) return true;
    std::fprintf(stderr, "manifest_writer: cannot write %s\n", path.string().c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: manifest_writer FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    const std::string host = std::string(Tool::kHostProgramName) + ".exe";
    std::string include =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<!-- Made by manifest_writer: the browsers' manifests beside the host and their registry keys. -->\n"
        "<Include>\n"
        "  <Fragment>\n"
        "  <ComponentGroup Id=\"Manifests\" Directory=\"HostFolder\">\n";
    for (const Platform::Browser& browser : Platform::kBrowsers) {
        const std::string manifest = Tool::ManifestText(browser, host, {Tool::OurExtensionId(browser)});
        if (!WriteFile(folder / ManifestFileName(browser), manifest)) return 1;
        include += ComponentText(browser);
    }
    include += "  </ComponentGroup>\n  </Fragment>\n</Include>\n";
    // clang-format off
    const std::string installerKey =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<!-- Made by manifest_writer: where the package keeps what drivesign reads of it. -->\n"
        "<Include>\n"
        "  <?define InstallerKey = " + std::string(Platform::kInstallerRegistryKey) + " ?>\n"
        "  <?define InstallFolderValue = " + std::string(Platform::kInstallFolderValue) + " ?>\n"
        "</Include>\n";
    // clang-format on
    return WriteFile(folder / "manifests.wxi", include) && WriteFile(folder / "installer_key.wxi", installerKey) ? 0
                                                                                                                 : 1;
}
