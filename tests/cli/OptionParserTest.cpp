/*
 * Checks how a list of arguments is split into options and words, using a small sample parser
 * whose callbacks write into a Values object. parse() runs the callbacks and returns the words and
 * the places of the options it met; checkCommand() and checkWords() then judge that result against
 * a command. Errors come back through a string that names the program and the culprit. The number
 * tests at the end call the value parsers directly.
 */
#include "cli/OptionParser.h"

#include <gtest/gtest.h>

namespace {

struct Values {
    std::string host;
    int count = 0;
    bool json = false;
    bool help = false;
};

// The callbacks hold v by reference, so v must outlive the parser. Their return value says whether
// the value is accepted; --host stores first and then refuses an empty string, so v.host is
// overwritten either way. An empty value name marks an option that takes no value, and the
// trailing list ties --count to the command watch.
cli::OptionParser parser(Values& v) {
    return cli::OptionParser(
        "prog",
        {
            {"--host", "H", "the host", [&v](const std::string& s) { return v.host = s, !s.empty(); }},
            {"--count",
             "N",
             "how many",
             [&v](const std::string& s) { return cli::parseNumber(s, v.count, 1, 99); },
             {"watch"}},
            {"--json", "", "", [&v](const std::string&) { return v.json = true; }},
            {"--help", "", "this help", [&v](const std::string&) { return v.help = true; }},
        });
}

TEST(OptionParser, ValuesComeSeparateOrAfterAnEqualsSign) {
    // The value a=b shows that only the first equals sign separates name and value. The word watch
    // stands once between the options and once before them.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--host", "a=b", "watch", "--count", "3"},
          std::vector<std::string>{"watch", "--host=a=b", "--count=3"}}) {
        Values v;
        std::string error;
        const auto p = parser(v).parse(args, error);
        ASSERT_TRUE(p) << error;
        EXPECT_EQ(v.host, "a=b");
        EXPECT_EQ(v.count, 3);
        EXPECT_EQ(p->words, std::vector<std::string>{"watch"});
        EXPECT_TRUE(p->has("--count"));
        EXPECT_FALSE(p->has("--json"));
    }
}

TEST(OptionParser, DashHIsHelpAndDashesOfNumbersAreWords) {
    Values v;
    std::string error;
    const auto p = parser(v).parse({"-h", "set", "-5", "-", "--", "--json", "-h"}, error);
    ASSERT_TRUE(p) << error;
    EXPECT_TRUE(v.help);
    EXPECT_FALSE(v.json) << "after -- everything is a word";
    EXPECT_EQ(p->words, (std::vector<std::string>{"set", "-5", "-", "--json", "-h"}));
}

TEST(OptionParser, MistakesAreOneLineNamingTheCulprit) {
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    // An empty value after the equals sign counts as given, so it is refused as a bad value and
    // not reported as missing.
    const Case cases[] = {
        {{"--bogus"}, "prog: unknown option '--bogus'"},
        {{"--bogus=1"}, "prog: unknown option '--bogus'"},
        {{"--host"}, "prog: --host needs a value H"},
        {{"--host="}, "prog: bad value '' for --host"},
        {{"--count", "100"}, "prog: bad value '100' for --count"},
        {{"--count", "3x"}, "prog: bad value '3x' for --count"},
        {{"--json=yes"}, "prog: --json takes no value"},
    };
    for (const auto& c : cases) {
        Values v;
        std::string error;
        EXPECT_FALSE(parser(v).parse(c.args, error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(OptionParser, AnOptionOfAnotherCommandIsRefused) {
    Values v;
    const auto p = parser(v);
    std::string error;
    // parse() accepts --count whatever the command is; only checkCommand() enforces the tie to
    // watch.
    const auto parsed = p.parse({"--json", "--count", "2", "status"}, error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_TRUE(p.checkCommand(*parsed, "watch", error)) << error;
    EXPECT_FALSE(p.checkCommand(*parsed, "status", error));
    EXPECT_EQ(error, "prog: --count does not belong to status");
    EXPECT_FALSE(p.checkWords(*parsed, 0, error));
    EXPECT_EQ(error, "prog: unexpected argument 'status'");
    EXPECT_TRUE(p.checkWords(*parsed, 1, error));
}

TEST(OptionParser, GivenOptionsKeepTheirPlaceInTheArguments) {
    Values v;
    std::string error;
    const auto p = parser(v).parse({"x", "--host", "h", "--json", "--count=4"}, error);
    ASSERT_TRUE(p) << error;
    // first and last are inclusive indexes counted from 0: --host with its separate value covers 1
    // to 2, --count=4 only 4.
    ASSERT_EQ(p->given.size(), 3u);
    EXPECT_EQ(p->given[0].first, 1u);
    EXPECT_EQ(p->given[0].last, 2u);
    EXPECT_EQ(p->given[1].first, 3u);
    EXPECT_EQ(p->given[1].last, 3u);
    EXPECT_EQ(p->given[2].first, 4u);
    EXPECT_EQ(p->given[2].last, 4u);
}

TEST(OptionParser, UsageLinesLeaveOutOptionsWithoutHelp) {
    Values v;
    // The number is the column where the help text starts. "  --host H" takes 10 characters and
    // fits before column 12, but with 8 the help moves to a line of its own.
    EXPECT_EQ(parser(v).optionLines(12), "  --host H  the host\n"
                                         "  --count N how many\n"
                                         "  --help    this help\n");
    EXPECT_EQ(parser(v).optionLines(8), "  --host H\n        the host\n"
                                        "  --count N\n        how many\n"
                                        "  --help\n        this help\n");
}

TEST(OptionParser, NumbersAreWholeAndWithinTheirRange) {
    double d = 0;
    EXPECT_TRUE(cli::parseNumber(std::string("0.5"), d, 0.1, 1.0));
    EXPECT_EQ(d, 0.5);
    EXPECT_FALSE(cli::parseNumber(std::string("inf"), d, 0.1, 1e300));
    // nan compares false with both limits, so a plain test for "too low or too high" would let it
    // pass.
    EXPECT_FALSE(cli::parseNumber(std::string("nan"), d, 0.1, 1.0));
    EXPECT_FALSE(cli::parseNumber(std::string(""), d, 0.1, 1.0));
    std::uint16_t port = 7;
    EXPECT_FALSE(cli::parsePort("0", port));
    EXPECT_FALSE(cli::parsePort("65536", port));
    EXPECT_FALSE(cli::parsePort("-1", port));
    EXPECT_EQ(port, 7) << "a refused value leaves the field alone";
    EXPECT_TRUE(cli::parsePort("65535", port));
    EXPECT_EQ(port, 65535);
}

} // namespace
