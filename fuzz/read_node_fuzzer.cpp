// Container plaintexts into Container::ReadNode. A tree that reads must be
// written back by WriteNode into bytes that read as the same tree.

#include <cstdint>
#include <optional>

#include "keydrive/tree_format.h"
#include "fuzz_fixtures.h"

namespace {

// Names and counts are compared first. Attributes are then matched by name lookup, so their order
// does not matter, and each must agree in type and ToString text. Children are compared
// recursively and in order.
bool SameTree(const Container::Node& left, const Container::Node& right) {
    if (left.Name() != right.Name() || left.Attributes().size() != right.Attributes().size() ||
        left.Children().size() != right.Children().size()) {
        return false;
    }
    for (const auto& [name, value] : left.Attributes()) {
        const Container::Object* other = right.FindAttribute(name);
        if (other == nullptr || other->GetType() != value.GetType() || other->ToString() != value.ToString())
            return false;
    }
    for (std::size_t index = 0; index < left.Children().size(); ++index) {
        if (!SameTree(left.Children()[index], right.Children()[index])) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Base::ByteReader input(data, size);
    std::optional<Container::Node> tree;
    try {
        tree = Container::ReadNode(input);
    } catch (const Container::MalformedPlaintext&) {
        return 0;
    }
    // Remaining can exceed size only if the cursor ran past the end of its input.
    if (input.Remaining() > size) FuzzFixtures::Broken("the reader moved outside its input");

    const Base::SecureBytes written = Container::WriteNode(*tree);
    Base::ByteReader again(written.data(), written.size());
    // There is no catch here: a MalformedPlaintext from rereading WriteNode's own output escapes
    // and crashes the fuzzer, which counts as a failure.
    const Container::Node reread = Container::ReadNode(again);
    // The rewritten bytes must be taken up by exactly one tree, with nothing left over.
    if (again.Remaining() != 0) FuzzFixtures::Broken("a written tree leaves bytes unread");
    if (!SameTree(*tree, reread)) FuzzFixtures::Broken("a written tree reads back differently");
    return 0;
}
