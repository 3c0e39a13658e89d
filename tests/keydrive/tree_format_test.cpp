#include "keydrive/tree_format.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using Base::ByteReader;
using Container::MalformedPlaintext;
using Container::Node;
using Container::Object;
using Container::ReadNode;
using Container::WriteNode;

// Spells out plaintext bytes field by field, independently of WriteNode.
class Bytes {
public:
    Bytes& Int32(std::int32_t value) {
        const auto bits = static_cast<std::uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8) data.push_back(static_cast<unsigned char>(bits >> shift));
        return *this;
    }
    Bytes& Byte(unsigned char value) {
        data.push_back(value);
        return *this;
    }
    Bytes& Raw(std::initializer_list<unsigned char> values) {
        data.insert(data.end(), values);
        return *this;
    }
    // A counted string: length, then the bytes.
    Bytes& Text(const std::string& text) {
        Int32(static_cast<std::int32_t>(text.size()));
        data.insert(data.end(), text.begin(), text.end());
        return *this;
    }
    // A node header: name and attribute count.
    Bytes& NodeStart(const std::string& name, std::int32_t attributeCount) { return Text(name).Int32(attributeCount); }
    std::vector<unsigned char> data;
};

Node Read(const std::vector<unsigned char>& bytes) {
    ByteReader reader(bytes.data(), bytes.size());
    return ReadNode(reader);
}

std::vector<unsigned char> Plain(const Base::SecureBytes& bytes) {
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

Object Value(Object::Type type, const std::string& text = "") {
    Object value;
    switch (type) {
        case Object::String: value.SetString(text); break;
        case Object::Boolean: value.SetBoolean(text == "1"); break;
        case Object::Double: value.SetDouble(std::stod(text)); break;
        case Object::Integer: value.SetInteger(std::stoi(text)); break;
        case Object::None: break;
    }
    return value;
}

void ExpectSameTree(const Node& expected, const Node& actual) {
    SCOPED_TRACE("node " + expected.Name());
    EXPECT_EQ(actual.Name(), expected.Name());
    ASSERT_EQ(actual.Attributes().size(), expected.Attributes().size());
    for (const auto& [name, value] : expected.Attributes()) {
        SCOPED_TRACE("attribute " + name);
        const Object* found = actual.FindAttribute(name);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->GetType(), value.GetType());
        EXPECT_EQ(found->ToString(), value.ToString());
    }
    ASSERT_EQ(actual.Children().size(), expected.Children().size());
    for (std::size_t index = 0; index < expected.Children().size(); ++index) {
        ExpectSameTree(expected.Children()[index], actual.Children()[index]);
    }
}

// The documented 53-byte example: "root" with String "crt" = AB, Integer
// "n" = 5, and one empty child "c".
const std::vector<unsigned char> kWorkedExample = {
    0x04, 0x00, 0x00, 0x00, 0x72, 0x6F, 0x6F, 0x74,  // name root
    0x02, 0x00, 0x00, 0x00,                          // 2 attributes
    0x03, 0x00, 0x00, 0x00, 0x63, 0x72, 0x74,        // name crt
    0x01, 0x02, 0x00, 0x00, 0x00, 0x41, 0x42,        // String AB
    0x01, 0x00, 0x00, 0x00, 0x6E,                    // name n
    0x06, 0x05, 0x00, 0x00, 0x00,                    // Integer 5
    0x01, 0x00, 0x00, 0x00,                          // 1 child
    0x01, 0x00, 0x00, 0x00, 0x63,                    // name c
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // no attributes, no children
};

Node WorkedExampleTree() {
    Node root("root");
    root.InsertAttribute("crt", Value(Object::String, "AB"));
    root.InsertAttribute("n", Value(Object::Integer, "5"));
    root.AppendChild(Node("c"));
    return root;
}

TEST(TreeFormatTest, WorkedExampleReads) {
    ASSERT_EQ(kWorkedExample.size(), 53u);
    ExpectSameTree(WorkedExampleTree(), Read(kWorkedExample));
}

TEST(TreeFormatTest, WorkedExampleWritesExactBytes) {
    EXPECT_EQ(Plain(WriteNode(WorkedExampleTree())), kWorkedExample);
}

TEST(TreeFormatTest, ReaderStopsRightAfterTheTopNode) {
    std::vector<unsigned char> bytes = kWorkedExample;
    bytes.insert(bytes.end(), {0xDE, 0xAD, 0xBE});
    ByteReader reader(bytes.data(), bytes.size());
    ExpectSameTree(WorkedExampleTree(), ReadNode(reader));
    EXPECT_EQ(reader.Remaining(), 3u);
}

TEST(TreeFormatTest, EmptyNodeOccupiesNamePlusTwoCounts) {
    const std::vector<unsigned char> bytes = Bytes().NodeStart("abc", 0).Int32(0).Int32(99).data;
    ByteReader reader(bytes.data(), bytes.size());
    ReadNode(reader);
    EXPECT_EQ(reader.Remaining(), 4u);
}

// Inputs the format accepts, with the attribute "v" each should give.
TEST(TreeFormatTest, ReadsEveryPayloadKind) {
    struct Case {
        const char* description;
        std::vector<unsigned char> bytes;
        Object::Type type;
        std::string text;
    };
    const auto withAttribute = [](unsigned char type, std::initializer_list<unsigned char> payload) {
        return Bytes().NodeStart("t", 1).Text("v").Byte(type).Raw(payload).Int32(0).data;
    };
    const Case cases[] = {
        {"string", withAttribute(1, {2, 0, 0, 0, 'h', 'i'}), Object::String, "hi"},
        {"empty string", withAttribute(1, {0, 0, 0, 0}), Object::String, ""},
        {"boolean 0x00", withAttribute(2, {0x00}), Object::Boolean, "0"},
        {"boolean 0x02 is true", withAttribute(2, {0x02}), Object::Boolean, "1"},
        {"boolean 0xFF is true", withAttribute(2, {0xFF}), Object::Boolean, "1"},
        {"double 1.5", withAttribute(5, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}), Object::Double, "1.500000"},
        {"double -0.0", withAttribute(5, {0, 0, 0, 0, 0, 0, 0, 0x80}), Object::Double, "-0.000000"},
        {"integer -1", withAttribute(6, {0xFF, 0xFF, 0xFF, 0xFF}), Object::Integer, "-1"},
        {"integer min", withAttribute(6, {0, 0, 0, 0x80}), Object::Integer, "-2147483648"},
        {"type 0 is None", withAttribute(0, {}), Object::None, ""},
        // The byte after an unknown type starts the next field (here the child count).
        {"type 3 is None", withAttribute(3, {}), Object::None, ""},
        {"type 255 is None", withAttribute(255, {}), Object::None, ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.description);
        ByteReader reader(row.bytes.data(), row.bytes.size());
        const Node node = ReadNode(reader);
        EXPECT_EQ(reader.Remaining(), 0u);
        EXPECT_TRUE(node.Children().empty());
        const Object& value = node.Attributes().at("v");
        EXPECT_EQ(value.GetType(), row.type);
        EXPECT_EQ(value.ToString(), row.text);
    }
}

TEST(TreeFormatTest, DuplicateAttributeKeepsFirstAndConsumesBoth) {
    const Node node = Read(Bytes()
                               .NodeStart("t", 3)
                               .Text("crt")
                               .Byte(1)
                               .Text("pem")
                               .Text("crt")
                               .Byte(6)
                               .Int32(7)
                               .Text("after")
                               .Byte(2)
                               .Byte(1)
                               .Int32(1)
                               .NodeStart("child", 0)
                               .Int32(0)
                               .data);
    EXPECT_EQ(node.Attributes().at("crt").GetType(), Object::String);
    EXPECT_EQ(node.Attributes().at("crt").ToString(), "pem");
    EXPECT_EQ(node.Attributes().at("after").ToString(), "1");
    ASSERT_EQ(node.Children().size(), 1u);
    EXPECT_EQ(node.Children()[0].Name(), "child");
}

// Builds a chain of nested nodes, each the only child of the one before.
std::vector<unsigned char> Chain(int depth) {
    Bytes bytes;
    for (int level = 1; level <= depth; ++level) bytes.NodeStart("n", 0).Int32(level < depth ? 1 : 0);
    return bytes.data;
}

TEST(TreeFormatTest, MalformedAndBorderlineInputs) {
    struct Case {
        const char* description;
        std::vector<unsigned char> bytes;
        const char* error;  // nullptr: reads fine
    };
    const std::int32_t kHugeCount = std::numeric_limits<std::int32_t>::max();
    const Case cases[] = {
        {"empty input", {}, "ends inside the node name"},
        {"node name length cut", {4, 0}, "ends inside the node name"},
        {"node name bytes cut", Bytes().Int32(4).Raw({'r', 'o'}).data, "ends inside the node name"},
        {"negative node name length", Bytes().Int32(-1).data, "negative length of the node name"},
        {"attribute count cut", Bytes().Text("n").Raw({1, 0}).data, "ends inside the attribute count"},
        {"attribute name cut", Bytes().NodeStart("n", 1).Int32(9).Raw({'a'}).data, "ends inside the attribute name"},
        {"attribute type missing", Bytes().NodeStart("n", 1).Text("abcd").data, "ends inside the attribute type"},
        {"string value length cut", Bytes().NodeStart("n", 1).Text("abc").Byte(1).Raw({2, 0}).data,
         "ends inside the string value"},
        {"string value bytes cut", Bytes().NodeStart("n", 1).Text("a").Byte(1).Int32(40).Raw({'x'}).Int32(0).data,
         "ends inside the string value"},
        {"negative string value length", Bytes().NodeStart("n", 1).Text("a").Byte(1).Int32(-5).Int32(0).data,
         "negative length of the string value"},
        {"boolean value missing", Bytes().NodeStart("n", 1).Text("abcd").Byte(2).data, "ends inside the boolean value"},
        {"double value cut", Bytes().NodeStart("n", 1).Text("a").Byte(5).Raw({0, 0, 0, 0, 0, 0, 0}).data,
         "ends inside the double value"},
        {"integer value cut", Bytes().NodeStart("n", 1).Text("abcd").Byte(6).Raw({1, 0, 0}).data,
         "ends inside the integer value"},
        {"child count missing", Bytes().NodeStart("n", 0).data, "ends inside the child count"},
        {"second child missing", Bytes().NodeStart("n", 0).Int32(2).NodeStart("c", 0).Int32(0).data,
         "child count exceeds"},
        {"child cut", Bytes().NodeStart("n", 0).Int32(1).NodeStart("child", 0).Raw({0, 0, 0}).data,
         "ends inside the child count"},
        // Counts of -1 and 0 are empty lists, not errors.
        {"attribute count -1", Bytes().NodeStart("n", -1).Int32(0).data, nullptr},
        {"child count -1", Bytes().NodeStart("n", 0).Int32(-1).data, nullptr},
        {"lowest counts", Bytes().NodeStart("n", std::numeric_limits<std::int32_t>::min()).Int32(0).data, nullptr},
        // Counts are checked against the smallest possible items, not more.
        {"smallest attributes", Bytes().NodeStart("n", 2).Text("").Byte(0).Text("").Byte(0).Int32(0).data, nullptr},
        {"smallest children",
         Bytes().NodeStart("n", 0).Int32(2).NodeStart("", 0).Int32(0).NodeStart("", 0).Int32(0).data, nullptr},
        // Huge counts over a few bytes fail before anything is looped over.
        {"huge attribute count", Bytes().NodeStart("n", kHugeCount).Text("a").Byte(0).Int32(0).data,
         "attribute count exceeds what the remaining bytes can hold"},
        {"huge child count", Bytes().NodeStart("n", 0).Int32(kHugeCount).NodeStart("c", 0).Int32(0).data,
         "child count exceeds what the remaining bytes can hold"},
        {"deepest nesting allowed", Chain(64), nullptr},
        {"one level too deep", Chain(65), "nested deeper than 64 levels"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.description);
        if (row.error == nullptr) {
            EXPECT_NO_THROW(Read(row.bytes));
            continue;
        }
        try {
            Read(row.bytes);
            ADD_FAILURE() << "no exception";
        } catch (const MalformedPlaintext& error) {
            EXPECT_THAT(error.what(), testing::HasSubstr(row.error));
        }
    }
}

// A tree with every value kind, empty names, equal child names and depth.
Node EveryKindTree() {
    Node top("");
    top.InsertAttribute("", Value(Object::String, ""));
    top.InsertAttribute("crt", Value(Object::String, std::string("-----BEGIN\0\xff\n", 13)));
    top.InsertAttribute("flag", Value(Object::Boolean, "1"));
    top.InsertAttribute("off", Value(Object::Boolean, "0"));
    top.InsertAttribute("ratio", Value(Object::Double, "-2.5"));
    top.InsertAttribute("big", Value(Object::Double, "1e20"));
    top.InsertAttribute("count", Value(Object::Integer, "-2147483648"));
    top.InsertAttribute("none", Value(Object::None));
    Node first("x");
    first.InsertAttribute("text", Value(Object::String, "first"));
    Node grandchild("x");
    grandchild.InsertAttribute("max", Value(Object::Integer, "2147483647"));
    first.AppendChild(std::move(grandchild));
    top.AppendChild(std::move(first));
    top.AppendChild(Node("x"));
    top.AppendChild(Node(""));
    return top;
}

TEST(TreeFormatTest, WriterAndReaderRoundTrip) {
    const Node tree = EveryKindTree();
    const Base::SecureBytes written = WriteNode(tree);
    ByteReader reader(written.data(), written.size());
    const Node read = ReadNode(reader);
    EXPECT_EQ(reader.Remaining(), 0u);
    ExpectSameTree(tree, read);
    EXPECT_EQ(WriteNode(read), written);
}

TEST(TreeFormatTest, NoneIsWrittenAsTypeZeroWithoutPayload) {
    Node node("n");
    node.InsertAttribute("a", Object());
    EXPECT_EQ(Plain(WriteNode(node)), Bytes().NodeStart("n", 1).Text("a").Byte(0).Int32(0).data);
}

TEST(TreeFormatTest, DoubleTextSurvivesWriteAndRead) {
    const double cases[] = {0.1,
                            -0.0,
                            1e-7,
                            0.0000015,
                            123456.7890125,
                            4294967296.0000004,
                            9007199254740993.0,
                            1e300,
                            -1.0 / 3.0,
                            std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::infinity(),
                            std::nan("")};
    for (const double number : cases) {
        Object value;
        value.SetDouble(number);
        SCOPED_TRACE(value.ToString());
        Node node("n");
        node.InsertAttribute("d", value);
        const Base::SecureBytes written = WriteNode(node);
        ByteReader reader(written.data(), written.size());
        EXPECT_EQ(ReadNode(reader).Attributes().at("d").ToString(), value.ToString());
    }
}

TEST(TreeFormatTest, EveryTruncationIsRejected) {
    const Base::SecureBytes written = WriteNode(EveryKindTree());
    for (std::size_t length = 0; length < written.size(); ++length) {
        SCOPED_TRACE(length);
        ByteReader reader(written.data(), length);
        EXPECT_THROW(ReadNode(reader), MalformedPlaintext);
    }
}

}  // namespace
