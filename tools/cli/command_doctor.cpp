/*
 * Implements "doctor", which lists findings about the browser set-up and the drives and exits 1
 * when any finding is a problem. Diagnose checks the browser side for the given extension IDs and
 * profile folder. DriveFindings checks the removable drives, and also the container when a
 * password was supplied. Each finding is printed with its verdict label and any suggested fix.
 */
#include <cstdio>
#include <optional>

#include "cli/commands.h"
#include "common/output.h"
#include "provisioning/drive_findings.h"
#include "registration/doctor.h"

namespace Tool {
namespace {

const char* Label(Finding::Verdict verdict) {
    // Every enumerator returns here. The empty string after the switch is reached only for a value
    // outside the enum.
    switch (verdict) {
        case Finding::Verdict::Ok: return "ok";
        case Finding::Verdict::Note: return "note";
        case Finding::Verdict::Warning: return "warning";
        case Finding::Verdict::Problem: return "problem";
    }
    return "";
}

int RunDoctor(const Options& options) {
    // Doctor never asks: the password comes from a file or standard input, or not at all.
    std::optional<Base::SecureBytes> password;
    if (options.Has("password-file") || options.Has("password-stdin")) {
        // The guard above means the source here is a file or standard input, so the empty prompt
        // is never used to ask.
        password = ReadPassword(PasswordSourceFrom(options), "", false);
    }
    std::vector<Finding> findings =
        Diagnose(options.Values("extension-id"), options.Value("user-data-dir").value_or(""));
    // Without a password DriveFindings gets nullptr and skips whatever needs the container opened.
    const std::vector<Finding> driveFindings = DriveFindings(password ? &*password : nullptr);
    findings.insert(findings.end(), driveFindings.begin(), driveFindings.end());
    bool broken = false;
    for (const Finding& finding : findings) {
        Print("%-8s %s\n", (std::string(Label(finding.verdict)) + ":").c_str(), finding.text.c_str());
        if (!finding.fix.empty()) Print("         fix: %s\n", finding.fix.c_str());
        // One Problem is enough to mark the set-up broken; Note and Warning findings leave the
        // exit status at 0.
        broken = broken || finding.verdict == Finding::Verdict::Problem;
    }
    if (broken) {
        // Standard output is flushed first so the summary on standard error appears after the
        // findings it refers to.
        std::fflush(stdout);
        PrintError("drivesign doctor: the set-up is broken; see the problems above\n");
    }
    return broken ? 1 : 0;
}

}  // namespace

Command DoctorCommand() {
    std::vector<OptionDefinition> options = {
        {"extension-id", "ID", "a Chromium extension ID or Firefox add-on ID that must be allowed (repeatable)", true}};
    // On platforms where UserDataDirOptions is empty, the option, its usage text and its help
    // sentence are all left out.
    const std::vector<OptionDefinition> profile = UserDataDirOptions();
    options.insert(options.end(), profile.begin(), profile.end());
    for (const OptionDefinition& option : PasswordOptions()) options.push_back(option);
    return {"doctor",
            "find out why a page cannot reach the host",
            "drivesign doctor [--extension-id ID...]" + std::string(profile.empty() ? "" : " [--user-data-dir DIR]") +
                " [--password-file FILE | --password-stdin]",
            "Checks what usually goes wrong when a page says the signing host is unavailable: the browser\n"
            "manifests (present, valid, pointing at a host that runs and answers \"version\", and the\n"
            "extensions each allows), the removable drives and the key container. Given --extension-id,\n"
            "it also checks that the manifests of that ID's browser family allow it" +
                std::string(profile.empty()
                                ? ""
                                : "; given --user-data-dir,\nthe manifest in that Chromium-family profile folder") +
                ".\nGiven the key container's password with --password-file or --password-stdin (doctor never asks\n"
                "for it), it opens the container as the host would and says whether the key awaits its certificate\n"
                "(see drivesign new-key) and when the certificate expires.\n"
                "Exits with status 1 when something is broken.\n",
            options,
            RunDoctor};
}

}  // namespace Tool
