#pragma once
// A removable key drive for the real host binary, staged in a private mount
// namespace of the test process: each drive is a tmpfs mount (a block device
// number of its own), and a small sysfs tree mounted over /sys/dev/block makes
// that device a removable USB disk with a serial. The host, started as a child
// of the test, sees exactly these drives and nothing else.

#include <string>
#include <vector>

#include "fake_sysfs.h"
#include "temp_dir.h"

class SimulatedDrives {
public:
    // Enters a private mount namespace (once per process) and hides the real
    // block devices. When that is impossible (not root, no namespaces),
    // Available() is false and WhyUnavailable() says why.
    SimulatedDrives();
    ~SimulatedDrives();
    SimulatedDrives(const SimulatedDrives&) = delete;
    SimulatedDrives& operator=(const SimulatedDrives&) = delete;

    bool Available() const { return whyUnavailable_.empty(); }
    const std::string& WhyUnavailable() const { return whyUnavailable_; }

    // Plugs in a new removable drive (lettered after the ones before it) whose
    // USB device reports serial; returns the drive's root folder.
    std::string Plug(const std::string& serial);

    // Removes the drive with that root folder.
    void Unplug(const std::string& root);

    // The key folder "..." of a drive, created when missing.
    static std::string KeyFolder(const std::string& root);

private:
    std::string whyUnavailable_;
    TempDir work_;
    std::vector<std::string> mounts_;
    int drivesPlugged_ = 0;
};

// True when the environment variable CI is set: there a test that cannot run
// fails rather than skips, so a green run means the tests did run.
bool RunningUnderCi();

// Skips the current test because of why; fails it under CI.
#define SKIP_OR_FAIL_UNDER_CI(why)                                   \
    if (RunningUnderCi()) FAIL() << "cannot run under CI: " << (why); \
    else GTEST_SKIP() << (why)

// Skips the current test when the drives cannot be simulated here (fails it under CI).
#define SKIP_WITHOUT_SIMULATED_DRIVES(drives) \
    if ((drives).Available()) {                \
    } else                                     \
        SKIP_OR_FAIL_UNDER_CI("removable drives cannot be simulated here: " + (drives).WhyUnavailable())
