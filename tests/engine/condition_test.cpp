// The condition language without keywords: operators, conversions and the rules for
// malformed lists. Keyword values against real documents are in
// catalogue_keyword_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/catalogue_condition.h"

namespace varnex {
namespace {

// The raw pointers borrow from the strings in tokens, which outlive the call. For an empty list
// data() may be null, so the count of 0 is what tells the evaluator that there is nothing to read.
bool Eval(const std::vector<std::string>& tokens) {
  std::vector<const char*> raw;
  for (const std::string& t : tokens) raw.push_back(t.c_str());
  // No keyword occurs in these lists, so the host is never asked.
  return EvaluateCondition(raw.data(), static_cast<int32_t>(raw.size()), HostConditionSource());
}

struct Case {
  std::vector<std::string> tokens;
  bool expected;
  const char* why;
};

class ConditionTable : public ::testing::TestWithParam<Case> {};

TEST_P(ConditionTable, Evaluates) {
  const Case& c = GetParam();
  EXPECT_EQ(Eval(c.tokens), c.expected) << c.why;
}

// Tokens are in postfix order: values are pushed and an operator takes its operands from the top.
// For Lab CMYK RGB , , RGB == the first comma joins CMYK and RGB, the second adds Lab, and ==
// finds RGB in the list. A type error gives false for == and != alike, so != is not simply the
// opposite result. Numbers and booleans are distinct: a final 2 counts as true, yet 1 1 && is
// false because && takes no numbers.
const Case kCases[] = {
    // Final values.
    {{"1", "2"}, true, "top value 2 is a non-zero number; values below are discarded"},
    {{"2", "0"}, false, "top value 0"},
    {{"RGB"}, false, "a string result is not a truth value"},
    {{"0.5"}, true, "decimal literal"},
    {{"3abc"}, true, "only the leading numeric part is read"},
    // Malformed lists never read an empty stack.
    {{}, false, "no tokens"},
    {{"=="}, false, "operator with no operands"},
    {{"1", "=="}, false, "operator with one operand"},
    {{"!"}, false, "unary operator with no operand"},
    {{"1", "1", "=="}, true, "numbers equal"},
    {{"1", "1", "+"}, false, "unknown operator"},
    {{"-1"}, false, "a leading minus makes the token an operator"},
    // Equality.
    {{"RGB", "RGB", "=="}, true, "strings equal"},
    {{"RGB", "Grayscale", "=="}, false, "strings differ"},
    {{"RGB", "Grayscale", "!="}, true, "negation"},
    {{"RGB", "1", "=="}, false, "string against number is a type error"},
    {{"RGB", "1", "!="}, false, "the type error is not negated into true"},
    {{"10", "10.0", "=="}, true, "numbers compare by value"},
    // Lists.
    {{"RGB", "RGB", "Grayscale", ",", "=="}, true, "any element matches"},
    {{"Grayscale", "RGB", "Grayscale", ",", "=="}, true, "second element matches"},
    {{"Lab", "RGB", "Grayscale", ",", "=="}, false, "no element matches"},
    {{"RGB", "Grayscale", ",", "RGB", "=="}, true, "list on the left"},
    {{"Lab", "CMYK", "RGB", ",", ",", "RGB", "=="}, true, "three values joined by two commas"},
    {{"Lab", "RGB", "Grayscale", ",", "!="}, true, "negated list match"},
    {{"RGB", "Grayscale", ",", "1", "<"}, false, "ordering does not take lists"},
    // Ordering.
    {{"270", "270", "<="}, true, "<= at equality"},
    {{"270", "270", "<"}, false, "< at equality"},
    {{"300", "270", ">"}, true, ">"},
    {{"270", "300", ">="}, false, ">="},
    {{"Apple", "Banana", "<"}, true, "strings order by bytes"},
    {{"apple", "Banana", "<"}, false, "lower case sorts after upper case"},
    {{"RGB", "10", "<"}, false, "ordering string against number"},
    // Logic.
    {{"1", "1", "==", "2", "2", "==", "&&"}, true, "and"},
    {{"1", "1", "==", "2", "3", "==", "&&"}, false, "and with one false"},
    {{"1", "2", "==", "2", "2", "==", "||"}, true, "or"},
    {{"1", "1", "&&"}, false, "and takes only booleans"},
    {{"1", "2", "==", "!"}, true, "not"},
    {{"1", "!"}, false, "not takes only booleans"},
};

// gtest numbers the rows by position from 0, so a row inserted in the middle renames the tests
// after it. The why text printed on failure identifies a row regardless of its place.
INSTANTIATE_TEST_SUITE_P(Operators, ConditionTable, ::testing::ValuesIn(kCases));

}  // namespace
}  // namespace varnex
