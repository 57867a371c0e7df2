// SPDX-License-Identifier: MIT
// The command line's one table against what is written from it or beside it: --help,
// the man page built from --help and its added sections, and the bash completion.
// Each must name every option of the table and none that it lacks.
#include "RenderOptions.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// A file that cannot be opened and an empty one both come back as an empty string, so the callers
// assert that the text is not empty before they compare anything.
std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Like FileText, but through zlib. A file that cannot be opened gives an empty string.
std::string GzipText(const std::string& path)
{
    std::string text;
    gzFile in = gzopen(path.c_str(), "rb");
    if (!in)
        return text;
    char buffer[4096];
    // gzread returns the bytes it wrote, 0 at the end and -1 on an error. Both of the latter end
    // the loop, so a damaged file gives the text up to the damage.
    for (int got; (got = gzread(in, buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(got));
    gzclose(in);
    return text;
}

// Every match of `pattern`'s first group in `text`.
std::set<std::string> Matches(const std::string& text, const std::string& pattern)
{
    // Being a set, this drops order and repeats: comparing two results tells which names occur,
    // not how often.
    std::set<std::string> found;
    const std::regex re(pattern);
    // The iterator keeps references to the text and the regex, so the regex is a named local that
    // outlives the loop.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        found.insert((*it)[1].str());
    return found;
}

// Splits at white space and at bars alike, so one helper reads a completion word list ("a b") and
// an alternation ("a|b").
std::set<std::string> Words(const std::string& text)
{
    return Matches(text, R"(([^\s|]+))");
}

// The names keep their leading dashes, so patterns that capture an option without them must put
// "--" back before comparing.
std::set<std::string> TableNames()
{
    std::set<std::string> names;
    for (const RenderOption& option : RenderOptionTable())
        names.insert(std::string(option.Name));
    return names;
}

std::set<std::string> FormatNames()
{
    std::set<std::string> names;
    for (const RenderFormatName& format : RenderFormatNames())
        names.insert(std::string(format.Name));
    return names;
}

// The text between the heading `.SH name` and the next heading.
std::string Section(const std::string& page, const std::string& name)
{
    // The heading must be the whole line, unquoted. The heading itself stays in the returned text;
    // a missing one gives an empty string.
    const std::size_t start = page.find(".SH " + name + "\n");
    if (start == std::string::npos)
        return {};
    // The last section has no heading after it and runs to the end of the page.
    const std::size_t end = page.find("\n.SH ", start + 1);
    return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

} // namespace

TEST(OptionTable, HelpListsEveryOptionOnceInTheTablesOrder)
{
    const std::string help(RenderUsage());
    // Only a name indented by exactly two spaces at the start of a line counts, so an option
    // mentioned inside a description is not taken for an entry.
    EXPECT_EQ(Matches(help, R"(\n  (--[a-z-]+))"), TableNames());
    std::size_t at = 0;
    for (const RenderOption& option : RenderOptionTable()) {
        std::string line = "\n  ";
        line += option.Name;
        if (!option.Argument.empty())
            line.append(" ").append(option.Argument);
        // Each search starts after the previous hit, so an option listed too early is not found.
        // After a miss the position stays, and the remaining options are still checked from there.
        const std::size_t found = help.find(line, at);
        EXPECT_NE(found, std::string::npos) << line.substr(1) << " is not in --help after the option before it";
        at = found == std::string::npos ? at : found + 1;
    }
}

TEST(OptionTable, FormatsAreNamedAsTheTableNamesThem)
{
    std::string names;
    // The bar goes before every name but the first. The joined string is compared whole, so here
    // the order of the formats matters too.
    for (const RenderFormatName& format : RenderFormatNames())
        names.append(names.empty() ? "" : "|").append(format.Name);
    for (const RenderOption& option : RenderOptionTable()) {
        if (option.Name == "--format") {
            EXPECT_EQ(option.Argument, names);
        }
    }
}

TEST(OptionTable, TheBashCompletionOffersEveryOptionAndNoOther)
{
    const std::string script = FileText(NIVRA_COMPLETION);
    ASSERT_FALSE(script.empty()) << "cannot read " << NIVRA_COMPLETION;
    // This looks at the whole script, so a stale option fails the test wherever it is written, not
    // just in the offered list.
    EXPECT_EQ(Matches(script, R"((--[a-z][a-z-]*))"), TableNames()) << "the options the script names anywhere";
    // What it offers for a new option word: the last list of words it hands compgen.
    const std::set<std::string> lists = Matches(script, R"(compgen -W '(--[^']*)')");
    // An assertion, because the next line dereferences the set's first element. A list handed over
    // twice in the same words still counts as one.
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(Words(*lists.begin()), TableNames()) << "the options offered";
    // Every option that takes a value is a case of its own, so that no option is
    // offered where its value goes.
    std::set<std::string> cased;
    // A case label starts its line and ends with a parenthesis. One label may hold several
    // options, as in "--a | --b)", which Words takes apart.
    for (const std::string& pattern : Matches(script, R"(\n\s*(--[a-z |-]*)\))"))
        cased.merge(Words(pattern));
    for (const RenderOption& option : RenderOptionTable()) {
        if (!option.Argument.empty()) {
            EXPECT_TRUE(cased.contains(std::string(option.Name))) << option.Name << " has no case for its value";
        }
    }
    // A list opening with a letter holds values, while the option list above opens with dashes, so
    // neither pattern can match the other's list.
    EXPECT_EQ(Matches(script, R"(compgen -W '([a-z][^']*)')").size(), 1u);
    EXPECT_EQ(Words(*Matches(script, R"(compgen -W '([a-z][^']*)')").begin()), FormatNames()) << "--format's values";
    // The endings stand in an extended glob, '@(a|b)', whose inside is again a list split at the
    // bars.
    const std::set<std::string> endings = Matches(script, R"(_filedir '@\(([^)]*)\)')");
    ASSERT_EQ(endings.size(), 1u);
    EXPECT_EQ(Words(*endings.begin()), FormatNames()) << "the endings --out completes";
}

TEST(OptionTable, TheManPageListsEveryOptionAndNamesNoOther)
{
    const std::string added = FileText(NIVRA_MAN_SECTIONS);
    ASSERT_FALSE(added.empty()) << "cannot read " << NIVRA_MAN_SECTIONS;
    const std::set<std::string> names = TableNames();
    // The page source writes each dash as "\-". The pattern captures the name after the two
    // dashes, hence the "--" added back. This check needs no built page, so it comes before the
    // conditional part.
    for (const std::string& name : Matches(added, R"(\\-\\-([a-z][a-z-]*))"))
        EXPECT_TRUE(names.contains("--" + name)) << NIVRA_MAN_SECTIONS << " names --" << name << ", no option";
#ifdef NIVRA_MAN_PAGE
    const std::string page = GzipText(NIVRA_MAN_PAGE);
    ASSERT_FALSE(page.empty()) << "cannot read " << NIVRA_MAN_PAGE;
    std::set<std::string> listed;
    // An entry is an option in bold at the start of a line; mentions within the running text of
    // OPTIONS do not count as listed.
    for (const std::string& name : Matches(Section(page, "OPTIONS"), R"(\n\\fB\\-\\-([a-z][a-z-]*)\\fR)"))
        listed.insert("--" + name);
    EXPECT_EQ(listed, names) << "the options of OPTIONS";
    // Outside OPTIONS a page need not name every option, so here each name found must merely exist
    // in the table.
    for (const std::string& name : Matches(page, R"(\\-\\-([a-z][a-z-]*))"))
        EXPECT_TRUE(names.contains("--" + name)) << "the man page names --" << name << ", no option";
#else
    GTEST_SKIP() << "no man page is built here (help2man or gzip is missing)";
#endif
}
