/*
 * Keeps one container tree node: its name, an attribute map where the first value stored under a
 * name wins, and ordered children. Lookups go straight to the unordered map, and children are
 * moved in so appending never copies a subtree.
 */
#include "keydrive/node.h"

#include <type_traits>

namespace Container {

// Growing the children vector must move nodes, not copy whole subtrees.
static_assert(std::is_nothrow_move_constructible_v<Node>);

Node::Node(std::string nodeName) : name(std::move(nodeName)) {}

std::pair<Node::AttributeMap::const_iterator, bool> Node::InsertAttribute(std::string attributeName, Object value) {
    return attributes.emplace(std::move(attributeName), std::move(value));
}

const Object* Node::FindAttribute(const std::string& attributeName) const {
    const auto found = attributes.find(attributeName);
    return found == attributes.end() ? nullptr : &found->second;
}

void Node::AppendChild(Node&& child) { children.push_back(std::move(child)); }

}  // namespace Container
