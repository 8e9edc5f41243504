// The pieces of the CSV export: snapshot decoding, row mapping and order, escaping, file text.

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>

#include "log_export.hpp"
#include "logging_test_support.hpp"

namespace {

using namespace std::chrono;
using quillmar::ExportCSVRow;
using quillmar::LogDate;
using quillmar::LogEntry;
using quillmar::VanticExportLogEntry;

// Fixes the zone so that local() and the formatted timestamps agree. The undated row in the last
// test formats the epoch as 01:00 because of it.
class ExportRowsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
};

// Dereferences the parse result, so only well-formed timestamp literals may be passed.
LogDate local(const char* text) {
    return *quillmar::timestampFormatter().date(text);
}

// Builds one core-library record as JSON text. The values are inserted without escaping, so
// callers can pass JSON escapes, raw control characters or bad bytes on purpose. objectMember is
// appended as is, leading comma included, and the doubled braces print single ones.
std::string coreRecordJson(const std::string& message, const std::string& timestamp,
                           const std::string& lineno = "7", const std::string& objectMember = "") {
    return fmt::format(
        R"({{"source":"vantic","timestamp":"{}","level":"warning","message":"{}","file":"src/lib.rs","lineno":{}{}}})",
        timestamp, message, lineno, objectMember);
}

// Quoting happens only when a field holds a comma, a double quote, CR or LF, and inner quotes are
// doubled. Tabs, single quotes, semicolons and non-ASCII text pass through untouched.
TEST_F(ExportRowsTest, CsvEscapeQuotesOnlyWhatNeedsIt) {
    struct Case {
        const char* field;
        const char* escaped;
    };
    const Case cases[] = {
        {"", ""},
        {"plain words only", "plain words only"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"line\nbreak", "\"line\nbreak\""},
        {"carriage\rreturn", "\"carriage\rreturn\""},
        {"crlf\r\nend", "\"crlf\r\nend\""},
        {"tab\tand 'single' quotes; semicolon", "tab\tand 'single' quotes; semicolon"},
        {"\u00FCn\u00EFcode \u2713", "\u00FCn\u00EFcode \u2713"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quillmar::csvEscape(c.field), c.escaped) << c.field;
    }
}

// Writes awkward fields to a file and reads them back with Python's csv module, as an independent
// reader.
TEST_F(ExportRowsTest, CsvTextSurvivesAnIndependentCsvReader) {
    const std::vector<std::string> awkward = {"",
                                              "plain",
                                              "a,b",
                                              "say \"hi\"",
                                              "multi\nline",
                                              "crlf\r\nfield",
                                              "\"quoted\"",
                                              ",leading",
                                              "trailing,",
                                              "\u00FCn\u00EFcode \u2713",
                                              "{\"a\":\"x\\/y\"}"};
    std::vector<ExportCSVRow> rows;
    for (size_t i = 0; i < awkward.size(); ++i) {
        const std::string& a = awkward[i];
        const std::string& b = awkward[(i + 3) % awkward.size()];
        // Each row alternates two strings three positions apart across the eight text columns, so
        // every value sits next to different neighbours. The LogDate member is not among the
        // written columns.
        rows.push_back({std::to_string(i), a, b, a, b, a, b, a, LogDate{}});
    }
    const std::string text = quillmar::buildCSV(rows);
    // The text ends with a line feed. Opening with newline='' keeps CR and LF inside quoted fields
    // exactly as written.
    ASSERT_TRUE(text.ends_with("\n"));

    quillmar::testing::TemporaryFolder folder;
    const auto file = folder.path() / "export.csv";
    quillmar::testing::writeFile(file, text);
    const auto result = quillmar::testing::runCommand(
        "python3 -c " +
        quillmar::testing::shellQuote("import csv, json, sys\n"
                                      "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                      "    print(json.dumps(list(csv.reader(f))))\n") +
        " " + quillmar::testing::shellQuote(file.string()));
    ASSERT_EQ(result.exitCode, 0);

    const auto parsed = nlohmann::json::parse(result.output);
    // One header row, plus one row for each entry.
    ASSERT_EQ(parsed.size(), rows.size() + 1);
    EXPECT_EQ(parsed[0], nlohmann::json({"sequenceNumber", "timestamp", "source", "level",
                                         "message", "object", "file", "lineno"}));
    for (size_t i = 0; i < rows.size(); ++i) {
        const ExportCSVRow& r = rows[i];
        EXPECT_EQ(parsed[i + 1], nlohmann::json({r.sequenceNumber, r.timestamp, r.source, r.level,
                                                 r.message, r.object, r.file, r.lineno}))
            << "row " << i;
    }
}

TEST_F(ExportRowsTest, NoRowsGiveTheHeaderAndOneLineFeed) {
    EXPECT_EQ(quillmar::buildCSV({}),
              "sequenceNumber,timestamp,source,level,message,object,file,lineno\n");
}

// Decoding is all or nothing. One bad record, as in the null line number case, rejects the whole
// array, and then the row builder yields zero rows. A line number must be a whole number from 0 to
// 4294967295, and 7.0 counts as whole. The object member must be a JSON string or null.
TEST_F(ExportRowsTest, SnapshotDecodingIsStrictAndAllOrNothing) {
    const std::string ts = "2025-03-01 14:05:09.123";
    const std::string good = coreRecordJson("m", ts);
    // A record whose message member is `rawMessage`, written as is into the JSON text.
    const auto withMessage = [&](const std::string& rawMessage) {
        return "[" + coreRecordJson(rawMessage, ts) + "]";
    };
    struct Case {
        const char* name;
        std::string json;
        std::optional<size_t> records;  // none: the snapshot does not decode
        std::optional<std::string> firstMessage = std::nullopt;
    };
    const Case cases[] = {
        {"empty array", "[]", 0},
        {"blanks between tokens", " \n[ \t" + good + " ,\r\n" + good + " ] \n", 2},
        {"object as compact text",
         "[" + coreRecordJson("m", ts, "7", R"(,"object":"{\"k\":1}")") + "]", 1},
        {"null object", "[" + coreRecordJson("m", ts, "7", R"(,"object":null)") + "]", 1},
        {"unknown members of any shape",
         "[" + coreRecordJson("m", ts, "7", R"(,"extra":{"a":[1,-2.5e3,{"b":null}],"c":true})") +
             "]",
         1},
        {"escapes", withMessage(R"(q\"b\\s\/n\nt\tu\u00e9\ud83d\ude00)"), 1,
         "q\"b\\s/n\nt\tu\u00e9\U0001F600"},
        {"UTF-8 text", withMessage("gr\u00FC\u00DFe \u2713"), 1, "gr\u00FC\u00DFe \u2713"},
        {"escaped member name",
         R"([{"\u0073ource":"vantic","timestamp":"t","level":"info","message":"m","file":"f","lineno":1}])",
         1},
        {"largest line number", "[" + coreRecordJson("m", ts, "4294967295") + "]", 1},
        {"whole line number with fraction", "[" + coreRecordJson("m", ts, "7.0") + "]", 1},
        {"null line number in one record",
         "[" + coreRecordJson("ok", ts) + "," + coreRecordJson("bad", ts, "null") + "]",
         std::nullopt},
        {"negative line number", "[" + coreRecordJson("m", ts, "-1") + "]", std::nullopt},
        {"fractional line number", "[" + coreRecordJson("m", ts, "1.5") + "]", std::nullopt},
        {"line number too large", "[" + coreRecordJson("m", ts, "4294967296") + "]", std::nullopt},
        {"line number beyond any double", "[" + coreRecordJson("m", ts, "1e999") + "]",
         std::nullopt},
        {"line number as text", "[" + coreRecordJson("m", ts, "\"7\"") + "]", std::nullopt},
        {"object not text", "[" + coreRecordJson("m", ts, "7", R"(,"object":{"k":1})") + "]",
         std::nullopt},
        {"missing message",
         R"([{"source":"vantic","timestamp":"t","level":"info","file":"f","lineno":1}])",
         std::nullopt},
        {"level not text",
         R"([{"source":"vantic","timestamp":"t","level":3,"message":"m","file":"f","lineno":1}])",
         std::nullopt},
        {"unknown escape", withMessage(R"(a\x)"), std::nullopt},
        {"lone high surrogate", withMessage(R"(\ud83d)"), std::nullopt},
        {"lone low surrogate", withMessage(R"(\ude00)"), std::nullopt},
        {"raw line feed in text", withMessage("a\nb"), std::nullopt},
        {"byte that is not UTF-8", withMessage("a\xff"), std::nullopt},
        {"overlong UTF-8", withMessage("a\xc0\xaf"), std::nullopt},
        {"missing comma", "[" + good + good + "]", std::nullopt},
        {"trailing comma", "[" + good + ",]", std::nullopt},
        {"text after the array", "[] x", std::nullopt},
        {"not an array", good, std::nullopt},
        {"not JSON", "[{", std::nullopt},
        {"empty text", "", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto decoded = quillmar::decodeVanticExportLogEntries(c.json);
        ASSERT_EQ(decoded.has_value(), c.records.has_value()) << c.name;
        if (decoded) {
            EXPECT_EQ(decoded->size(), *c.records) << c.name;
            if (c.firstMessage) {
                EXPECT_EQ(decoded->front().message, *c.firstMessage) << c.name;
            }
        }
        // A limit of 5000 is above every count here, so the rows equal the decoded records, or
        // zero when decoding fails.
        EXPECT_EQ(quillmar::coreLibraryLogRowsFromSnapshot(c.json, 5000).size(),
                  c.records.value_or(0))
            << c.name;
    }
    // cases[2] holds the object as JSON text, and that text is kept as the object value.
    const auto withObject = quillmar::decodeVanticExportLogEntries(cases[2].json);
    EXPECT_EQ(withObject->front(),
              (VanticExportLogEntry{"vantic", ts, "warning", "m", "src/lib.rs", 7, R"({"k":1})"}));
    EXPECT_EQ(quillmar::decodeVanticExportLogEntries(cases[3].json)->front().object, std::nullopt);
}

// 7000 records, r0 to r6999, in array order. A limit keeps the last N, so 5000 keeps r2000 to
// r6999. A limit above the count keeps all, and 0 keeps none.
TEST_F(ExportRowsTest, SnapshotLimitKeepsTheNewestTail) {
    std::string json = "[";
    for (int i = 0; i < 7000; ++i) {
        json += (i ? "," : "") + coreRecordJson("r" + std::to_string(i), "2025-03-01 14:05:09.123");
    }
    json += "]";
    struct Case {
        int limit;
        size_t size;
        const char* first;
    };
    for (const Case c : {Case{5000, 5000, "r2000"}, Case{7000, 7000, "r0"}, Case{9000, 7000, "r0"},
                         Case{1, 1, "r6999"}, Case{0, 0, ""}}) {
        const auto rows = quillmar::coreLibraryLogRowsFromSnapshot(json, c.limit);
        ASSERT_EQ(rows.size(), c.size) << "limit " << c.limit;
        if (!rows.empty()) {
            EXPECT_EQ(rows.front().message, c.first);
            EXPECT_EQ(rows.back().message, "r6999");
        }
    }
}

// Stored details are written out again with keys sorted at every level, no spaces, and '/' escaped
// as "\/", while non-ASCII text stays as UTF-8. Missing text, text that is not JSON, or a bare
// number gives an empty field.
TEST_F(ExportRowsTest, ObjectTextIsSortedCompactAndEscapesSlashes) {
    struct Case {
        std::optional<std::string> stored;
        const char* exported;
    };
    const Case cases[] = {
        {R"({"zeta":true,"alpha":"a/b","mid":{"y":2,"x":1.5}})",
         R"({"alpha":"a\/b","mid":{"x":1.5,"y":2},"zeta":true})"},
        {"{\"name\":\"\u00FCn\u00EFcode\"}", "{\"name\":\"\u00FCn\u00EFcode\"}"},
        {std::nullopt, ""},
        {"not json", ""},
        {"42", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quillmar::exportObjectText(c.stored), c.exported) << c.stored.value_or("<none>");
    }
}

// Details nested past the parser's cap are written as stored, but only when the whole text
// is JSON; checking that must not recurse, however deep the text.
TEST_F(ExportRowsTest, DeeplyNestedObjectTextIsWrittenAsStoredOnlyWhenItIsJson) {
    // Builds depth copies of open, then inner, then depth copies of close.
    const auto nested = [](std::size_t depth, const std::string& open, const std::string& inner,
                           const std::string& close) {
        std::string text;
        for (std::size_t i = 0; i < depth; ++i) {
            text += open;
        }
        text += inner;
        for (std::size_t i = 0; i < depth; ++i) {
            text += close;
        }
        return text;
    };
    // 100,000 levels of empty arrays.
    const std::string deepArray = nested(100'000, "[", "", "]");
    // The text from a damaged store that used to reach the file: 611 bytes that are not JSON.
    const std::string damaged = std::string(600, '[') + "not json \xff\xfe";
    // 600 brackets, 9 characters of "not json " and 2 more bytes make 611.
    ASSERT_EQ(damaged.size(), 611u);
    struct Case {
        const char* name;
        std::string stored;
        bool exported;  // as stored; otherwise empty
    };
    // Any case with a single structural or encoding error anywhere in the text must give an empty
    // field, however deep the error lies.
    const Case cases[] = {
        {"arrays, deeper than any stack", deepArray, true},
        {"objects with members and blanks", nested(2'000, R"({"k": [1, "a/b", )", "null", "]}"),
         true},
        {"just past the cap", nested(513, "[", R"("\u00e9\ud83d\ude00")", "]"), true},
        {"not JSON inside", damaged, false},
        {"one bracket left open", deepArray.substr(0, deepArray.size() - 1), false},
        {"one bracket too many", deepArray + "]", false},
        {"text after the value", deepArray + " x", false},
        {"a second value", deepArray + "[]", false},
        {"bytes that are not UTF-8 in a string", nested(600, "[", "\"\xff\xfe\"", "]"), false},
        {"overlong UTF-8 in a string", nested(600, "[", "\"\xc0\xaf\"", "]"), false},
        {"a lone surrogate escape", nested(600, "[", R"("\ud83d")", "]"), false},
        {"a NUL byte after the value", deepArray + std::string(1, '\0'), false},
    };
    for (const auto& c : cases) {
        // Valid deep text comes back byte for byte, neither re-sorted nor slash-escaped. Anything
        // invalid gives an empty field.
        EXPECT_EQ(quillmar::exportObjectText(c.stored), c.exported ? c.stored : "") << c.name;
    }
}

// Own entries become corvel rows with their sequence number, formatted time and sorted object.
// Core entries become vantic rows that keep their timestamp and level text, with file and lineno
// but no sequence number. The rows are sorted newest first, and ties keep input order with own
// entries ahead of core ones.
TEST_F(ExportRowsTest, RowsMapBothSourcesAndSortNewestFirstStably) {
    const std::vector<LogEntry> own = {
        {"id-3", "third", "Error", local("2025-03-01 14:00:03.000"), 3, R"({"b":1,"a":"x"})"},
        {"id-2", "tie with core", "Info", local("2025-03-01 14:00:02.000"), 2, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, 1, std::nullopt},
    };
    const std::vector<VanticExportLogEntry> core = {
        {"vantic", "2025-03-01 14:00:02.000", "info", "core tie", "src/a.rs", 10, std::nullopt},
        {"vantic", "garbled time", "error", "core undated", "src/b.rs", 0, R"({"k":"v"})"},
        {"vantic", "2025-03-01 14:00:04.500", "debug", "core newest", "src/c.rs", 99, std::nullopt},
    };
    const auto rows = quillmar::buildExportRows(own, core);
    const auto reference = quillmar::kReferenceDate;
    // The own entry with no timestamp shows the reference date in local time. The core entry with
    // unreadable time keeps its text but sorts at the same reference date, after the own entry.
    const std::vector<ExportCSVRow> expected = {
        {"", "2025-03-01 14:00:04.500", "vantic", "debug", "core newest", "", "src/c.rs", "99",
         local("2025-03-01 14:00:04.500")},
        {"3", "2025-03-01 14:00:03.000", "corvel", "Error", "third", R"({"a":"x","b":1})", "", "",
         local("2025-03-01 14:00:03.000")},
        {"2", "2025-03-01 14:00:02.000", "corvel", "Info", "tie with core", "", "", "",
         local("2025-03-01 14:00:02.000")},
        {"", "2025-03-01 14:00:02.000", "vantic", "info", "core tie", "", "src/a.rs", "10",
         local("2025-03-01 14:00:02.000")},
        // Undated rows sort at 1970-01-01 00:00 UTC: the own one first, then the core one.
        {"1", "1970-01-01 01:00:00.000", "corvel", "", "", "", "", "", reference},
        {"", "garbled time", "vantic", "error", "core undated", R"({"k":"v"})", "src/b.rs", "0",
         reference},
    };
    EXPECT_EQ(rows, expected);
}

}  // namespace
