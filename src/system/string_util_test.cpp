/*
 * Table-driven tests of the string helpers. Most cases run against an output pre-filled with stale
 * strings, so they also check that the splitters replace or drop everything that was there. Show
 * wraps each field in angle brackets so that empty fields are visible in failure messages.
 * Warnings and error lines are checked through a stderr capture, which must be set up before the
 * call whose output it collects.
 */
#include "system/string_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cwchar>
#include <limits>
#include <list>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "system/byte_stream.h"
#include "test_support.h"

namespace {

using namespace KxSystem;
using Fields = std::vector<std::string>;

// Each field is wrapped in <>, so [<a><><b>] shows an empty middle field that a plain join would
// hide.
std::string Show(const Fields& f) {
  std::string s = "[";
  for (const std::string& x : f) s += "<" + x + ">";
  return s + "]";
}

TEST(StringPrintf, FormatsShortAndLongTexts) {
  EXPECT_EQ(KxStringPrintf("%d-%s-%.2f", 5, "x", 1.5), "5-x-1.50");
  const char* null_format = nullptr;
  EXPECT_EQ(KxStringPrintf(null_format), "");
  // Around the first buffer's size and well beyond it.
  for (size_t n : {8191u, 8192u, 8193u, 100000u}) {
    const std::string big(n, 'q');
    EXPECT_EQ(KxStringPrintf("%s", big.c_str()), big) << n;
    EXPECT_EQ(KxStringPrintf("<%s>", big.c_str()).size(), n + 2) << n;
  }
}

TEST(StringPrintf, TextThatNoBufferCanHoldWarnsAndGivesEmpty) {
  kxtest::StderrCapture err;
  // The formatter refuses the text outright (a wide character that the C
  // locale cannot encode), as it does for one longer than INT_MAX, which
  // would take seconds to count.
  EXPECT_EQ(KxStringPrintf("a%lcb", static_cast<wint_t>(0x20AC)), "");
  // The cap appears twice because the warning formats the same limit into both places.
  EXPECT_EQ(err.Lines(), std::vector<std::string>{
                             "Warning: Unable to resize string memory: 2147483647 (2147483647)"});
}

TEST(SplitAny, EmptyFieldsKeptOrSkipped) {
  struct Case { const char* text; const char* delimiters; bool skip; Fields fields; };
  const Case cases[] = {
      {"a,,b,", ",", false, {"a", "", "b", ""}},
      {"a,,b,", ",", true, {"a", "b"}},
      {"", ",", false, {""}},
      {"", ",", true, {}},
      {",,", ",", true, {}},
      {",,", ",", false, {"", "", ""}},
      {"a b;c", " ;", false, {"a", "b", "c"}},
      {"a,b", "", false, {"a,b"}},
  };
  for (const Case& c : cases) {
    // Five stale strings, more than any case yields, so a case passes only if the leftovers are
    // removed.
    Fields out = {"stale", "x", "y", "z", "w"};
    EXPECT_TRUE(KxSplitAny(out, c.text, c.delimiters, c.skip));
    EXPECT_EQ(out, c.fields) << '"' << c.text << "\" skip " << c.skip << " got " << Show(out);
    std::list<std::string> list = {"stale"};
    EXPECT_TRUE(KxSplitAnyToList(list, c.text, c.delimiters, c.skip));
    EXPECT_EQ(Fields(list.begin(), list.end()), c.fields) << '"' << c.text << '"';
  }
  std::list<std::string> list;
  // With null delimiters nothing splits, so "a,b" stays one field.
  EXPECT_TRUE(KxSplitAnyToList(list, "a,b", nullptr, false));
  EXPECT_EQ(list.size(), 1u);
}

TEST(SplitString, QuotedFieldsKeepDelimitersAndQuotes) {
  struct Case { std::string text; const char* quotes; bool skip; Fields fields; };
  const Case cases[] = {
      {",a", "\"", false, {"", "a"}},
      {"a,", "\"", false, {"a", ""}},
      {"a,,", "\"", false, {"a", "", ""}},
      {",,", "\"", false, {"", ""}},
      {"a,,b", "\"", false, {"a", "", "b"}},
      {",,a,,b,,", "\"", true, {"a", "b"}},
      {"\"a,b\",c", "\"", false, {"\"a,b\"", "c"}},
      {"\"a\"\",b\",c", "\"", false, {"\"a\"\",b\"", "c"}},  // doubled quote does not close
      {"\"a\"b,c", "\"", false, {"\"a\"b", "c"}},             // closing quote, then on to the delimiter
      {"\"a,b", "\"", false, {"\"a,b"}},                      // unclosed: to the end
      {"'x,y',\"y,z\"", "'\"", false, {"'x,y'", "\"y,z\""}},
      {"a\"b,c", "\"", false, {"a\"b", "c"}},                 // quote inside a field is plain
  };
  for (const Case& c : cases) {
    Fields out = {"stale"};
    EXPECT_TRUE(KxSplitString(out, c.text, ",", c.quotes, c.skip));
    EXPECT_EQ(out, c.fields) << '"' << c.text << "\" got " << Show(out);
  }
  Fields out = {"stale"};
  // An empty delimiter set is the only false result, and out is still emptied.
  EXPECT_FALSE(KxSplitString(out, "a,b", "", "\"", false));
  EXPECT_TRUE(out.empty());
  out = {"stale"};
  // The empty-text check comes before the delimiter check, so this answers true.
  EXPECT_TRUE(KxSplitString(out, "", "", "\"", false));
  EXPECT_TRUE(out.empty());
}

TEST(SplitQuoted, QuotesRemovedAndDoubledQuotesUndone) {
  struct Case { std::string text; char delimiter; char quote; Fields fields; };
  const Case cases[] = {
      {"1,a,b", ',', '"', {"1", "a", "b"}},
      {"1,\"a,b\"", ',', '"', {"1", "a,b"}},
      {"\"x\"\"y\"", ',', '"', {"x\"y"}},
      {"\"\",\"\"\"\"", ',', '"', {"", "\""}},
      {"a\"\"b,", ',', '"', {"a\"\"b", ""}},  // unquoted fields are left alone
      {"'it''s'|x", '|', '\'', {"it's", "x"}},
      {"'a b' c", ' ', '\'', {"a b", "c"}},
  };
  for (const Case& c : cases) {
    Fields out;
    EXPECT_TRUE(KxSplitQuoted(out, c.text, c.delimiter, c.quote));
    EXPECT_EQ(out, c.fields) << '"' << c.text << "\" got " << Show(out);
  }
  Fields out;
  // A NUL delimiter gives the empty delimiter set, hence false.
  EXPECT_FALSE(KxSplitQuoted(out, "a,b", '\0', '"'));
}

TEST(SplitQuoted, ReadsBackWhatJoinQuotedWrites) {
  const Fields fields = {"1", "a,b", "x\"y", "", "\"q\"", "\"", "plain text"};
  const std::string line = KxJoinQuoted(fields, ',', '"');
  // Only "a,b", holding the delimiter, and the fields that start with a quote get enclosed; x"y,
  // whose quote is not leading, is written as is, and the empty field stays empty.
  EXPECT_EQ(line, "1,\"a,b\",x\"y,,\"\"\"q\"\"\",\"\"\"\",plain text");
  Fields back;
  EXPECT_TRUE(KxSplitQuoted(back, line, ',', '"'));
  // The round trip holds for these fields, including a lone quote and an empty field.
  EXPECT_EQ(back, fields) << Show(back);
}

TEST(UndoubleQuotes, OnlyInsideMatchingQuotesOfFourOrMore) {
  EXPECT_EQ(KxUndoubleQuotes("\"a\"\"b\"", "\""), "\"a\"b\"");
  EXPECT_EQ(KxUndoubleQuotes("'\"\"\"\"'", "'\""), "'\"\"\"\"'");  // pairs of another quote stay
  EXPECT_EQ(KxUndoubleQuotes("\"\"\"", "\""), "\"\"\"");          // three characters
  EXPECT_EQ(KxUndoubleQuotes("'a''b\"", "'\""), "'a''b\"");        // ends differ
  // Six quote bytes: the four inner ones form two pairs and collapse to two, giving four in all.
  EXPECT_EQ(KxUndoubleQuotes("\"\"\"\"\"\"", "\""), "\"\"\"\"");
}

TEST(QuoteField, QuotesOnlyWhenNeeded) {
  EXPECT_EQ(KxQuoteField("a\"b", ',', '"'), "a\"b");
  EXPECT_EQ(KxQuoteField("a,b", ',', '"'), "\"a,b\"");
  // A leading quote forces quoting even without a delimiter, and that quote is doubled inside.
  EXPECT_EQ(KxQuoteField("\"ab", ',', '"'), "\"\"\"ab\"");
  EXPECT_EQ(KxQuoteField("", ',', '"'), "");
  EXPECT_EQ(KxJoinQuoted({}, ',', '"'), "");
}

TEST(SplitWhitespace, GapsLimitsAndStopOffset) {
  struct Case { std::string text; bool mark; size_t max; Fields fields; size_t stop; };
  const Case cases[] = {
      {"a  b", true, 0, {"a", "", "b"}, 4},
      {"a  b", false, 0, {"a", "b"}, 4},
      {"a  b", false, 1, {"a"}, 3},
      {"a b", true, 0, {"a", "b"}, 3},
      {"  a b ", true, 0, {"", "a", "b", ""}, 6},
      {"   ", true, 0, {""}, 3},
      {"   ", false, 0, {}, 3},
      {"a\tb\r\nc", false, 0, {"a", "b", "c"}, 6},
      {"a\tb\r\nc", true, 0, {"a", "b", "", "c"}, 6},
      {"a b c d", false, 2, {"a", "b"}, 4},
      {std::string("a b\0c d", 7), false, 0, {"a", "b"}, 3},  // the text ends at its NUL
  };
  for (const Case& c : cases) {
    // Six stale strings, more than any case yields.
    Fields out = {"stale", "x", "y", "z", "w", "v"};
    // Preset to a value no case expects, so each case also checks that stop_offset is written.
    size_t stop = 999;
    EXPECT_TRUE(KxSplitWhitespace(out, c.text, c.mark, c.max, &stop));
    EXPECT_EQ(out, c.fields) << '"' << c.text << "\" mark " << c.mark << " got " << Show(out);
    EXPECT_EQ(stop, c.stop) << '"' << c.text << '"';
  }
  Fields out;
  // A null stop_offset is accepted.
  EXPECT_TRUE(KxSplitWhitespace(out, "x y", false, 0, nullptr));
  EXPECT_EQ(out.size(), 2u);
}

TEST(JoinStrings, SeparatorBetweenAndOptionallyAfter) {
  EXPECT_EQ(KxJoinStrings({"a", "b", "c"}, ", ", false), "a, b, c");
  EXPECT_EQ(KxJoinStrings({"a", "b"}, "\n", true), "a\nb\n");
  EXPECT_EQ(KxJoinStrings({}, ",", true), "");
  // A single empty item yields the empty string, the same as no items.
  EXPECT_EQ(KxJoinStrings({""}, ",", false), "");
}

TEST(TextEditing, TrimTabsQuotesAndCase) {
  EXPECT_EQ(KxTrim(" \t a b \t "), "a b");
  EXPECT_EQ(KxTrim("\na\r"), "\na\r");  // only blanks and TABs go
  EXPECT_EQ(KxTrim(" \t "), "");
  EXPECT_EQ(KxExpandTabs("a\tb\t"), "a    b    ");
  EXPECT_EQ(KxStripQuotes("'ab'", "\"'"), "ab");
  EXPECT_EQ(KxStripQuotes("''", "'"), "");
  EXPECT_EQ(KxStripQuotes("'", "'"), "'");
  EXPECT_EQ(KxStripQuotes("'ab\"", "\"'"), "'ab\"");
  EXPECT_EQ(KxStripQuotes("xabx", "'"), "xabx");
  // Bytes above 127 and the ASCII neighbours of A-Z (@, [ and `) stay unchanged.
  EXPECT_EQ(KxToLower("AbZ\xC3\x89@[`"), "abz\xC3\x89@[`");
}

TEST(StringMatch, UpToTwoWildcards) {
  struct Case { const char* name; const char* pattern; bool match; };
  const Case cases[] = {
      {"", "", true},          {"abc", "abc", true},      {"abc", "", false},
      {"abc", "abd", false},   {"abcdef", "abc*", true},  {"abcdef", "*def", true},
      {"abcdef", "a*c*f", true}, {"abcdef", "a*x*f", false}, {"abc", "ab*bc", true},
      {"abc", "*", true},      {"", "*", true},           {"abc", "**", true},
      {"abc", "a**c", true},   {"ab", "a*b*", true},      {"abc", "b*", false},
      {"abc", "*b", false},    {"abcd", "ab*bc*cd", false},  // middle needs room between
      {"abXcd", "ab*X*cd", true}, {"abcd", "ab*c*d", true},  {"abcd", "ab*cd*d", false},
  };
  // The capture checks that no case warns, the two-star patterns included.
  kxtest::StderrCapture err;
  for (const Case& c : cases)
    EXPECT_EQ(KxStringMatch(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
  EXPECT_EQ(err.Text(), "");
}

TEST(StringMatch, MoreThanTwoWildcardsWarnOnlyOncePrefixAndSuffixMatch) {
  kxtest::StderrCapture err;
  // abcd passes prefix a and suffix d and so reaches the warning; abce fails the suffix check
  // first and stays silent, so exactly one warning line is expected.
  EXPECT_FALSE(KxStringMatch("abcd", "a*b*c*d"));
  EXPECT_FALSE(KxStringMatch("abce", "a*b*c*d"));
  EXPECT_EQ(err.Lines(),
            std::vector<std::string>{
                "Warning: KxStringMatch doesn't support more than two wildcards, *'s, in a pattern"});
}

TEST(CurrentTime, GivesLocalTimeOrReportsTheFailure) {
  struct tm now {};
  ASSERT_TRUE(KxCurrentTime(&now));
  EXPECT_GE(now.tm_year, 120);
  // A plausibility check on the filled structure; tm_mon runs from 0 to 11.
  EXPECT_LE(now.tm_mon, 11);

  kxtest::StderrCapture err;
  // A null out makes the call fail, so the line must start with the fixed text followed by ": "
  // and the system's error text.
  EXPECT_FALSE(KxCurrentTime(nullptr));
  const std::vector<std::string> lines = err.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("KxCurrentTime received error from localtime_s: ", 0), 0u) << lines[0];
}

TEST(ReadBytesSwap32, ReversesWholeGroupsAndNeedsEveryByte) {
  const std::string bytes = "0123456789";
  KxPlatform::kxisstream in;
  ASSERT_TRUE(in.open(bytes));
  char buf[10];
  ASSERT_TRUE(KxReadBytesSwap32(in, buf, 10, true));
  // Two complete groups are reversed, and the trailing 89 is not.
  EXPECT_EQ(std::string(buf, 10), "3210765489");

  ASSERT_TRUE(in.open(bytes));
  ASSERT_TRUE(KxReadBytesSwap32(in, buf, 6, false));
  EXPECT_EQ(std::string(buf, 6), "012345");
  // After 6 bytes only 4 remain, so asking for 5 fails.
  EXPECT_FALSE(KxReadBytesSwap32(in, buf, 5, true));  // only 4 left
}

TEST(JSONValueToText, CompactAndNonFiniteNumbersKept) {
  rapidjson::Document doc;
  // The input has white space, an escaped quote and nesting, to check that the output is compact
  // and keeps the escape.
  doc.Parse("{ \"a\" : [1, 2.5, \"x\\\"y\"],\n \"b\": null, \"c\": {\"d\": true} }");
  ASSERT_FALSE(doc.HasParseError());
  EXPECT_EQ(KxJSONValueToText(doc), "{\"a\":[1,2.5,\"x\\\"y\"],\"b\":null,\"c\":{\"d\":true}}");
  EXPECT_EQ(KxJSONValueToText(doc["c"]), "{\"d\":true}");

  rapidjson::Value list(rapidjson::kArrayType);
  list.PushBack(std::numeric_limits<double>::quiet_NaN(), doc.GetAllocator());
  list.PushBack(-std::numeric_limits<double>::infinity(), doc.GetAllocator());
  list.PushBack(7, doc.GetAllocator());
  // The non-finite numbers are written as NaN and -Infinity, and the value after them still
  // appears.
  EXPECT_EQ(KxJSONValueToText(list), "[NaN,-Infinity,7]");
}

}  // namespace
