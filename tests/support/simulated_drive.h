#pragma once
// A removable key drive for the real host binary, staged in a private mount
// namespace of the test process: each drive is a file system mounted for the
// test (a tmpfs, or a real NTFS image through ntfs-3g), and a small sysfs
// tree mounted over /sys/devices and /sys/dev/block makes its device a
// partition of a removable USB disk with a serial. The host, started as a
// child of the test, sees exactly these drives and nothing else.

#include <map>
#include <string>
#include <vector>

#include "fake_sysfs.h"
#include "temp_dir.h"

class SimulatedDrives {
public:
    // How the drive's file system shows in the mount table.
    enum class Mounting {
        Partition,     // mounted from the stick's partition itself
        DeviceMapper,  // from a device-mapper device on the partition (an unlocked encrypted stick)
        SourceNode,    // with an anonymous device number, the partition named only by the mount
                       // source, a block device node (a FUSE file system run by a user)
    };

    // Enters a private mount namespace (once per process) and hides the real
    // devices. When that is impossible (not root, no namespaces),
    // Available() is false and WhyUnavailable() says why.
    SimulatedDrives();
    ~SimulatedDrives();
    SimulatedDrives(const SimulatedDrives&) = delete;
    SimulatedDrives& operator=(const SimulatedDrives&) = delete;

    bool Available() const { return whyUnavailable_.empty(); }
    const std::string& WhyUnavailable() const { return whyUnavailable_; }

    // Plugs in a new removable drive (lettered after the ones before it) whose
    // USB device reports serial; returns the drive's root folder.
    std::string Plug(const std::string& serial, Mounting mounting = Mounting::Partition);

    // Plugs in a drive that is a real NTFS file system (mkntfs) on a loop
    // device, mounted with ntfs-3g as a fuseblk file system; returns its root
    // folder, or the empty text with the reason in why when this machine
    // cannot (no ntfs-3g, FUSE or loop devices).
    std::string PlugNtfs(const std::string& serial, std::string& why);

    // Removes the drive with that root folder.
    void Unplug(const std::string& root);

    // The key folder "..." of a drive, created when missing.
    static std::string KeyFolder(const std::string& root);

private:
    // Adds the sysfs of a removable USB disk with a partition and links
    // device, or a device-mapper device on that partition, to it.
    void AddStick(const std::string& name, const std::string& serial, const std::string& device, bool deviceMapper);

    std::string whyUnavailable_;
    TempDir work_;
    std::vector<std::string> mounts_;
    std::vector<std::string> loopDevices_;
    std::map<std::string, std::string> linkedDevices_;  // root folder -> "MAJ:MIN" linked for it
    int drivesPlugged_ = 0;
};

// True when the environment variable CI is set: there a test that cannot run
// fails rather than skips, so a green run means the tests did run.
bool RunningUnderCi();

// Skips the current test because of why; fails it under CI.
#define SKIP_OR_FAIL_UNDER_CI(why)                  \
    if (RunningUnderCi())                           \
        FAIL() << "cannot run under CI: " << (why); \
    else                                            \
        GTEST_SKIP() << (why)

// Skips the current test when the drives cannot be simulated here (fails it under CI).
#define SKIP_WITHOUT_SIMULATED_DRIVES(drives) \
    if ((drives).Available()) {               \
    } else                                    \
        SKIP_OR_FAIL_UNDER_CI("removable drives cannot be simulated here: " + (drives).WhyUnavailable())
