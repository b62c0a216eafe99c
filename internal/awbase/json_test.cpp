/*
 * Pins down the loose JSON readers with tables and literal inputs: integer and float reading,
 * truthiness, decoding into a map or an ordered member list, and encoding back to text. Input
 * reaches the decoders as a borrowed byte span, while number values can also be built straight
 * from text, so the value functions are tested without a decoder in between. A decoded number
 * travels as its source text and is interpreted when ParseNum, Num or Truthy is asked about it.
 * Many error messages are compared whole, so rewording one breaks these tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "awbase/awbase.h"

namespace polycart::awbase {
namespace {

// The span borrows the storage of s. Passing a temporary works within one full expression, as in
// Object(bytes("null")), but a span kept in a variable would outlive such a string.
std::span<const uint8_t> bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// The text is not checked here, so a test can hold a number that JSON grammar forbids, such as
// 0x10.
Value num(const char* text) { return JsonNumber{text}; }

// The prefix selects the base and outer spaces are dropped. A bare leading zero means octal, so
// 010 is 8, and an underscore may follow the prefix: 0X_1f is 1*16+15 = 31. INT64_MIN has a
// magnitude one above INT64_MAX, so parsing the digits as a signed value and negating afterwards
// would lose it.
TEST(ParseNum, Texts) {
  struct Case {
    const char* in;
    int64_t want;
  } cases[] = {
      {" 0x1F ", 31},
      {"010", 8},
      {"1_000", 1000},
      {"0", 0},
      {"-0x10", -16},
      {"+7", 7},
      {"0b101", 5},
      {"0o17", 15},
      {"0O17", 15},
      {"0X_1f", 31},
      {"0_10", 8},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775807", INT64_MAX},
  };
  for (const Case& c : cases) {
    auto r = ParseNum(Value(std::string(c.in)));
    ASSERT_TRUE(r.ok()) << c.in << ": " << r.error().message();
    EXPECT_EQ(*r, c.want) << c.in;
  }
}

// Messages quote the trimmed text, which is why two spaces are reported as an empty string. In 08
// the zero has already chosen octal, where 8 is no digit. The digits are read left to right, so
// the twenty nines overflow before the trailing x is reached and the range error wins over the
// syntax error.
TEST(ParseNum, TextErrors) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"x", "strconv.ParseInt: parsing \"x\": invalid syntax"},
      {"", "strconv.ParseInt: parsing \"\": invalid syntax"},
      {"  ", "strconv.ParseInt: parsing \"\": invalid syntax"},
      {"08", "strconv.ParseInt: parsing \"08\": invalid syntax"},
      {"0x", "strconv.ParseInt: parsing \"0x\": invalid syntax"},
      {"1__0", "strconv.ParseInt: parsing \"1__0\": invalid syntax"},
      {"_1", "strconv.ParseInt: parsing \"_1\": invalid syntax"},
      {"1_", "strconv.ParseInt: parsing \"1_\": invalid syntax"},
      {"-", "strconv.ParseInt: parsing \"-\": invalid syntax"},
      {"1.5", "strconv.ParseInt: parsing \"1.5\": invalid syntax"},
      {"9223372036854775808",
       "strconv.ParseInt: parsing \"9223372036854775808\": value out of range"},
      {"-0x8000000000000001",
       "strconv.ParseInt: parsing \"-0x8000000000000001\": value out of range"},
      {"99999999999999999999x",
       "strconv.ParseInt: parsing \"99999999999999999999x\": value out of range"},
  };
  for (const Case& c : cases) {
    auto r = ParseNum(Value(std::string(c.in)));
    ASSERT_FALSE(r.ok()) << c.in;
    EXPECT_EQ(r.error().message(), c.want);
  }
}

TEST(ParseNum, OtherValues) {
  EXPECT_EQ(*ParseNum(num("12")), 12);
  EXPECT_EQ(*ParseNum(num("-3")), -3);
  // A JSON number is parsed from its text as an integer, so even a whole value such as 12.0 is
  // refused, while a double held as such is truncated further down.
  auto frac = ParseNum(num("12.0"));
  ASSERT_FALSE(frac.ok());
  EXPECT_EQ(frac.error().message(), "strconv.ParseInt: parsing \"12.0\": invalid syntax");
  EXPECT_FALSE(ParseNum(num("1e3")).ok());
  EXPECT_FALSE(ParseNum(num("0x10")).ok());  // JSON numbers are decimal only
  EXPECT_EQ(*ParseNum(Value(5)), 5);
  EXPECT_EQ(*ParseNum(Value(int64_t{1} << 40)), int64_t{1} << 40);
  // Truncation goes toward zero; rounding down would give -3.
  EXPECT_EQ(*ParseNum(Value(-2.9)), -2);
  // Converting a double outside the int64_t range is undefined behaviour in C++, so it has to be
  // refused before the cast.
  EXPECT_FALSE(ParseNum(Value(1e300)).ok());

  auto b = ParseNum(Value(true));
  ASSERT_FALSE(b.ok());
  EXPECT_EQ(b.error().message(), "not a number: true");
  EXPECT_EQ(ParseNum(Value()).error().message(), "not a number: null");
  EXPECT_EQ(ParseNum(Value(Array{Value(1)})).error().message(), "not a number: [1]");
}

TEST(Num, Values) {
  EXPECT_EQ(Num(Value(3)), (std::pair<double, bool>{3, true}));
  EXPECT_EQ(Num(Value(2.5)), (std::pair<double, bool>{2.5, true}));
  EXPECT_EQ(Num(num("1e3")), (std::pair<double, bool>{1000, true}));
  EXPECT_FALSE(Num(num("1e999")).second);
  EXPECT_FALSE(Num(Value(std::string("3"))).second);
  // An int64_t is refused here although ParseNum and Truthy accept one; int, double and JSON
  // number text are what this test shows Num taking.
  EXPECT_FALSE(Num(Value(int64_t{3})).second);
  EXPECT_FALSE(Num(Value()).second);
}

// Only null takes the fallback. Each other row sets the fallback to the opposite of the wanted
// result, so returning it by mistake fails the row. Strings and arrays count by being non-empty,
// not by content: "0", "false" and an array holding one null are all true. The number 1e999 has no
// finite double and counts as false.
TEST(Truthy, Table) {
  struct Case {
    Value v;
    bool fallback, want;
  } cases[] = {
      {Value(), true, true},
      {Value(), false, false},
      {Value(false), true, false},
      {Value(0), true, false},
      {Value(int64_t{2}), false, true},
      {Value(0.0), true, false},
      {num("0.0"), true, false},
      {num("0.5"), false, true},
      {num("1e999"), true, false},
      {Value(std::string("0")), false, true},
      {Value(std::string("false")), false, true},
      {Value(std::string()), true, false},
      {Value(Array{}), true, false},
      {Value(Array{Value()}), false, true},
      {Value(ObjectMap{}), true, false},
  };
  int i = 0;
  for (const Case& c : cases) EXPECT_EQ(Truthy(c.v, c.fallback), c.want) << "case " << i++;
}

TEST(Object, DecodesFirstValue) {
  // Decoding stops after the first complete value, so the broken text behind it causes no error.
  auto m = Object(bytes(R"({"a": 1.50, "b": [true, null, "x"], "a": 2} trailing {)"));
  ASSERT_TRUE(m.ok()) << m.error().message();
  ASSERT_EQ(m->size(), 2u);
  EXPECT_EQ(std::get<JsonNumber>(m->at("a").V).Text, "2");  // last duplicate wins
  const Array& b = std::get<Array>(m->at("b").V);
  ASSERT_EQ(b.size(), 3u);
  EXPECT_TRUE(b[1].IsNull());
  EXPECT_EQ(std::get<std::string>(b[2].V), "x");
  auto f = Object(bytes(R"({"f": 1.50, "big": 123456789012345678901234})"));
  ASSERT_TRUE(f.ok());
  // The trailing zero survives because the source text is kept; a trip through double would print
  // 1.5 and would also lose digits of the 24-digit number below.
  EXPECT_EQ(std::get<JsonNumber>(f->at("f").V).Text, "1.50");
  EXPECT_EQ(std::get<JsonNumber>(f->at("big").V).Text, "123456789012345678901234");

  // Here null means an empty object, whereas OrderedObject refuses it.
  auto null = Object(bytes("null"));
  ASSERT_TRUE(null.ok());
  EXPECT_TRUE(null->empty());
  auto arr = Object(bytes("[1]"));
  ASSERT_FALSE(arr.ok());
  EXPECT_EQ(arr.error().message(), "expected a JSON object, got array");
  auto syntax = Object(bytes("{\"a\": tru}"));
  ASSERT_FALSE(syntax.ok());
  EXPECT_NE(syntax.error().message().find("invalid JSON at offset"), std::string::npos);
  EXPECT_FALSE(Object(bytes("")).ok());
  EXPECT_FALSE(Object(bytes(std::string(2000, '['))).ok());  // too deep, refused
}

// Numbers beyond the range of a 64-bit float stay text like every other
// number; before, the JSON library's own "number overflow" error failed the
// whole input, even for a member nobody reads.
TEST(Object, NumbersTooLargeForAFloatKeepTheirText) {
  std::string digits400 = "1" + std::string(400, '0');
  // The large numbers sit in a member, in an array and as plain digits, beside a string of the
  // same spelling that must stay a string. The last two cover the other side: 1e-400 underflows a
  // double, and 1.5e308 still fits.
  std::string in = R"({"a": 1e400, "b": [-1E+999, 2, "1e400"], "c": )" + digits400 +
                   R"(, "d": 1e-400, "e": 1.5e308})";
  auto m = Object(bytes(in));
  ASSERT_TRUE(m.ok()) << m.error().message();
  EXPECT_EQ(std::get<JsonNumber>(m->at("a").V).Text, "1e400");
  const Array& b = std::get<Array>(m->at("b").V);
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(std::get<JsonNumber>(b[0].V).Text, "-1E+999");
  EXPECT_EQ(std::get<JsonNumber>(b[1].V).Text, "2");
  EXPECT_EQ(std::get<std::string>(b[2].V), "1e400");
  EXPECT_EQ(std::get<JsonNumber>(m->at("c").V).Text, digits400);
  EXPECT_EQ(std::get<JsonNumber>(m->at("d").V).Text, "1e-400");
  EXPECT_EQ(std::get<JsonNumber>(m->at("e").V).Text, "1.5e308");
  EXPECT_FALSE(Num(m->at("a")).second);
  EXPECT_EQ(ParseNum(m->at("a")).error().message(),
            "strconv.ParseInt: parsing \"1e400\": invalid syntax");

  auto kv = OrderedObject(bytes(R"({"x": 1e400, "y": 3})"));
  ASSERT_TRUE(kv.ok()) << kv.error().message();
  ASSERT_EQ(kv->size(), 2u);
  EXPECT_EQ(std::get<JsonNumber>((*kv)[0].V.V).Text, "1e400");
  // An error after such a number still names its own offset.
  auto bad = Object(bytes(R"({"x": 1e400, "y": tru})"));
  // Both inputs have the same length up to the bad literal, so equal messages prove that the
  // oversized number did not shift the reported offset.
  auto ref = Object(bytes(R"({"x": 1e300, "y": tru})"));
  ASSERT_FALSE(bad.ok());
  ASSERT_FALSE(ref.ok());
  EXPECT_EQ(bad.error().message(), ref.error().message());
}

// Unlike Object, both members named b are kept, each with its own value and type.
TEST(OrderedObject, DocumentOrderWithDuplicates) {
  auto kv = OrderedObject(bytes(R"( {"b": 1, "a": {"x": [2]}, "b": "3"} ignored)"));
  ASSERT_TRUE(kv.ok()) << kv.error().message();
  ASSERT_EQ(kv->size(), 3u);
  EXPECT_EQ((*kv)[0].K, "b");
  EXPECT_EQ((*kv)[1].K, "a");
  EXPECT_EQ((*kv)[2].K, "b");
  EXPECT_EQ(std::get<JsonNumber>((*kv)[0].V.V).Text, "1");
  EXPECT_EQ(EncodeJSON((*kv)[1].V), R"({"x":[2]})");
  EXPECT_EQ(std::get<std::string>((*kv)[2].V.V), "3");
  auto empty = OrderedObject(bytes("{}"));
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
}

// Offsets count bytes from zero: in {"a" 1} the digit is the sixth byte, hence offset 5. A comma
// promises another member, so input ending right after it is an error.
TEST(OrderedObject, Errors) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"[1, 2]", "expected a JSON object"},
      {"null", "expected a JSON object"},
      {"", "unexpected end of JSON input"},
      {"{1: 2}", "object key is not a string"},
      {"{\"a\": 1,", "unexpected end of JSON input"},
      {"{\"a\" 1}", "invalid JSON at offset 5: invalid character '1' after object key"},
      {"{\"a\": 1 \"b\": 2}",
       "invalid JSON at offset 8: invalid character '\"' after object key:value pair"},
      {"%", "invalid JSON at offset 0: invalid character '%' looking for beginning of value"},
  };
  for (const Case& c : cases) {
    auto r = OrderedObject(bytes(c.in));
    ASSERT_FALSE(r.ok()) << c.in;
    EXPECT_EQ(r.error().message(), c.want) << c.in;
  }
  // An input that ends where a further member could start has no more.
  auto cut = OrderedObject(bytes("{\"a\": 1"));
  // The closing brace may be missing after a complete member, and the member read so far is
  // returned.
  ASSERT_TRUE(cut.ok()) << cut.error().message();
  EXPECT_EQ(cut->size(), 1u);
  auto bad = OrderedObject(bytes("{\"a\": [1,}"));
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().message().find("invalid JSON at offset"), std::string::npos);
}

// The input is already compact and has a single key, so the comparison depends on neither spacing
// nor member order. It does require 2.50 to keep its zero and the escapes to be written back in
// the same form.
TEST(EncodeJSON, RoundTrip) {
  std::string text = R"({"k":[1,2.50,"q\"\n",true,false,null,{}]})";
  auto m = Object(bytes(text));
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(EncodeJSON(Value(*m)), text);
  // ValueText gives a string bare, without the quotes EncodeJSON puts around it.
  EXPECT_EQ(ValueText(Value(std::string("plain"))), "plain");
  EXPECT_EQ(ValueText(Value(false)), "false");
  EXPECT_EQ(ValueText(num("1.25")), "1.25");
}

}  // namespace
}  // namespace polycart::awbase
