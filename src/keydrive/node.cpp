#include "keydrive/node.h"

#include <stdexcept>
#include <type_traits>

namespace Container {

// Growing the children vector must move nodes, not copy whole subtrees.
static_assert(std::is_nothrow_move_constructible_v<Node>);

Node::Node(std::string nodeName) : name(std::move(nodeName)) {}

Node& Node::operator=(const Node& other) {
    return *this = Node(other);
}

Node::Node(Node&& other) noexcept
    : attributes(std::move(other.attributes)),
      name(std::move(other.name)),
      children(std::move(other.children)) {
    other.attributes.clear();
    other.name.clear();
    other.children.clear();
}

Node& Node::operator=(Node&& other) noexcept {
    Node taken(std::move(other));
    attributes.swap(taken.attributes);
    name.swap(taken.name);
    children.swap(taken.children);
    return *this;
}

std::pair<Node::AttributeMap::const_iterator, bool> Node::InsertAttribute(
    std::string attributeName, Object value) {
    return attributes.try_emplace(std::move(attributeName), std::move(value));
}

const Object* Node::FindAttribute(const std::string& attributeName) const {
    const auto found = attributes.find(attributeName);
    return found == attributes.end() ? nullptr : &found->second;
}

const Object& Node::Attribute(const std::string& attributeName) const {
    const Object* value = FindAttribute(attributeName);
    if (value == nullptr) throw std::out_of_range("invalid unordered_map<K, T> key");
    return *value;
}

void Node::AppendChild(Node&& child) {
    children.push_back(std::move(child));
}

}  // namespace Container
