#pragma once
// One node of a container's tree: a name, attributes by name and ordered
// children, all held by value. Copies are deep; nodes share nothing.

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "keydrive/object.h"

namespace Container {

class Node {
public:
    using AttributeMap = std::unordered_map<std::string, Object>;

    // A node with the given name, no attributes and no children.
    explicit Node(std::string nodeName);

    // Copies are deep: attributes, name and every descendant, children in
    // order. Moves take over all three.

    // Stores (attributeName, value) when the name is absent and returns the
    // new entry with true; when it is present changes nothing (the first
    // value wins) and returns the existing entry with false.
    std::pair<AttributeMap::const_iterator, bool> InsertAttribute(std::string attributeName, Object value);

    // Returns the value stored under attributeName (compared byte for byte),
    // or nullptr when there is none. The pointer is valid until the node changes.
    const Object* FindAttribute(const std::string& attributeName) const;

    // Moves child to the end of the children.
    void AppendChild(Node&& child);

    const std::string& Name() const noexcept { return name; }
    const AttributeMap& Attributes() const noexcept { return attributes; }
    const std::vector<Node>& Children() const noexcept { return children; }

private:
    AttributeMap attributes;
    std::string name;
    std::vector<Node> children;
};

}  // namespace Container
