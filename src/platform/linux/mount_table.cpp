#include "platform/linux/mount_table.h"

#include <string_view>

#include "platform/regular_file.h"

namespace Platform {
namespace {

// Fields 0 to 5 are fixed: ID, parent ID, device, root, mount point and options.
constexpr std::size_t kFirstOptionalField = 6;

// Far more than the mount table of any real system; a bound all the same.
constexpr std::size_t kMaxMountTableBytes = std::size_t{16} * 1024 * 1024;

bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

std::string DecodeOctalEscapes(std::string_view field) {
    std::string decoded;
    decoded.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && IsOctalDigit(field[i + 1]) && IsOctalDigit(field[i + 2]) &&
            IsOctalDigit(field[i + 3])) {
            const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            decoded.push_back(static_cast<char>(value));
            i += 3;
        } else {
            decoded.push_back(field[i]);
        }
    }
    return decoded;
}

// The fields of a line, as views into it: the table is parsed in every
// request that looks for a drive, and only a few fields of each line are kept.
void SplitFields(std::string_view line, std::vector<std::string_view>& fields) {
    fields.clear();
    for (;;) {
        const std::size_t end = line.find(' ');
        fields.push_back(line.substr(0, end));
        if (end == std::string_view::npos) return;
        line.remove_prefix(end + 1);
    }
}

}  // namespace

std::vector<MountEntry> ParseMountInfo(const std::string& text) {
    std::vector<MountEntry> entries;
    std::vector<std::string_view> fields;
    const std::string_view table = text;
    for (std::size_t start = 0; start < table.size();) {
        std::size_t end = table.find('\n', start);
        if (end == std::string_view::npos) end = table.size();
        SplitFields(table.substr(start, end - start), fields);
        start = end + 1;
        if (fields.size() < 5) continue;
        MountEntry entry{
            std::string(fields[2]), DecodeOctalEscapes(fields[3]), DecodeOctalEscapes(fields[4]), "", "", ""};
        // Optional fields end at "-"; the type, the source and the options follow.
        std::size_t separator = kFirstOptionalField;
        while (separator < fields.size() && fields[separator] != "-") ++separator;
        if (separator + 1 < fields.size()) entry.fileSystem = fields[separator + 1];
        if (separator + 2 < fields.size()) entry.source = DecodeOctalEscapes(fields[separator + 2]);
        if (separator + 3 < fields.size()) entry.superOptions = fields[separator + 3];
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Plain reads rather than a file stream: streams would bring the C++ locale
// machinery into the host and set it up in every request that looks for a
// drive.
std::vector<MountEntry> ReadMountTable(const std::string& path) {
    const std::optional<Base::SecureBytes> text = ReadRegularFile(path, kMaxMountTableBytes);
    if (!text) return {};
    return ParseMountInfo(std::string(text->begin(), text->end()));
}

}  // namespace Platform
