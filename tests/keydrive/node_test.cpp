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
    EXPECT_EQ(node.Attributes().at("a").GetType(), Object::Integer);
    EXPECT_EQ(node.Attributes().at("a").ToString(), "1");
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
    EXPECT_EQ(node.Attributes().at("").ToString(), "empty");
    EXPECT_EQ(node.Attributes().at(std::string("k\0y", 3)).ToString(), "zero");
    EXPECT_EQ(node.Name(), "");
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
        EXPECT_EQ(copy.Children()[index].Attributes().at("text").ToString(), texts[index]);
        EXPECT_NE(&copy.Children()[index], &original.Children()[index]);
    }
    ASSERT_EQ(copy.Children()[0].Children().size(), 1u);
    EXPECT_EQ(copy.Children()[0].Children()[0].Attributes().at("text").ToString(), "deep");
}

}  // namespace
