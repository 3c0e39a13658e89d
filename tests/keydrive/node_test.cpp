#include "keydrive/node.h"

#include <stdexcept>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace {

using Container::Node;
using Container::Object;

Object Integer(std::int32_t number) {
    Object value;
    value.SetInteger(number);
    return value;
}

Object String(std::string text) {
    Object value;
    value.SetString(std::move(text));
    return value;
}

Node Leaf(std::string name, std::string attributeText) {
    Node node(std::move(name));
    node.InsertAttribute("text", String(std::move(attributeText)));
    return node;
}

TEST(NodeTest, ConstructionGivesNameOnly) {
    const Node node("root");
    EXPECT_EQ(node.Name(), "root");
    EXPECT_TRUE(node.Attributes().empty());
    EXPECT_TRUE(node.Children().empty());
}

TEST(NodeTest, FirstInsertedValueWins) {
    Node node("n");
    const auto first = node.InsertAttribute("a", Integer(1));
    EXPECT_TRUE(first.second);
    const auto second = node.InsertAttribute("a", String("later"));
    EXPECT_FALSE(second.second);
    EXPECT_EQ(second.first, first.first);
    ASSERT_EQ(node.Attributes().size(), 1u);
    EXPECT_EQ(node.Attribute("a").GetType(), Object::Integer);
    EXPECT_EQ(node.Attribute("a").ToString(), "1");
}

TEST(NodeTest, NamesCompareByteForByte) {
    Node node("");
    node.InsertAttribute("Key", String("upper"));
    node.InsertAttribute("", String("empty"));
    node.InsertAttribute(std::string("k\0y", 3), String("zero"));
    EXPECT_EQ(node.FindAttribute("key"), nullptr);
    EXPECT_EQ(node.FindAttribute("k"), nullptr);
    ASSERT_NE(node.FindAttribute("Key"), nullptr);
    EXPECT_EQ(node.FindAttribute("Key")->ToString(), "upper");
    EXPECT_EQ(node.Attribute("").ToString(), "empty");
    EXPECT_EQ(node.Attribute(std::string("k\0y", 3)).ToString(), "zero");
    EXPECT_EQ(node.Name(), "");
}

TEST(NodeTest, AbsentAttributeThrowsOnlyFromAttribute) {
    const Node node("n");
    EXPECT_EQ(node.FindAttribute("crt"), nullptr);
    try {
        node.Attribute("crt");
        FAIL() << "no exception";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "invalid unordered_map<K, T> key");
    }
}

TEST(NodeTest, CopyIsDeepAndKeepsChildOrder) {
    Node original("top");
    original.InsertAttribute("crt", String("certificate"));
    Node firstX = Leaf("x", "first");
    firstX.AppendChild(Leaf("grandchild", "deep"));
    original.AppendChild(std::move(firstX));
    original.AppendChild(Leaf("x", "second"));
    original.AppendChild(Leaf("y", "third"));

    Node copy = original;
    copy.InsertAttribute("extra", Integer(1));
    copy.AppendChild(Leaf("z", "added"));

    ASSERT_EQ(original.Children().size(), 3u);
    EXPECT_EQ(original.Attributes().size(), 1u);
    ASSERT_EQ(copy.Children().size(), 4u);
    const char* names[] = {"x", "x", "y"};
    const char* texts[] = {"first", "second", "third"};
    for (std::size_t index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(copy.Children()[index].Name(), names[index]);
        EXPECT_EQ(copy.Children()[index].Attribute("text").ToString(), texts[index]);
        EXPECT_NE(&copy.Children()[index], &original.Children()[index]);
    }
    ASSERT_EQ(copy.Children()[0].Children().size(), 1u);
    EXPECT_EQ(copy.Children()[0].Children()[0].Attribute("text").ToString(), "deep");
}

TEST(NodeTest, CopyAssignmentReplacesNameAttributesAndChildren) {
    Node root("root");
    root.InsertAttribute("stale", Integer(0));
    Node parsed("top");
    parsed.InsertAttribute("crt", String("pem"));
    parsed.AppendChild(Node("child"));

    root = parsed;

    EXPECT_EQ(root.Name(), "top");
    EXPECT_EQ(root.FindAttribute("stale"), nullptr);
    EXPECT_EQ(root.Attribute("crt").ToString(), "pem");
    ASSERT_EQ(root.Children().size(), 1u);
    EXPECT_EQ(parsed.Name(), "top");
}

TEST(NodeTest, MoveLeavesSourceEmpty) {
    Node source = Leaf("source", "value");
    source.AppendChild(Node("child"));

    Node constructed(std::move(source));
    EXPECT_EQ(constructed.Name(), "source");
    EXPECT_EQ(constructed.Children().size(), 1u);
    EXPECT_EQ(source.Name(), "");
    EXPECT_TRUE(source.Attributes().empty());
    EXPECT_TRUE(source.Children().empty());

    Node assigned("target");
    assigned = std::move(constructed);
    EXPECT_EQ(assigned.Name(), "source");
    EXPECT_EQ(assigned.Attribute("text").ToString(), "value");
    EXPECT_EQ(constructed.Name(), "");
    EXPECT_TRUE(constructed.Attributes().empty());
    EXPECT_TRUE(constructed.Children().empty());
}

TEST(NodeTest, CopyAssigningFromOwnDescendantOrSelfIsSafe) {
    Node tree("top");
    Node child = Leaf("child", "kept");
    child.AppendChild(Node("grandchild"));
    tree.AppendChild(std::move(child));

    Node copyTarget = tree;
    copyTarget = copyTarget.Children()[0];
    EXPECT_EQ(copyTarget.Name(), "child");
    ASSERT_EQ(copyTarget.Children().size(), 1u);
    EXPECT_EQ(copyTarget.Children()[0].Name(), "grandchild");

    Node& alias = tree;
    tree = alias;
    EXPECT_EQ(tree.Name(), "top");
    ASSERT_EQ(tree.Children().size(), 1u);
}

}  // namespace
